// The GEMS Fix panel: the input and output files, the two scales, and the run.

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QStyleOptionFrame>
#include <QStyledItemDelegate>
#include <algorithm>
#include <functional>
#include <string_view>
#include <vector>

#include "gems/gems_fix_run.h"
#include "gems/gems_presets.h"
#include "main/busy_cursor.h"
#include "main/clickable_label.h"
#include "main/display_text.h"
#include "main/fit_path_to_width.h"
#include "main/number_text.h"
#include "main/tform1.h"
#include "main/up_down.h"
#include "platform/errors.h"
#include "platform/folders.h"
#include "platform/paths.h"
#include "rom/file_kind.h"
#include "ui_fix_box.h"
#include "ui_tform1.h"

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
QString FittedPath(const QWidget& form, const QLineEdit& edit, const std::string& path) {
    form.ensurePolished();
    const QFontMetrics metrics(form.font());
    return FitPathToWidth(
        DisplayName(path),
        [&metrics](const QString& text) { return metrics.horizontalAdvance(text); },
        ClientWidth(edit));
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

// The browser's folder, to change back to after a file dialog; empty when it was deleted under
// the browser, which leaves no folder to change back to and must not keep the user from
// choosing a file elsewhere.
std::string FolderToReturnTo() {
    try {
        return GetCurrentFolder();
    } catch (const IoError&) {
        return {};
    }
}

// Runs a step of a file choice, then changes back to `folder` in every case. A failure to
// change back is reported, unless the step failed first: its own error is the one shown.
void ReturningTo(const std::string& folder, const std::function<void()>& step) {
    if (folder.empty()) {
        step();
        return;
    }
    try {
        step();
    } catch (...) {
        try {
            SetCurrentFolder(folder);
        } catch (const IoError&) {
        }
        throw;
    }
    SetCurrentFolder(folder);
}

}  // namespace

void TForm1::WireFixBox() {
    fixUi = std::make_unique<Ui::FixBoxContents>();
    fixUi->setupUi(ui->FixBox);

    Wire(ui->FixButton, &QToolButton::clicked, &TForm1::FixButtonClick);
    Wire(ui->SpeedButton2, &QToolButton::clicked, &TForm1::SpeedButton2Click);
    Wire(fixUi->SpeedButton5, &QToolButton::clicked, &TForm1::SpeedButton5Click);
    Wire(fixUi->SpeedButton6, &QToolButton::clicked, &TForm1::SpeedButton6Click);
    Wire(fixUi->SpeedButton7, &QToolButton::clicked, &TForm1::SpeedButton7Click);
    // A plain item delegate keeps the list's items at the height each item asks for.
    fixUi->PresetBox->setItemDelegate(new QStyledItemDelegate(fixUi->PresetBox));
    // Only the user's choice applies a preset; the program calls PresetBoxChange itself.
    Wire(fixUi->PresetBox, &QComboBox::activated, &TForm1::PresetBoxChange);
    for (QLineEdit* edit : {fixUi->In_Edit, fixUi->Out_Edit, fixUi->FMBox, fixUi->PSGBox})
        Wire(edit, &QLineEdit::textChanged, &TForm1::In_EditChange);

    auto wireUpDown = [this](ArrowUpDown* upDown, void (TForm1::*changing)(bool&, int)) {
        upDown->SetChangeRequest([this, changing](int newValue) {
            bool allowChange = true;
            (this->*changing)(allowChange, newValue);
            return allowChange;
        });
        connect(upDown, &ArrowUpDown::stepClicked, this,
                [this, upDown](int step) { RunGuarded([upDown, step] { upDown->StepBy(step); }); });
    };
    wireUpDown(fixUi->UpDown1, &TForm1::UpDown1ChangingEx);
    wireUpDown(fixUi->UpDown2, &TForm1::UpDown2ChangingEx);

    auto* keys = new EventHook(
        [this](QObject* watched, QEvent* event) {
            if (event->type() != QEvent::KeyPress) return false;
            QString key = TypedCharacter(*static_cast<QKeyEvent*>(event));
            if (key.isEmpty()) return false;
            auto* box = static_cast<QLineEdit*>(watched);
            RunGuarded([this, box, &key] { FMBoxKeyPress(box, key); });
            return key.isEmpty();
        },
        this);
    fixUi->FMBox->installEventFilter(keys);
    fixUi->PSGBox->installEventFilter(keys);

    connect(fixUi->Label10, &ClickableLabel::pressed, this, [this](Qt::MouseButton button) {
        RunGuarded([this, button] { Label10MouseDown(button); });
    });
}

void TForm1::FillPresetBox() {
    fixUi->PresetBox->clear();
    for (const GemsPreset& preset : kGemsPresets) {
        fixUi->PresetBox->addItem(QString::fromLatin1(preset.label));
        fixUi->PresetBox->setItemData(fixUi->PresetBox->count() - 1, QSize(0, kPresetItemHeight),
                                      Qt::SizeHintRole);
    }
    fixUi->PresetBox->setCurrentIndex(0);
    PresetBoxChange();
}

void TForm1::FixButtonClick() {
    if (m_gemsRunActive) return;
    try {
        GemsInFile = CurrentFile;
        SetGemsText(fixUi->Out_Edit, QString());
        SetGemsText(fixUi->In_Edit, FittedPath(*this, *fixUi->In_Edit, GemsInFile));
    } catch (...) {
        // A scale box that holds no number must stay reachable, or it could never be mended.
        OpenOverlay(Overlay::Fix);
        throw;
    }
    OpenOverlay(Overlay::Fix);
}

void TForm1::SpeedButton2Click() {
    if (m_gemsRunActive) return;
    CloseOverlay(Overlay::Fix);
}

void TForm1::SpeedButton5Click() {
    if (m_gemsRunActive) return;
    ReturningTo(FolderToReturnTo(), [this] {
        std::vector<std::string> chosen;
        if (!openDialog().Execute(OpenDialog1, chosen) || chosen.empty()) return;
        GemsInFile = chosen.front();
        SetGemsText(fixUi->In_Edit, FittedPath(*this, *fixUi->In_Edit, GemsInFile));
    });
}

void TForm1::SpeedButton6Click() {
    if (m_gemsRunActive) return;
    ReturningTo(FolderToReturnTo(), [this] {
        SaveDialog1.fileName = QStringLiteral("Untitled");
        SaveDialog1.filterIndex = ImageNameOf(GemsInFile) == ImageName::kPlain ? 1 : 2;
        std::vector<std::string> chosen;
        if (!saveDialog().Execute(SaveDialog1, chosen) || chosen.empty()) return;
        GemsOutFile = chosen.front();
        SetGemsText(fixUi->Out_Edit, FittedPath(*this, *fixUi->Out_Edit, GemsOutFile));
    });
}

void TForm1::SpeedButton7Click() {
    if (m_gemsRunActive) return;
    if (GemsInFile.empty() || GemsOutFile.empty()) return;
    GemsFixRequest request;
    request.inPath = GemsInFile;
    request.outPath = GemsOutFile;
    request.fmScale = TextToNumber(fixUi->FMBox->text());
    request.psgScale = TextToNumber(fixUi->PSGBox->text());
    request.fixChecksum = fixUi->CheckBox2->isChecked();

    QLabel* status = ui->Label3;
    QProgressBar* bar = fixUi->ProgressBar1;
    GemsFixCallbacks callbacks;
    callbacks.clearStatus = [status] { status->clear(); };
    callbacks.appendStatus = [status](std::string_view piece) {
        status->setText(status->text() +
                        QString::fromLatin1(piece.data(), static_cast<qsizetype>(piece.size())));
    };
    callbacks.startProgress = [bar](int maximum) {
        bar->setRange(0, maximum);
        bar->setValue(0);
    };
    callbacks.advanceProgress = [bar](int step) { bar->setValue(bar->value() + step); };
    callbacks.pumpMessages = [] { QCoreApplication::processEvents(); };

    const QScopedValueRollback<bool> running(m_gemsRunActive, true);
    const BusyCursor busy;
    RunGemsFix(request, GemsImage, callbacks);
}

void TForm1::PresetBoxChange() {
    if (m_gemsRunActive) return;
    const int index = fixUi->PresetBox->currentIndex();
    if (index < 0 || index >= static_cast<int>(kGemsPresets.size())) return;
    const GemsPreset& preset = kGemsPresets[static_cast<std::size_t>(index)];
    fixUi->FMBox->setReadOnly(!preset.custom);
    fixUi->PSGBox->setReadOnly(!preset.custom);
    fixUi->UpDown1->setEnabled(preset.custom);
    fixUi->UpDown2->setEnabled(preset.custom);
    fixUi->UpDown1->SetPosition(preset.fmPosition);
    fixUi->UpDown2->SetPosition(preset.psgPosition);
    SetGemsText(fixUi->FMBox, PositionText(fixUi->UpDown1->position()));
    SetGemsText(fixUi->PSGBox, PositionText(fixUi->UpDown2->position()));
    SetGemsText(fixUi->FMBox, PadToThreeDecimals(fixUi->FMBox->text()));
    SetGemsText(fixUi->PSGBox, PadToThreeDecimals(fixUi->PSGBox->text()));
}

void TForm1::In_EditChange() {
    // Each condition is tested only when the ones before it hold, so a scale text that is no
    // number stops the update only once both files are there.
    const bool runnable = !fixUi->In_Edit->text().isEmpty() && !fixUi->Out_Edit->text().isEmpty() &&
                          TextToNumber(fixUi->FMBox->text()) > 0 &&
                          TextToNumber(fixUi->PSGBox->text()) > 0;
    fixUi->SpeedButton7->setEnabled(runnable);
    MoveUpDownTo(*fixUi->UpDown1, TextToNumber(fixUi->FMBox->text()));
    MoveUpDownTo(*fixUi->UpDown2, TextToNumber(fixUi->PSGBox->text()));
}

void TForm1::UpDown1ChangingEx(bool& allowChange, int newValue) {
    allowChange = newValue > 0;
    if (allowChange) SetGemsText(fixUi->FMBox, PositionText(newValue));
}

void TForm1::UpDown2ChangingEx(bool& allowChange, int newValue) {
    allowChange = newValue > 0;
    if (allowChange) SetGemsText(fixUi->PSGBox, PositionText(newValue));
}

void TForm1::FMBoxKeyPress(QLineEdit* box, QString& key) {
    const QString separator = QLocale().decimalPoint();
    const bool digit =
        key.size() == 1 && key.front() >= QLatin1Char('0') && key.front() <= QLatin1Char('9');
    const bool firstSeparator = key == separator && !box->text().contains(separator);
    if (!digit && !firstSeparator) key.clear();
}

void TForm1::Label10MouseDown(Qt::MouseButton) {
    fixUi->CheckBox2->setChecked(!fixUi->CheckBox2->isChecked());
}

void TForm1::SetGemsText(QLineEdit* edit, const QString& text) {
    const QString before = edit->text();
    {
        // The change is handled here rather than through the signal, so that an error of
        // In_EditChange ends the handler that made the change, never unwinds through Qt.
        const QSignalBlocker quiet(edit);
        edit->setText(text);
    }
    if (edit->text() != before) In_EditChange();
}
