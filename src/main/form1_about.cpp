// The About panel, the sound-engine list and the title animation.

#include "main/tform1.h"

#include <QLabel>
#include <QTableWidget>
#include <QTimer>

#include "engines/sound_engine_table.h"
#include "main/pixel_label.h"
#include "main/title_wave.h"
#include "ui_about_box.h"
#include "ui_se_list_box.h"
#include "ui_tform1.h"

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

void TForm1::WireAboutAndSoundEngines() {
    aboutUi = std::make_unique<Ui::AboutBoxContents>();
    aboutUi->setupUi(ui->AboutBox);
    seListUi = std::make_unique<Ui::SEListBoxContents>();
    seListUi->setupUi(ui->SEListBox);
    FillSoundEngineGrid(seListUi->ValueListEditor1);
    seListUi->Label11->setText(
        seListUi->Label11->text().arg(QString::fromUtf8(kSoundEnginesAddress)));
    FitOnOneLine(seListUi->Label11);

    Wire(ui->SpeedButton13, &QToolButton::clicked, &TForm1::SpeedButton13Click);
    Wire(ui->SpeedButton15, &QToolButton::clicked, &TForm1::SpeedButton15Click);
    Wire(ui->SEListButton, &QToolButton::clicked, &TForm1::SEListButtonClick);
    Wire(ui->SpeedButton10, &QToolButton::clicked, &TForm1::SpeedButton10Click);
    Wire(m_timer1, &QTimer::timeout, &TForm1::Timer1Timer);
}

void TForm1::SetAboutText() {
    aboutUi->Label25->setText(
        QStringLiteral("Tarvelo v.0x20150419\r\n"
                       "\r\n"
                       "NOT FOR SALE\r\n"
                       "\r\n"
                       "%1\r\n"
                       "GEMS code: %2")
            .arg(QString::fromUtf8(kAuthorEmail), QString::fromUtf8(kGemsEmail)));
}

void TForm1::SpeedButton13Click() {
    OpenOverlay(Overlay::About);
}

void TForm1::SpeedButton15Click() {
    CloseOverlay(Overlay::About);
}

void TForm1::SEListButtonClick() {
    OpenOverlay(Overlay::SEList);
    seListUi->ValueListEditor1->setFocus();
}

void TForm1::SpeedButton10Click() {
    CloseOverlay(Overlay::SEList);
}

void TForm1::Timer1Timer() {
    const WavePhases before{WavePhaseA, WavePhaseB};
    for (const WavePixel& pixel : TitleWaveStep(before, ui->Label2->width()))
        ui->Label2->SetPixel(pixel.x, pixel.y, pixel.colour);
    const WavePhases after = AdvanceWavePhases(before);
    WavePhaseA = after.a;
    WavePhaseB = after.b;
}
