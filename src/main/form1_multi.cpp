// The Multi-ROM panel and its image writer.

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QListWidgetItem>
#include <QPixmap>
#include <cstdint>
#include <string>
#include <vector>

#include "main/busy_cursor.h"
#include "main/clickable_label.h"
#include "main/display_text.h"
#include "main/selection_list_box.h"
#include "main/tform1.h"
#include "platform/errors.h"
#include "platform/folders.h"
#include "rom/multi_layout.h"
#include "rom/multi_writer.h"
#include "rom/rom_header.h"
#include "ui_multi_box.h"
#include "ui_tform1.h"

using namespace tarvelo;

namespace {

// The path's raw bytes live under this role, apart from the item's text, which is only a readable
// rendering. Code that needs the file reads the role through GamePath, never the visible text.
constexpr int kPathRole = Qt::UserRole;
constexpr int kGameItemHeight = 11;
constexpr int kMapWidth = 240;
constexpr int kMapHeight = 73;

QColor ToColor(Rgb rgb) {
    return QColor(rgb.r, rgb.g, rgb.b);
}

QImage BlackMap() {
    QImage map(kMapWidth, kMapHeight, QImage::Format_RGB32);
    map.fill(ToColor(map_colour::kBackground));
    return map;
}

// Each call paints a fresh black picture, so nothing of the previous map survives and an empty
// cell list gives a blank map. Cells are painted in the order given; where two overlap, the later
// one covers the earlier.
void ShowMap(QLabel* image1, const std::vector<MapCell>& cells) {
    QImage map = BlackMap();
    // Pixels outside the 240 by 73 picture are dropped. The test runs on the 64-bit coordinates,
    // before the casts to int could cut off a large value.
    auto put = [&map](std::int64_t x, std::int64_t y, const QColor& colour) {
        if (x >= 0 && y >= 0 && x < kMapWidth && y < kMapHeight)
            map.setPixelColor(static_cast<int>(x), static_cast<int>(y), colour);
    };
    for (const MapCell& cell : cells) {
        const CellRect r = MultiMapCellRect(cell.index);
        const QColor outline = ToColor(cell.outline);
        const QColor fill = ToColor(cell.fill);
        // Both bounds are inclusive: a cell with left 10 and right 14 is five pixels wide, columns
        // 10 and 14 in the outline colour and 11 to 13 in the fill.
        for (std::int64_t y = r.top; y <= r.bottom; ++y)
            for (std::int64_t x = r.left; x <= r.right; ++x) {
                const bool edge = x == r.left || x == r.right || y == r.top || y == r.bottom;
                put(x, y, edge ? outline : fill);
            }
    }
    image1->setPixmap(QPixmap::fromImage(map));
}

std::string GamePath(const QListWidgetItem* item) {
    return item->data(kPathRole).toByteArray().toStdString();
}

void SetGameItem(QListWidgetItem* item, const std::string& path) {
    item->setText(DisplayName(path));
    item->setData(kPathRole, QByteArray(path.data(), static_cast<qsizetype>(path.size())));
    item->setSizeHint(QSize(0, kGameItemHeight));
}

// The paths come in list order, top to bottom, and that is the order in which the map and the
// image writer receive the games.
std::vector<std::string> GamePaths(const QListWidget* list) {
    std::vector<std::string> paths;
    for (int i = 0; i < list->count(); ++i) paths.push_back(GamePath(list->item(i)));
    return paths;
}

// Selects without telling the list's click handler: only the user's selections refresh it.
void SelectGame(QListWidget* list, int index) {
    // An index outside the list, such as the -1 that a removal of the last game leads to, clears
    // both the current row and the selection.
    if (index < 0 || index >= list->count()) {
        list->setCurrentRow(-1);
        list->clearSelection();
        return;
    }
    list->setCurrentRow(index);
}

}  // namespace

// RomInfo then describes a game, no longer the browser's file: its checksum must not be
// written there, so the repair waits until the browser's selection is read again.
std::int32_t TForm1::ReadGameSize(const std::string& path) {
    // This comes before the read, so the repair is off even when the read throws.
    EnableItemButtons({.checksum = false});
    ReadRomHeaderInto(path, RomInfo);
    return RomInfo.FileSize;
}

void TForm1::WireMultiBox() {
    multiUi = std::make_unique<Ui::MultiBoxContents>();
    multiUi->setupUi(ui->MultiBox);
    ShowMap(multiUi->Image1, {});
    Wire(ui->MultiButton, &QToolButton::clicked, &TForm1::MultiButtonClick);
    Wire(ui->SpeedButton11, &QToolButton::clicked, &TForm1::SpeedButton11Click);
    Wire(multiUi->SpeedButton12, &QToolButton::clicked, &TForm1::SpeedButton12Click);
    Wire(multiUi->SpeedButton14, &QToolButton::clicked, &TForm1::SpeedButton14Click);
    Wire(multiUi->SpeedButton16, &QToolButton::clicked, &TForm1::SpeedButton16Click);
    Wire(multiUi->SpeedButton17, &QToolButton::clicked, &TForm1::SpeedButton17Click);
    Wire(multiUi->SpeedButton9, &QToolButton::clicked, &TForm1::SpeedButton9Click);
    Wire(multiUi->ListBox2, &SelectionListBox::selectedByUser, &TForm1::ListBox2Click);
    connect(multiUi->Label15, &ClickableLabel::pressed, this, [this](Qt::MouseButton button) {
        if (button == Qt::LeftButton) RunGuarded([this] { Label15Click(); });
    });
    connect(multiUi->Label16, &ClickableLabel::pressed, this, [this](Qt::MouseButton button) {
        if (button == Qt::LeftButton) RunGuarded([this] { Label16Click(); });
    });
}

// Opening the panel starts a new, empty list. MaxGameSize is reset together with the list it
// measures, and of the panel's list buttons only SpeedButton12, which adds games, is left enabled.
void TForm1::MultiButtonClick() {
    OpenOverlay(Overlay::Multi);
    ShowMap(multiUi->Image1, {});
    MaxGameSize = 0;
    multiUi->ListBox2->clear();
    multiUi->Label14->setText(QStringLiteral("empty"));
    multiUi->SpeedButton12->setEnabled(true);
    multiUi->SpeedButton14->setEnabled(false);
    multiUi->SpeedButton16->setEnabled(false);
    multiUi->SpeedButton17->setEnabled(false);
    multiUi->SpeedButton9->setEnabled(false);
}

void TForm1::SpeedButton11Click() {
    CloseOverlay(Overlay::Multi);
    ui->SEListButton->setEnabled(true);
    ui->SpeedButton13->setEnabled(true);
}

// Covers only the buttons that need a game in the list. The two move buttons depend on the
// selected row as well, so ListBox2Click sets those.
void TForm1::EnableGameListButtons() {
    const bool listed = multiUi->ListBox2->count() > 0;
    multiUi->SpeedButton14->setEnabled(listed);
    multiUi->SpeedButton9->setEnabled(listed);
}

void TForm1::SpeedButton12Click() {
    // OpenDialog1 is shared with the GEMS panel, which uses only the first file chosen, so the
    // flag is put back to false on both the normal and the failing way out.
    OpenDialog1.allowMultiple = true;
    try {
        OpenDialog1.initialDir = QFile::decodeName(QByteArray::fromStdString(GetCurrentFolder()));
    } catch (const IoError&) {
        OpenDialog1.initialDir.clear();  // a vanished folder: the dialog starts where it can
    }
    OpenDialog1.filterIndex = 1;
    std::vector<std::string> chosen;
    try {
        if (openDialog().Execute(OpenDialog1, chosen)) {
            for (const std::string& path : chosen) {
                // The game is measured before its item exists, so a file that cannot be read never
                // enters the list.
                const std::int32_t size = ReadGameSize(path);
                auto* item = new QListWidgetItem;
                SetGameItem(item, path);
                multiUi->ListBox2->addItem(item);
                if (size > MaxGameSize) MaxGameSize = size;
            }
            SelectGame(multiUi->ListBox2, 0);
        }
    } catch (...) {
        // The games added before the failing one are listed, so they can be removed or built,
        // and the size text and the map describe them. The failure is the one reported: a
        // listed game that cannot be measured again leaves its refresh where it stopped.
        OpenDialog1.allowMultiple = false;
        EnableGameListButtons();
        if (multiUi->ListBox2->SelectedRow() < 0) SelectGame(multiUi->ListBox2, 0);
        try {
            ListBox2Click();
        } catch (...) {
        }
        throw;
    }
    multiUi->ListBox2->setFocus();
    OpenDialog1.allowMultiple = false;
    // A cancelled dialog comes through here too and simply refreshes the unchanged list.
    EnableGameListButtons();
    ListBox2Click();
}

void TForm1::SpeedButton14Click() {
    SelectionListBox* list = multiUi->ListBox2;
    const int k = list->SelectedRow();
    if (k < 0) return;
    // takeItem hands the item over to the caller, which has to delete it.
    delete list->takeItem(k);
    EnableGameListButtons();
    const int n = list->count();
    // The selection stays on the same row, now holding the next game, or falls back to the new
    // last row. With four games, removing row 1 leaves n = 3 and selects row 1; removing row 3
    // selects row 2. Removing the only game passes -1.
    if (k < n - 1)
        SelectGame(list, k);
    else
        SelectGame(list, n - 1);
    // The removed game may have been the largest, so the maximum is rebuilt from the games that
    // remain.
    MaxGameSize = 0;
    for (const std::string& path : GamePaths(list)) {
        const std::int32_t size = ReadGameSize(path);
        if (size > MaxGameSize) MaxGameSize = size;
    }
    ListBox2Click();
}

// Exchanges the paths of two neighbouring items and lets the selection follow the moved game. The
// set of games is unchanged, so MaxGameSize still holds.
void TForm1::MoveSelectedGame(int step) {
    SelectionListBox* list = multiUi->ListBox2;
    const int from = list->SelectedRow();
    const int to = from + step;
    // `from` needs its own test: with no selection it is -1, and a step of +1 would give a
    // valid-looking `to` of 0.
    if (from < 0 || to < 0 || to >= list->count()) return;
    const std::string moved = GamePath(list->item(from));
    SetGameItem(list->item(from), GamePath(list->item(to)));
    SetGameItem(list->item(to), moved);
    SelectGame(list, to);
    ListBox2Click();
}

void TForm1::SpeedButton16Click() {
    MoveSelectedGame(-1);
}

void TForm1::SpeedButton17Click() {
    MoveSelectedGame(+1);
}

// Brings the move buttons, the size text and the map in line with the list. It uses MaxGameSize as
// it stands, so handlers that add or remove games update that first.
void TForm1::ListBox2Click() {
    SelectionListBox* list = multiUi->ListBox2;
    const int n = list->count();
    const int s = list->SelectedRow();
    // With three games, row 0 can only move down, row 2 only up, and row 1 both ways; with no
    // selection (-1) both buttons are off.
    multiUi->SpeedButton16->setEnabled(s >= 1);
    multiUi->SpeedButton17->setEnabled(s >= 0 && s < n - 1);
    multiUi->Label14->setText(QString::fromStdString(MultiSizeText(n, MaxGameSize)));
    if (n == 0) {
        MaxGameSize = 0;
        ShowMap(multiUi->Image1, {});
        return;
    }
    // Entry i belongs to list row i. The files are read again on every refresh, which leaves
    // RomInfo describing the last game read.
    std::vector<std::int64_t> sizes;
    try {
        for (const std::string& path : GamePaths(list)) sizes.push_back(ReadGameSize(path));
    } catch (...) {
        // The games measured keep their cells; the slots after them stay placeholders.
        ShowMap(multiUi->Image1, ComputeMultiMapCells(n, MaxGameSize, s, sizes));
        throw;
    }
    ShowMap(multiUi->Image1, ComputeMultiMapCells(n, MaxGameSize, s, sizes));
}

void TForm1::Label15Click() {
    multiUi->CheckBox3->toggle();
}

void TForm1::Label16Click() {
    multiUi->CheckBox4->toggle();
}

void TForm1::SpeedButton9Click() {
    const std::vector<std::string> games = GamePaths(multiUi->ListBox2);
    SaveDialog1.fileName = QString::fromStdString(MultiImageDefaultName(games.size()));
    std::vector<std::string> chosen;
    if (!saveDialog().Execute(SaveDialog1, chosen) || chosen.empty()) return;
    // The options are filled by position, so the order of the two check boxes has to match the
    // order of the struct's fields.
    const MultiBuildOptions options{multiUi->CheckBox3->isChecked(),
                                    multiUi->CheckBox4->isChecked()};
    // Created after the dialog has closed, so the busy cursor covers only the writing and ends
    // with the scope, also when the writer throws.
    const BusyCursor busy;
    WriteMultiImage(games, MaxGameSize, options, chosen.front());
}
