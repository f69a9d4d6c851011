#include "main/main_window.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QFontDatabase>
#include <QGroupBox>
#include <QIcon>
#include <QIconEngine>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <exception>
#include <stdexcept>

#include "main/cut_text_tips.h"
#include "main/display_text.h"
#include "main/fit_path_to_width.h"
#include "main/snap_to_work_area.h"
#include "platform/errors.h"
#include "platform/folders.h"
#include "ui_about_panel.h"
#include "ui_gems_panel.h"
#include "ui_main_window.h"
#include "ui_multi_panel.h"
#include "ui_sound_engine_panel.h"

namespace {

// The frameless window keeps a border of its own from which it is resized.
constexpr int kSizingBorder = 4;

// The title strip, tool bar, status bar and information panel, as the regions stack up.
constexpr int kTitleHeight = 20;
constexpr int kToolBarHeight = 25;
constexpr int kStatusBarHeight = 23;
constexpr int kInfoPanelWidth = 167;

// Where PlaceEdgeControls puts what follows the window's right and bottom edges.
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
    QFile file(QStringLiteral(":/main_window.qss"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll());
}

// The program's own icon, from the resources, so that it shows wherever the program runs from.
constexpr int kIconSizes[] = {32, 64, 256};

QIcon DecodedProgramIcon() {
    QIcon icon;
    for (int size : kIconSizes)
        icon.addFile(QStringLiteral(":/icons/tarvelo-%1.png").arg(size), QSize(size, size));
    return icon;
}

// The icon's images are decoded when a pixmap is first asked for, not when the window is made:
// a window shown on a platform without window icons never pays for them.
class ProgramIconEngine final : public QIconEngine {
  public:
    QIconEngine* clone() const override { return new ProgramIconEngine(*this); }
    bool isNull() override { return false; }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        QList<QSize> sizes;
        for (int size : kIconSizes) sizes.append(QSize(size, size));
        return sizes;
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return Decoded().actualSize(size, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return Decoded().pixmap(size, 1.0, mode, state);
    }
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        Decoded().paint(painter, rect, Qt::AlignCenter, mode, state);
    }

  private:
    const QIcon& Decoded() {
        if (m_icon.isNull()) m_icon = DecodedProgramIcon();
        return m_icon;
    }
    QIcon m_icon;
};

}  // namespace

// Resources of a static library must be registered by hand.
static void LoadBundledResources() {
    static const bool loaded = [] {
        Q_INIT_RESOURCE(main);
        return QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/small-bold.ttf")) >= 0;
    }();
    (void)loaded;
}

MainWindow::MainWindow(FormEnvironment environment, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint),
      m_environment(std::move(environment)),
      ui(std::make_unique<Ui::MainWindow>()) {
    LoadBundledResources();
    // The face the style sheet gives every control, set before the controls exist, so that
    // what they measure while they are made is measured once, in the face they are drawn in.
    QFont face(QStringLiteral("DejaVu Sans Condensed"));
    face.setBold(true);
    face.setPixelSize(9);
    setFont(face);
    ui->setupUi(this);
    setStyleSheet(StyleSheet());
    setWindowOpacity(235.0 / 255.0);
    setWindowIcon(QIcon(new ProgramIconEngine));
    setMouseTracking(true);
    m_errorBox =
        m_environment.errorBox ? std::move(m_environment.errorBox) : MakeMessageErrorBox(this);
    m_questionBox = m_environment.questionBox ? std::move(m_environment.questionBox)
                                              : MakeMessageQuestionBox(this);
    m_openDialog =
        m_environment.openDialog ? std::move(m_environment.openDialog) : MakeQtFileDialog(this);
    m_saveDialog =
        m_environment.saveDialog ? std::move(m_environment.saveDialog) : MakeQtFileDialog(this);

    m_openSetup.nameFilters = {QStringLiteral("Mega Drive images (*.bin *.gen *.md)"),
                               QStringLiteral("SMD images (*.smd)"),
                               QStringLiteral("All files (*.*)")};
    // A save names its own suffix; .bin when it names none.
    m_saveSetup.nameFilters = m_openSetup.nameFilters;
    m_saveSetup.defaultExt = QStringLiteral("bin");
    m_saveSetup.save = true;

    m_titleWaveTimer = new QTimer(this);
    m_titleWaveTimer->setObjectName(QStringLiteral("titleWaveTimer"));
    m_titleWaveTimer->setInterval(100);

    m_overlays = MakeOverlayPanels(*ui);
    // A panel later in the overlay table lies above the ones before it.
    for (const OverlayPanel& overlay : m_overlays) overlay.box->raise();
    for (QWidget* control : HeldWhileAPanelIsOpen(*ui))
        m_heldControls.push_back({control, control->isEnabled()});

    WireFrame();
    WireBrowser();
    WireInformationPanel();
    WireDrives();
    WireOverlayButtons();
    WireKeyboard();

    RunGuarded([this] { SetUpAtStart(); });
    m_titleWaveTimer->start();
}

// A run still going is waited for: its output is then complete, never half-written.
MainWindow::~MainWindow() {
    if (m_worker.joinable()) m_worker.join();
}

void MainWindow::RunInBackground(std::function<void()> work, std::function<void()> done) {
    if (m_worker.joinable()) m_worker.join();  // the last run ended: its end was handled
    m_worker = std::jthread([this, work = std::move(work), done = std::move(done)] {
        std::exception_ptr failure;
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        QMetaObject::invokeMethod(
            this,
            [this, failure, done] {
                m_busyCursor.reset();
                m_backgroundRunActive = false;
                RunGuarded([&] {
                    if (failure) std::rethrow_exception(failure);
                    if (done) done();
                });
            },
            Qt::QueuedConnection);
    });
    // Set once the thread stands: a failed start leaves nothing running.
    m_backgroundRunActive = true;
    m_busyCursor.emplace();
}

void MainWindow::RunGuarded(const std::function<void()>& handler) {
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

void MainWindow::WireFrame() {
    ui->titleStrip->installEventFilter(this);
    ui->titleStrip->setText(QStringLiteral(".::Tarvelo::. version " TARVELO_VERSION));
    Wire(ui->closeWindowButton, &QToolButton::clicked, &MainWindow::OnCloseWindowClicked);
    Wire(ui->minimizeButton, &QToolButton::clicked, &MainWindow::OnMinimizeClicked);
    Wire(m_titleWaveTimer, &QTimer::timeout, &MainWindow::StepTitleWave);
}

void MainWindow::SetUpAtStart() {
    OpenStartFolder(m_environment.startFolder.empty()
                        ? QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString()
                        : m_environment.startFolder);
    SetPathLabel();
    FillListing();
    if (ListedCount() == 0) {
        DisableForEmptyListing();
    } else {
        SelectItem(0);
        EnableItemButtons({.del = ListItem(0) != ".."});
        SelectStartFile();
    }
    FillDriveBox();
    PlaceEdgeControls();
}

// The file the program was opened with is selected as a click would select it; the panel
// describes it once the window is up, so that an error about it shows over the window.
void MainWindow::SelectStartFile() {
    const std::string& name = m_environment.startSelection;
    if (name.empty()) return;
    for (int i = 0; i < ListedCount(); ++i)
        if (ListItem(i) == name) {
            SelectItem(i);
            QTimer::singleShot(0, this, [this] { RunGuarded([this] { DescribeSelectedItem(); }); });
            return;
        }
}

void MainWindow::OnShown() {
    ui->fileList->setFocus();
}

// Centred before the first show, while no native window exists yet: the window is created
// where it belongs. A move made once it exists races the window manager's framing of it, and Qt
// can be left believing that the window stands at the top-left of the screen.
void MainWindow::setVisible(bool visible) {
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

void MainWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    RunGuarded([this] { OnShown(); });
}

void MainWindow::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    // The DATs load once the window stands on the screen, so that nothing of theirs competes
    // with its first paint.
    if (m_datLoadingStarted) return;
    m_datLoadingStarted = true;
    QTimer::singleShot(0, this, [this] { StartLoadingDats(); });
}

void MainWindow::MakeCaptionLabel(const OverlayPanel& overlay) {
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

void MainWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    RunGuarded([this] { LayOutRegions(); });
}

void MainWindow::LayOutRegions() {
    const QRect client =
        rect().adjusted(kSizingBorder, kSizingBorder, -kSizingBorder, -kSizingBorder);
    ui->clientArea->setGeometry(client);
    const int w = client.width();
    const int h = client.height();
    const int middleTop = kTitleHeight + kToolBarHeight;
    const int middleHeight = std::max(0, h - middleTop - kStatusBarHeight);
    ui->titleStrip->setGeometry(0, 0, w, kTitleHeight);
    ui->toolBar->setGeometry(0, kTitleHeight, w, kToolBarHeight);
    ui->statusBar->setGeometry(0, h - kStatusBarHeight, w, kStatusBarHeight);
    ui->pathLabel->setGeometry(0, 0, w, kStatusBarHeight);
    ui->infoPanel->setGeometry(w - kInfoPanelWidth, middleTop, kInfoPanelWidth, middleHeight);
    ui->fileList->setGeometry(0, middleTop, std::max(0, w - kInfoPanelWidth), middleHeight);
    PlaceEdgeControls();
}

void MainWindow::PlaceEdgeControls() {
    const int toolBarWidth = ui->toolBar->width();
    ui->closeWindowButton->move(toolBarWidth - kCloseButtonFromRight, ui->closeWindowButton->y());
    ui->minimizeButton->move(toolBarWidth - kMinimizeButtonFromRight, ui->minimizeButton->y());
    ui->aboutButton->move(toolBarWidth - kAboutButtonFromRight, ui->aboutButton->y());
    const int panelHeight = ui->infoPanel->height();
    ui->binGenFilter->move(ui->binGenFilter->x(), panelHeight - kFiltersFromBottom);
    ui->smdFilter->move(ui->smdFilter->x(), panelHeight - kFiltersFromBottom);
    ui->infoText->resize(ui->infoText->width(), panelHeight - kInfoTextRoomBelow);
    SetPathLabel();
    const QRect list = ui->fileList->geometry();
    for (const OverlayPanel& overlay : m_overlays) {
        QWidget* box = overlay.box;
        box->move((list.width() - box->width()) / 2,
                  list.y() + (list.height() - box->height()) / 2);
    }
    ui->driveBox->move(width() - kDriveBoxFromRight, ui->driveBox->y());
}

void MainWindow::SetPathLabel() {
    QString folder;
    try {
        folder = DisplayNameOfCurrentFolder();
    } catch (const tarvelo::IoError&) {
        return;  // a folder deleted under the browser keeps the path it had
    }
    // Until the user moves, the label also says which start folder could not be read.
    const QString note =
        m_unreadStart.empty()
            ? QString()
            : QStringLiteral("cannot read %1: showing ").arg(DisplayName(m_unreadStart));
    const QFontMetrics metrics(ui->pathLabel->font());
    ui->pathLabel->setText(
        note + FitPathToWidth(
                   folder,
                   [&metrics](const QString& text) { return metrics.horizontalAdvance(text); },
                   ui->pathLabel->width() - kPathLabelRoomRight - metrics.horizontalAdvance(note)));
    SetWholeTextTip(*ui->pathLabel, ui->pathLabel->text(), note + folder);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui->titleStrip) {
        switch (event->type()) {
            case QEvent::MouseButtonPress: {
                const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
                RunGuarded([this, at] { OnTitleStripPressed(at); });
                return true;
            }
            case QEvent::MouseMove: {
                const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
                RunGuarded([this, at] { OnTitleStripDragged(at); });
                return true;
            }
            case QEvent::MouseButtonRelease:
                RunGuarded([this] { OnTitleStripReleased(); });
                return true;
            default:
                break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void MainWindow::OnTitleStripPressed(QPoint position) {
    // A Wayland client cannot place its window: the compositor moves it (and snaps it, as it
    // does its own windows) when asked to.
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")) && windowHandle() &&
        windowHandle()->startSystemMove())
        return;
    m_dragActive = true;
    m_dragX = position.x();
    m_dragY = position.y();
}

void MainWindow::OnTitleStripDragged(QPoint position) {
    if (!m_dragActive) return;
    MoveWindowTo(QPoint(x() + position.x() - m_dragX, y()));
    MoveWindowTo(QPoint(x(), y() + position.y() - m_dragY));
}

void MainWindow::OnTitleStripReleased() {
    m_dragActive = false;
}

void MainWindow::MoveWindowTo(QPoint proposed) {
    QScreen* desktop = screen();
    const QRect workArea = desktop ? desktop->availableGeometry() : QRect();
    if (workArea.isNull()) {
        move(proposed);
        return;
    }
    move(SnapToWorkArea(proposed, frameGeometry().size(), workArea, isMaximized()));
}

void MainWindow::OnCloseWindowClicked() {
    close();
}

void MainWindow::OnMinimizeClicked() {
    showMinimized();
}

// Presses on the border resize the frameless window, as a frame would.
void MainWindow::mousePressEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    Qt::Edges edges;
    if (at.x() < kSizingBorder) edges |= Qt::LeftEdge;
    if (at.x() >= width() - kSizingBorder) edges |= Qt::RightEdge;
    if (at.y() < kSizingBorder) edges |= Qt::TopEdge;
    if (at.y() >= height() - kSizingBorder) edges |= Qt::BottomEdge;
    if (edges && windowHandle() && windowHandle()->startSystemResize(edges)) return;
    QWidget::mousePressEvent(event);
}

void MainWindow::mouseMoveEvent(QMouseEvent* event) {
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

const OverlayPanel& MainWindow::PanelOf(Overlay panel) const {
    for (const OverlayPanel& overlay : m_overlays)
        if (overlay.panel == panel) return overlay;
    throw std::logic_error("no such overlay panel");
}

bool MainWindow::APanelIsOpen() const {
    for (const OverlayPanel& overlay : m_overlays)
        if (!overlay.box->isHidden()) return true;
    return false;
}

void MainWindow::SetCommandEnabled(QWidget* control, bool enabled) {
    for (HeldControl& held : m_heldControls)
        if (held.control == control) held.wanted = enabled;
    control->setEnabled(enabled && !APanelIsOpen());
}

void MainWindow::ApplyPanelHold() {
    const bool hold = APanelIsOpen();
    for (const HeldControl& held : m_heldControls) held.control->setEnabled(held.wanted && !hold);
}

void MainWindow::WireOverlayButtons() {
    Wire(ui->aboutButton, &QToolButton::clicked, &MainWindow::OnAboutClicked);
    Wire(ui->aboutCloseButton, &QToolButton::clicked, &MainWindow::OnAboutCloseClicked);
    Wire(ui->soundEngineButton, &QToolButton::clicked, &MainWindow::OnSoundEngineListClicked);
    Wire(ui->soundEngineCloseButton, &QToolButton::clicked, &MainWindow::OnSoundEngineCloseClicked);
    Wire(ui->gemsFixButton, &QToolButton::clicked, &MainWindow::OnGemsFixClicked);
    Wire(ui->gemsCloseButton, &QToolButton::clicked, &MainWindow::OnGemsCloseClicked);
    Wire(ui->multiButton, &QToolButton::clicked, &MainWindow::OnMultiClicked);
    Wire(ui->multiCloseButton, &QToolButton::clicked, &MainWindow::OnMultiCloseClicked);
}

// The caption goes on after the contents, so that it lies above them.
void MainWindow::BuildPanelOnce(Overlay panel) {
    switch (panel) {
        case Overlay::About:
            if (aboutUi) return;
            BuildAboutPanel();
            break;
        case Overlay::SoundEngines:
            if (soundEngineUi) return;
            BuildSoundEnginePanel();
            break;
        case Overlay::Gems:
            if (gemsUi) return;
            WireGemsPanel();
            break;
        case Overlay::Multi:
            if (multiUi) return;
            WireMultiPanel();
            break;
    }
    MakeCaptionLabel(PanelOf(panel));
}

void MainWindow::OpenOverlay(Overlay panel) {
    PanelOf(panel).box->show();
    ApplyPanelHold();
}

void MainWindow::CloseOverlay(Overlay panel) {
    PanelOf(panel).box->hide();
    ApplyPanelHold();
    GiveListFocus();
    RefreshListingKeepingSelection();  // what the panel wrote shows; the user is where they were
}
