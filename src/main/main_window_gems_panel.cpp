// The GEMS Fix panel: the input and output files, the two scales, and the run.

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QSignalBlocker>
#include <QStyleOptionFrame>
#include <QStyledItemDelegate>
#include <algorithm>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "gems/gems_fix_run.h"
#include "gems/gems_presets.h"
#include "main/clickable_label.h"
#include "main/cut_text_tips.h"
#include "main/display_text.h"
#include "main/fit_path_to_width.h"
#include "main/main_window.h"
#include "main/number_text.h"
#include "main/up_down.h"
#include "platform/errors.h"
#include "platform/folders.h"
#include "platform/paths.h"
#include "rom/file_kind.h"
#include "ui_gems_panel.h"
#include "ui_main_window.h"

using namespace tarvelo;

namespace {

constexpr char16_t kDeleteCharacter = 0x7F;
constexpr int kPresetItemHeight = 13;

// Hands the events of the controls it watches to a callback, which says whether it took them.
class EventHook final : public QObject {
  public:
    EventHook(std::function<bool(QObject*, QEvent*)> hook, QObject* parent)
        : QObject(parent), m_hook(std::move(hook)) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override { return m_hook(watched, event); }

  private:
    std::function<bool(QObject*, QEvent*)> m_hook;
};

// The character a key press types; none for the keys that only move or delete (X11 reports
// DEL as the text of Delete, which still has to delete).
QString TypedCharacter(const QKeyEvent& key) {
    if (key.key() == Qt::Key_Delete) return {};
    const QString text = key.text();
    if (text.size() == 1 && text.front() == QChar(kDeleteCharacter)) return {};
    return text;
}

QString PositionText(int position) {
    return NumberToText(ScaleOfSteps(position));
}

// The width inside the edit's frame, where its text goes.
int ClientWidth(const QLineEdit& edit) {
    QStyleOptionFrame option;
    option.initFrom(&edit);
    option.rect = edit.rect();
    option.lineWidth = edit.hasFrame()
                           ? edit.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &edit)
                           : 0;
    const QRect contents =
        edit.style()->subElementRect(QStyle::SE_LineEditContents, &option, &edit);
    const QMargins margins = edit.textMargins();
    return contents.width() - margins.left() - margins.right();
}

// A path as an edit of the panel shows it: readable, shortened to the edit's width as the
// form's font measures it.
// A shortened path shows whole in the edit's tool tip.
QString FittedPath(const QWidget& form, QLineEdit& edit, const std::string& path) {
    form.ensurePolished();
    const QFontMetrics metrics(form.font());
    const QString whole = DisplayName(path);
    const QString fitted = FitPathToWidth(
        whole, [&metrics](const QString& text) { return metrics.horizontalAdvance(text); },
        ClientWidth(edit));
    SetWholeTextTip(edit, fitted, whole);
    return fitted;
}

// The name a save dialog proposes for the panel's Out File: game.bin gives game-tuned.bin.
QString TunedName(const std::string& inFile) {
    if (inFile.empty()) return QStringLiteral("tuned.bin");
    const QString name = DisplayName(LastComponent(inFile));
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0) return name + QStringLiteral("-tuned");
    return name.left(dot) + QStringLiteral("-tuned") + name.mid(dot);
}

// Moves an up-down to a scale's steps. Beyond the range it stops at the end without a
// request, so the box keeps the typed scale, which the run uses.
void MoveUpDownTo(ArrowUpDown& upDown, double scale) {
    const double position = RoundHalfEven(StepsOfScale(scale));
    if (position > ArrowUpDown::kMaximum) {
        upDown.ForcePosition(ArrowUpDown::kMaximum);
        return;
    }
    upDown.SetPosition(static_cast<int>(std::max(position, ArrowUpDown::kMinimum - 1.0)));
}

}  // namespace

void MainWindow::WireGemsPanel() {
    gemsUi = std::make_unique<Ui::GemsPanelContents>();
    gemsUi->setupUi(ui->gemsPanel);

    Wire(gemsUi->gemsInputButton, &QToolButton::clicked, &MainWindow::OnChooseGemsInputClicked);
    Wire(gemsUi->gemsOutputButton, &QToolButton::clicked, &MainWindow::OnChooseGemsOutputClicked);
    Wire(gemsUi->gemsRunButton, &QToolButton::clicked, &MainWindow::OnRunGemsFixClicked);
    // A plain item delegate keeps the list's items at the height each item asks for.
    gemsUi->gemsPresetBox->setItemDelegate(new QStyledItemDelegate(gemsUi->gemsPresetBox));
    // Only the user's choice applies a preset; the program calls ApplyChosenPreset itself.
    Wire(gemsUi->gemsPresetBox, &QComboBox::activated, &MainWindow::ApplyChosenPreset);
    for (QLineEdit* edit :
         {gemsUi->gemsInputEdit, gemsUi->gemsOutputEdit, gemsUi->gemsFmScale, gemsUi->gemsPsgScale})
        Wire(edit, &QLineEdit::textChanged, &MainWindow::OnGemsFieldChanged);

    auto wireUpDown = [this](ArrowUpDown* upDown, bool (MainWindow::*changing)(int)) {
        upDown->SetChangeRequest(
            [this, changing](int newValue) { return (this->*changing)(newValue); });
        connect(upDown, &ArrowUpDown::stepClicked, this,
                [this, upDown](int step) { RunGuarded([upDown, step] { upDown->StepBy(step); }); });
    };
    wireUpDown(gemsUi->gemsFmUpDown, &MainWindow::OnFmStepRequested);
    wireUpDown(gemsUi->gemsPsgUpDown, &MainWindow::OnPsgStepRequested);

    auto* keys = new EventHook(
        [this](QObject* watched, QEvent* event) {
            if (event->type() != QEvent::KeyPress) return false;
            const QString key = TypedCharacter(*static_cast<QKeyEvent*>(event));
            if (key.isEmpty()) return false;
            return !AcceptsScaleKey(static_cast<QLineEdit*>(watched), key);
        },
        this);
    gemsUi->gemsFmScale->installEventFilter(keys);
    gemsUi->gemsPsgScale->installEventFilter(keys);

    // Escape with the preset list open is the list's own key: it closes the list, and the
    // window's Escape, which closes the panel, does not see it.
    QAbstractItemView* presetList = gemsUi->gemsPresetBox->view();
    auto* escape = new EventHook(
        [presetList](QObject*, QEvent* event) {
            if (event->type() != QEvent::ShortcutOverride || !presetList->isVisible()) return false;
            if (static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape) return false;
            event->accept();
            return true;
        },
        this);
    gemsUi->gemsPresetBox->installEventFilter(escape);
    presetList->installEventFilter(escape);

    QLabel* status = ui->infoText;
    QProgressBar* bar = gemsUi->gemsProgress;
    connect(this, &MainWindow::gemsStatusCleared, status, &QLabel::clear);
    connect(this, &MainWindow::gemsStatusAppended, status,
            [status](const QString& piece) { status->setText(status->text() + piece); });
    connect(this, &MainWindow::gemsProgressStarted, bar, [bar](int maximum) {
        bar->setRange(0, maximum);
        bar->setValue(0);
    });
    connect(this, &MainWindow::gemsProgressAdvanced, bar,
            [bar](int step) { bar->setValue(bar->value() + step); });

    Wire(gemsUi->gemsChecksumCaption, &ClickableLabel::pressed,
         &MainWindow::OnGemsChecksumCaptionPressed);
    FillPresetBox();
}

void MainWindow::FillPresetBox() {
    gemsUi->gemsPresetBox->clear();
    for (const GemsPreset& preset : kGemsPresets) {
        gemsUi->gemsPresetBox->addItem(QString::fromLatin1(preset.label));
        gemsUi->gemsPresetBox->setItemData(gemsUi->gemsPresetBox->count() - 1,
                                           QSize(0, kPresetItemHeight), Qt::SizeHintRole);
    }
    gemsUi->gemsPresetBox->setCurrentIndex(0);
    ApplyChosenPreset();
}

void MainWindow::OnGemsFixClicked() {
    if (m_backgroundRunActive) return;
    BuildPanelOnce(Overlay::Gems);
    try {
        m_gemsInputFile = m_currentFile;
        SetGemsText(gemsUi->gemsOutputEdit, QString());
        gemsUi->gemsOutputEdit->setToolTip(QString());
        SetGemsText(gemsUi->gemsInputEdit,
                    FittedPath(*this, *gemsUi->gemsInputEdit, m_gemsInputFile));
    } catch (...) {
        // A scale box that holds no number must stay reachable, or it could never be mended.
        OpenOverlay(Overlay::Gems);
        throw;
    }
    OpenOverlay(Overlay::Gems);
}

void MainWindow::OnGemsCloseClicked() {
    if (m_backgroundRunActive) return;
    CloseOverlay(Overlay::Gems);
}

void MainWindow::OnChooseGemsInputClicked() {
    if (m_backgroundRunActive) return;
    const std::vector<std::string> chosen = openDialog().Execute(m_openSetup);
    if (chosen.empty()) return;
    m_gemsInputFile = chosen.front();
    SetGemsText(gemsUi->gemsInputEdit, FittedPath(*this, *gemsUi->gemsInputEdit, m_gemsInputFile));
}

void MainWindow::OnChooseGemsOutputClicked() {
    if (m_backgroundRunActive) return;
    m_saveSetup.fileName = TunedName(m_gemsInputFile);
    m_saveSetup.filter = ImageNameOf(m_gemsInputFile) == ImageName::kPlain ? 0 : 1;
    const std::vector<std::string> chosen = saveDialog().Execute(m_saveSetup);
    if (chosen.empty()) return;
    m_gemsOutputFile = chosen.front();
    SetGemsText(gemsUi->gemsOutputEdit,
                FittedPath(*this, *gemsUi->gemsOutputEdit, m_gemsOutputFile));
}

void MainWindow::OnRunGemsFixClicked() {
    if (m_backgroundRunActive) return;
    if (m_gemsInputFile.empty() || m_gemsOutputFile.empty()) return;
    GemsFixRequest request;
    request.inPath = m_gemsInputFile;
    request.outPath = m_gemsOutputFile;
    request.fmScale = TextToNumber(gemsUi->gemsFmScale->text());
    request.psgScale = TextToNumber(gemsUi->gemsPsgScale->text());
    request.fixChecksum = gemsUi->gemsChecksumBox->isChecked();

    auto result = std::make_shared<GemsFixResult>();
    RunInBackground(
        [this, request, result] {
            GemsFixCallbacks callbacks;
            callbacks.clearStatus = [this] { emit gemsStatusCleared(); };
            callbacks.appendStatus = [this](std::string_view piece) {
                emit gemsStatusAppended(
                    QString::fromLatin1(piece.data(), static_cast<qsizetype>(piece.size())));
            };
            callbacks.startProgress = [this](int maximum) { emit gemsProgressStarted(maximum); };
            callbacks.advanceProgress = [this](int step) { emit gemsProgressAdvanced(step); };
            *result = RunGemsFix(request, callbacks);
        },
        // As on the command line: a game without the tables gets no copy that only looks retuned.
        [request, result] {
            if (!result->written)
                throw OperationError(
                    DisplayName(LastComponent(request.inPath)).toStdString() + ": " +
                    NoPitchTableText(DisplayName(LastComponent(request.outPath)).toStdString()));
        });
}

void MainWindow::ApplyChosenPreset() {
    if (m_backgroundRunActive) return;
    const int index = gemsUi->gemsPresetBox->currentIndex();
    if (index < 0 || index >= static_cast<int>(kGemsPresets.size())) return;
    const GemsPreset& preset = kGemsPresets[static_cast<std::size_t>(index)];
    gemsUi->gemsFmScale->setReadOnly(!preset.custom);
    gemsUi->gemsPsgScale->setReadOnly(!preset.custom);
    gemsUi->gemsFmUpDown->setEnabled(preset.custom);
    gemsUi->gemsPsgUpDown->setEnabled(preset.custom);
    gemsUi->gemsFmUpDown->SetPosition(preset.fmPosition);
    gemsUi->gemsPsgUpDown->SetPosition(preset.psgPosition);
    SetGemsText(gemsUi->gemsFmScale, PositionText(gemsUi->gemsFmUpDown->position()));
    SetGemsText(gemsUi->gemsPsgScale, PositionText(gemsUi->gemsPsgUpDown->position()));
    SetGemsText(gemsUi->gemsFmScale, PadToThreeDecimals(gemsUi->gemsFmScale->text()));
    SetGemsText(gemsUi->gemsPsgScale, PadToThreeDecimals(gemsUi->gemsPsgScale->text()));
}

void MainWindow::OnGemsFieldChanged() {
    // Each condition is tested only when the ones before it hold, so a scale text that is no
    // number stops the update only once both files are there.
    const bool runnable = !gemsUi->gemsInputEdit->text().isEmpty() &&
                          !gemsUi->gemsOutputEdit->text().isEmpty() &&
                          TextToNumber(gemsUi->gemsFmScale->text()) > 0 &&
                          TextToNumber(gemsUi->gemsPsgScale->text()) > 0;
    gemsUi->gemsRunButton->setEnabled(runnable);
    MoveUpDownTo(*gemsUi->gemsFmUpDown, TextToNumber(gemsUi->gemsFmScale->text()));
    MoveUpDownTo(*gemsUi->gemsPsgUpDown, TextToNumber(gemsUi->gemsPsgScale->text()));
}

bool MainWindow::OnFmStepRequested(int newValue) {
    if (newValue <= 0) return false;
    SetGemsText(gemsUi->gemsFmScale, PositionText(newValue));
    return true;
}

bool MainWindow::OnPsgStepRequested(int newValue) {
    if (newValue <= 0) return false;
    SetGemsText(gemsUi->gemsPsgScale, PositionText(newValue));
    return true;
}

bool MainWindow::AcceptsScaleKey(const QLineEdit* box, const QString& key) const {
    const QString separator = QLocale().decimalPoint();
    const bool digit =
        key.size() == 1 && key.front() >= QLatin1Char('0') && key.front() <= QLatin1Char('9');
    const bool firstSeparator = key == separator && !box->text().contains(separator);
    return digit || firstSeparator;
}

void MainWindow::OnGemsChecksumCaptionPressed() {
    gemsUi->gemsChecksumBox->setChecked(!gemsUi->gemsChecksumBox->isChecked());
}

void MainWindow::SetGemsText(QLineEdit* edit, const QString& text) {
    const QString before = edit->text();
    {
        // The change is handled here rather than through the signal, so that an error of
        // OnGemsFieldChanged ends the handler that made the change, never unwinds through Qt.
        const QSignalBlocker quiet(edit);
        edit->setText(text);
    }
    if (edit->text() != before) OnGemsFieldChanged();
}
