#include "main/tform1.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QFontDatabase>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <exception>
#include <stdexcept>

#include "main/fit_path_to_width.h"
#include "main/snap_to_work_area.h"
#include "platform/errors.h"
#include "platform/folders.h"
#include "ui_about_box.h"
#include "ui_fix_box.h"
#include "ui_multi_box.h"
#include "ui_se_list_box.h"
#include "ui_tform1.h"

namespace {

// The frameless window keeps a border of its own from which it is resized.
constexpr int kSizingBorder = 4;

// The title strip, tool bar, status bar and information panel, as the regions stack up.
constexpr int kTitleHeight = 20;
constexpr int kToolBarHeight = 25;
constexpr int kStatusBarHeight = 23;
constexpr int kInfoPanelWidth = 167;

// Where FormResize puts what follows the window's right and bottom edges.
constexpr int kCloseButtonFromRight = 25;     // of the tool bar
constexpr int kMinimizeButtonFromRight = 51;  // of the tool bar
constexpr int kAboutButtonFromRight = 75;     // of the tool bar
constexpr int kFiltersFromBottom = 19;        // of the information panel
constexpr int kInfoTextRoomBelow = 54;        // of the information panel, for the filters
constexpr int kDriveBoxFromRight = 156;       // of the window
// The status bar's room right of the path for the drive box.
constexpr int kPathLabelRoomRight = 145;
// The caption label that covers a panel's group box title.
constexpr int kCaptionLeft = 8;

QString StyleSheet() {
    QFile file(QStringLiteral(":/tform1.qss"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll());
}

// The program's own icon, from the resources, so that it shows wherever the program runs from.
QIcon ProgramIcon() {
    QIcon icon;
    for (int size : {32, 64, 256})
        icon.addFile(QStringLiteral(":/icons/tarvelo-%1.png").arg(size), QSize(size, size));
    return icon;
}

}  // namespace

// Resources of a static library must be registered by hand.
static void LoadBundledResources() {
    static const bool loaded = [] {
        Q_INIT_RESOURCE(main);
        return QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/small-bold.ttf")) >= 0;
    }();
    (void)loaded;
}

TForm1::TForm1(FormEnvironment environment, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint),
      m_environment(std::move(environment)),
      ui(std::make_unique<Ui::TForm1>()) {
    LoadBundledResources();
    ui->setupUi(this);
    setStyleSheet(StyleSheet());
    setWindowOpacity(235.0 / 255.0);
    setWindowIcon(ProgramIcon());
    setMouseTracking(true);
    m_errorBox =
        m_environment.errorBox ? std::move(m_environment.errorBox) : MakeMessageErrorBox(this);
    m_openDialog =
        m_environment.openDialog ? std::move(m_environment.openDialog) : MakeQtFileDialog(this);
    m_saveDialog =
        m_environment.saveDialog ? std::move(m_environment.saveDialog) : MakeQtFileDialog(this);

    OpenDialog1.filter = QStringLiteral(
        "Super Magic Drive Binary (*.bin;*.gen)|*.bin;*.gen|Super Magic Drive Interleaved "
        "(*.smd)|*.smd|All files|*.*");
    SaveDialog1.filter = QStringLiteral(
        "Super Magic Drive Binary(*.bin)|*.bin|Super Magic Drive Interleaved (*.smd)|*.smd|All "
        "files|*.*");
    SaveDialog1.defaultExt = QStringLiteral("bin");
    SaveDialog1.save = true;

    m_timer1 = new QTimer(this);
    m_timer1->setObjectName(QStringLiteral("Timer1"));
    m_timer1->setInterval(100);

    m_overlays = MakeOverlayPanels(*ui);
    // A panel later in the overlay table lies above the ones before it.
    for (const OverlayPanel& overlay : m_overlays) overlay.box->raise();

    WireFrame();
    WireBrowser();
    WireInformationPanel();
    WireDrives();
    WireAboutAndSoundEngines();
    WireFixBox();
    WireMultiBox();
    WireKeyboard();

    RunGuarded([this] { FormCreate(); });
    m_timer1->start();
}

TForm1::~TForm1() = default;

void TForm1::RunGuarded(const std::function<void()>& handler) {
    QString message;
    try {
        handler();
        return;
    } catch (const std::exception& error) {
        message = QString::fromUtf8(error.what());
    } catch (...) {
        message = QStringLiteral("Unknown error");
    }
    m_errorBox->Show(WithFinalFullStop(message));
}

void TForm1::WireFrame() {
    ui->Label1->installEventFilter(this);
    Wire(ui->SpeedButton1, &QToolButton::clicked, &TForm1::SpeedButton1Click);
    Wire(ui->SpeedButton3, &QToolButton::clicked, &TForm1::SpeedButton3Click);
}

void TForm1::FormCreate() {
    const std::string start =
        m_environment.startFolder.empty()
            ? QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString()
            : m_environment.startFolder;
    try {
        tarvelo::SetCurrentFolder(start);
    } catch (const tarvelo::IoError&) {
        // The process's start folder is listed instead.
    }
    SetPathLabel();
    FillListing();
    if (ui->ListBox1->count() == 0) {
        DisableForEmptyListing();
    } else {
        SelectItem(0);
        EnableItemButtons({.del = ListItem(0) != ".."});
        SelectStartFile();
    }
    MakeOverlayCaptionLabels();
    SetAboutText();
    FillDiskBox();
    FillPresetBox();
    FormResize();
}

// The file the program was opened with is selected as a click would select it; the panel
// describes it once the window is up, so that an error about it shows over the window.
void TForm1::SelectStartFile() {
    const std::string& name = m_environment.startSelection;
    if (name.empty()) return;
    for (int i = 0; i < ui->ListBox1->count(); ++i)
        if (ListItem(i) == name) {
            SelectItem(i);
            QTimer::singleShot(0, this, [this] { RunGuarded([this] { ListBox1KeyUp(0); }); });
            return;
        }
}

void TForm1::FormShow() {
    ui->ListBox1->setFocus();
}

// Centred before the first show, while no native window exists yet: the window is created
// where it belongs. A move made once it exists races the window manager's framing of it, and Qt
// can be left believing that the window stands at the top-left of the screen.
void TForm1::setVisible(bool visible) {
    if (visible && !m_shownOnce) {
        m_shownOnce = true;
        if (QScreen* desktop = screen()) {
            const QRect area = desktop->availableGeometry();
            move(area.left() + (area.width() - width()) / 2,
                 area.top() + (area.height() - height()) / 2);
        }
    }
    QWidget::setVisible(visible);
}

void TForm1::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    RunGuarded([this] { FormShow(); });
}

void TForm1::MakeOverlayCaptionLabels() {
    for (const OverlayPanel& overlay : m_overlays) {
        QGroupBox* box = overlay.box;
        auto* caption = new QLabel(box->title(), box);
        caption->setObjectName(box->objectName() + QStringLiteral("Caption"));
        caption->setFont(box->font());
        caption->setStyleSheet(
            QStringLiteral("background: black; color: %1;").arg(overlay.captionColour.name()));
        caption->setAutoFillBackground(true);
        caption->adjustSize();
        caption->move(kCaptionLeft, 0);
        caption->show();
    }
}

void TForm1::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    RunGuarded([this] { LayOutRegions(); });
}

void TForm1::LayOutRegions() {
    const QRect client =
        rect().adjusted(kSizingBorder, kSizingBorder, -kSizingBorder, -kSizingBorder);
    ui->ClientArea->setGeometry(client);
    const int w = client.width();
    const int h = client.height();
    const int middleTop = kTitleHeight + kToolBarHeight;
    const int middleHeight = std::max(0, h - middleTop - kStatusBarHeight);
    ui->Label1->setGeometry(0, 0, w, kTitleHeight);
    ui->Panel3->setGeometry(0, kTitleHeight, w, kToolBarHeight);
    ui->Panel2->setGeometry(0, h - kStatusBarHeight, w, kStatusBarHeight);
    ui->Label4->setGeometry(0, 0, w, kStatusBarHeight);
    ui->Panel1->setGeometry(w - kInfoPanelWidth, middleTop, kInfoPanelWidth, middleHeight);
    ui->ListBox1->setGeometry(0, middleTop, std::max(0, w - kInfoPanelWidth), middleHeight);
    FormResize();
}

void TForm1::FormResize() {
    const int toolBarWidth = ui->Panel3->width();
    ui->SpeedButton1->move(toolBarWidth - kCloseButtonFromRight, ui->SpeedButton1->y());
    ui->SpeedButton3->move(toolBarWidth - kMinimizeButtonFromRight, ui->SpeedButton3->y());
    ui->SpeedButton13->move(toolBarWidth - kAboutButtonFromRight, ui->SpeedButton13->y());
    const int panelHeight = ui->Panel1->height();
    ui->CheckBox1->move(ui->CheckBox1->x(), panelHeight - kFiltersFromBottom);
    ui->CheckBox5->move(ui->CheckBox5->x(), panelHeight - kFiltersFromBottom);
    ui->Label3->resize(ui->Label3->width(), panelHeight - kInfoTextRoomBelow);
    SetPathLabel();
    const QRect list = ui->ListBox1->geometry();
    for (const OverlayPanel& overlay : m_overlays) {
        QWidget* box = overlay.box;
        box->move((list.width() - box->width()) / 2,
                  list.y() + (list.height() - box->height()) / 2);
    }
    ui->DiskBox->move(width() - kDriveBoxFromRight, ui->DiskBox->y());
}

void TForm1::SetPathLabel() {
    QString folder;
    try {
        folder = DisplayNameOfCurrentFolder();
    } catch (const tarvelo::IoError&) {
        return;  // a folder deleted under the browser keeps the path it had
    }
    const QFontMetrics metrics(ui->Label4->font());
    ui->Label4->setText(FitPathToWidth(
        folder, [&metrics](const QString& text) { return metrics.horizontalAdvance(text); },
        ui->Label4->width() - kPathLabelRoomRight));
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui->Label1) {
        switch (event->type()) {
            case QEvent::MouseButtonPress: {
                const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
                RunGuarded([this, at] { Label1MouseDown(at); });
                return true;
            }
            case QEvent::MouseMove: {
                const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
                RunGuarded([this, at] { Label1MouseMove(at); });
                return true;
            }
            case QEvent::MouseButtonRelease:
                RunGuarded([this] { Label1MouseUp(); });
                return true;
            default:
                break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TForm1::Label1MouseDown(QPoint position) {
    // A Wayland client cannot place its window: the compositor moves it (and snaps it, as it
    // does its own windows) when asked to.
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")) && windowHandle() &&
        windowHandle()->startSystemMove())
        return;
    DragActive = true;
    DragX = position.x();
    DragY = position.y();
}

void TForm1::Label1MouseMove(QPoint position) {
    if (!DragActive) return;
    MoveWindowTo(QPoint(x() + position.x() - DragX, y()));
    MoveWindowTo(QPoint(x(), y() + position.y() - DragY));
}

void TForm1::Label1MouseUp() {
    DragActive = false;
}

void TForm1::MoveWindowTo(QPoint proposed) {
    QScreen* desktop = screen();
    const QRect workArea = desktop ? desktop->availableGeometry() : QRect();
    if (workArea.isNull()) {
        move(proposed);
        return;
    }
    move(SnapToWorkArea(proposed, frameGeometry().size(), workArea, isMaximized()));
}

void TForm1::SpeedButton1Click() {
    close();
}

void TForm1::SpeedButton3Click() {
    showMinimized();
}

// Presses on the border resize the frameless window, as a frame would.
void TForm1::mousePressEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    Qt::Edges edges;
    if (at.x() < kSizingBorder) edges |= Qt::LeftEdge;
    if (at.x() >= width() - kSizingBorder) edges |= Qt::RightEdge;
    if (at.y() < kSizingBorder) edges |= Qt::TopEdge;
    if (at.y() >= height() - kSizingBorder) edges |= Qt::BottomEdge;
    if (edges && windowHandle() && windowHandle()->startSystemResize(edges)) return;
    QWidget::mousePressEvent(event);
}

void TForm1::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    const bool horizontal = at.x() < kSizingBorder || at.x() >= width() - kSizingBorder;
    const bool vertical = at.y() < kSizingBorder || at.y() >= height() - kSizingBorder;
    const bool leftTopOrRightBottom = (at.x() < kSizingBorder) == (at.y() < kSizingBorder);
    if (horizontal && vertical)
        setCursor(leftTopOrRightBottom ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor);
    else if (horizontal)
        setCursor(Qt::SizeHorCursor);
    else if (vertical)
        setCursor(Qt::SizeVerCursor);
    else
        unsetCursor();
    QWidget::mouseMoveEvent(event);
}

const OverlayPanel& TForm1::PanelOf(Overlay panel) const {
    for (const OverlayPanel& overlay : m_overlays)
        if (overlay.panel == panel) return overlay;
    throw std::logic_error("no such overlay panel");
}

void TForm1::SetControlsEnabled(const std::vector<QWidget*>& controls, bool enabled) {
    for (QWidget* control : controls) control->setEnabled(enabled);
}

void TForm1::OpenOverlay(Overlay panel) {
    const OverlayPanel& overlay = PanelOf(panel);
    SetControlsEnabled(overlay.disabledOnOpen, false);
    overlay.box->show();
}

void TForm1::CloseOverlay(Overlay panel) {
    const OverlayPanel& overlay = PanelOf(panel);
    overlay.box->hide();
    SetControlsEnabled(overlay.enabledOnClose, true);
    GiveListFocus();
    CheckBox1Click();
}
