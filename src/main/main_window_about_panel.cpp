// The About panel, the sound-engine list and the title animation.

#include "main/main_window.h"

#include <QLabel>
#include <QTableWidget>
#include <QTimer>

#include "engines/sound_engine_table.h"
#include "main/cut_text_tips.h"
#include "main/pixel_label.h"
#include "main/title_wave.h"
#include "ui_about_panel.h"
#include "ui_main_window.h"
#include "ui_sound_engine_panel.h"

namespace {

// The contact addresses are build settings, so a fork can name its own people.
constexpr const char* kAuthorEmail = TARVELO_AUTHOR_EMAIL;
constexpr const char* kGemsEmail = TARVELO_GEMS_EMAIL;
// So is the page under the sound-engine list: the program's own, never a third party's.
constexpr const char* kSoundEnginesAddress = TARVELO_SOUND_ENGINES_ADDRESS;

// The column widths leave room for the vertical scroll bar inside the grid.
constexpr int kGameNameWidth = 170;
constexpr int kSoundEngineWidth = 164;
constexpr int kGridRowHeight = 16;

const QColor kFixedCellColour(0, 128, 255);
const QColor kValueCellColour(128, 128, 128);

QString FromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Game names stand as fixed cells: never highlighted, never edited.
void FillSoundEngineGrid(QTableWidget* grid) {
    const std::span<const tarvelo::SoundEngineRow> rows = tarvelo::SoundEngineRows();
    grid->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < grid->rowCount(); ++r) {
        const tarvelo::SoundEngineRow& row = rows[static_cast<std::size_t>(r)];
        auto* name = new QTableWidgetItem(FromUtf8(row.title));
        name->setFlags(Qt::ItemIsEnabled);
        name->setBackground(kFixedCellColour);
        name->setForeground(Qt::black);
        auto* engine = new QTableWidgetItem(FromUtf8(row.engine));
        engine->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        engine->setBackground(kValueCellColour);
        engine->setForeground(Qt::black);
        grid->setItem(r, 0, name);
        grid->setItem(r, 1, engine);
    }
    QHeaderView* titles = grid->horizontalHeader();
    titles->setSectionResizeMode(QHeaderView::Fixed);
    titles->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    titles->setSectionsClickable(false);
    titles->setFixedHeight(kGridRowHeight);
    grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid->verticalHeader()->setDefaultSectionSize(kGridRowHeight);
    grid->setColumnWidth(0, kGameNameWidth);
    grid->setColumnWidth(1, kSoundEngineWidth);
    // A grid always has a current row; the first one is where the user starts.
    if (grid->rowCount() > 0) grid->setCurrentCell(0, 1);
}

// A note that stands on one line in its label. The stand-in face is wider than the one the
// window was drawn with, so a long text is set a pixel or two smaller until it fits.
void FitOnOneLine(QLabel* label) {
    constexpr int kSmallestPixelSize = 7;
    label->ensurePolished();
    for (int size = label->font().pixelSize() - 1;
         size >= kSmallestPixelSize &&
         label->fontMetrics().horizontalAdvance(label->text()) > label->width();
         --size)
        label->setStyleSheet(QStringLiteral("font-size: %1px;").arg(size));
}

}  // namespace

void MainWindow::BuildAboutPanel() {
    aboutUi = std::make_unique<Ui::AboutPanelContents>();
    aboutUi->setupUi(ui->aboutPanel);
    SetAboutText();
}

void MainWindow::BuildSoundEnginePanel() {
    soundEngineUi = std::make_unique<Ui::SoundEnginePanelContents>();
    soundEngineUi->setupUi(ui->soundEnginePanel);
    FillSoundEngineGrid(soundEngineUi->soundEngineGrid);
    const int margin = StyledItemTextMargin(*soundEngineUi->soundEngineGrid);
    TipCutItems(*soundEngineUi->soundEngineGrid, margin, margin);
    const QString address = QString::fromUtf8(kSoundEnginesAddress);
    soundEngineUi->soundEngineNote->setText(
        address.isEmpty() ? QStringLiteral("Only for information")
                          : QStringLiteral("Only for information (%1)").arg(address));
    FitOnOneLine(soundEngineUi->soundEngineNote);
}

void MainWindow::SetAboutText() {
    QString text = QStringLiteral("Tarvelo " TARVELO_VERSION
                                  "\r\n"
                                  "\r\n"
                                  "Tarvelo developers\r\n"
                                  "MIT License");
    if (*kAuthorEmail != '\0') text += QStringLiteral("\r\n\r\n") + QString::fromUtf8(kAuthorEmail);
    if (*kGemsEmail != '\0')
        text += QStringLiteral("\r\nGEMS code: ") + QString::fromUtf8(kGemsEmail);
    aboutUi->aboutText->setText(text);
}

void MainWindow::OnAboutClicked() {
    BuildPanelOnce(Overlay::About);
    OpenOverlay(Overlay::About);
}

void MainWindow::OnAboutCloseClicked() {
    CloseOverlay(Overlay::About);
}

void MainWindow::OnSoundEngineListClicked() {
    BuildPanelOnce(Overlay::SoundEngines);
    OpenOverlay(Overlay::SoundEngines);
    soundEngineUi->soundEngineGrid->setFocus();
}

void MainWindow::OnSoundEngineCloseClicked() {
    CloseOverlay(Overlay::SoundEngines);
}

void MainWindow::StepTitleWave() {
    const WavePhases before{m_wavePhaseA, m_wavePhaseB};
    for (const WavePixel& pixel : TitleWaveStep(before, ui->titleWave->width()))
        ui->titleWave->SetPixel(pixel.x, pixel.y, pixel.colour);
    const WavePhases after = AdvanceWavePhases(before);
    m_wavePhaseA = after.a;
    m_wavePhaseB = after.b;
}
