// The Multi-ROM panel and its image writer.

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QListWidgetItem>
#include <QPixmap>
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "main/clickable_label.h"
#include "main/cut_text_tips.h"
#include "main/display_text.h"
#include "main/main_window.h"
#include "main/multi_map.h"
#include "main/selection_list_box.h"
#include "platform/errors.h"
#include "platform/folders.h"
#include "rom/multi_layout.h"
#include "rom/multi_writer.h"
#include "rom/rom_header.h"
#include "ui_main_window.h"
#include "ui_multi_panel.h"

using namespace tarvelo;

namespace {

constexpr int kPathRole = Qt::UserRole;
// The game's file size, measured once when it was added.
constexpr int kSizeRole = Qt::UserRole + 1;
constexpr int kGameItemHeight = 11;
void ShowMap(QLabel* mapLabel, const std::vector<MapCell>& cells) {
    const QImage map = DrawMultiMap(cells);
    mapLabel->setPixmap(QPixmap::fromImage(map));
}

std::string GamePath(const QListWidgetItem* item) {
    return item->data(kPathRole).toByteArray().toStdString();
}

std::int32_t GameSize(const QListWidgetItem* item) {
    return item->data(kSizeRole).toInt();
}

void SetGameItem(QListWidgetItem* item, const std::string& path, std::int32_t size) {
    item->setText(DisplayName(path));
    item->setData(kPathRole, QByteArray(path.data(), static_cast<qsizetype>(path.size())));
    item->setData(kSizeRole, size);
    item->setSizeHint(QSize(0, kGameItemHeight));
}

std::vector<std::string> GamePaths(const QListWidget* list) {
    std::vector<std::string> paths;
    for (int i = 0; i < list->count(); ++i) paths.push_back(GamePath(list->item(i)));
    return paths;
}

std::vector<std::int64_t> GameSizes(const QListWidget* list) {
    std::vector<std::int64_t> sizes;
    for (int i = 0; i < list->count(); ++i) sizes.push_back(GameSize(list->item(i)));
    return sizes;
}

// The size of a game for the layout, from a header record of its own: the browser's record,
// which the checksum repair acts on, stays the browser's.
std::int32_t ReadGameSize(const std::string& path) {
    return ReadRomHeader(path).FileSize;
}

// Selects without telling the list's click handler: only the user's selections refresh it.
void SelectGame(QListWidget* list, int index) {
    if (index < 0 || index >= list->count()) {
        list->setCurrentRow(-1);
        list->clearSelection();
        return;
    }
    list->setCurrentRow(index);
}

}  // namespace

void MainWindow::WireMultiPanel() {
    multiUi = std::make_unique<Ui::MultiPanelContents>();
    multiUi->setupUi(ui->multiPanel);
    ShowMap(multiUi->multiMap, {});
    const int margin = StyledItemTextMargin(*multiUi->gameList);
    TipCutItems(*multiUi->gameList, margin, margin);
    Wire(multiUi->addGamesButton, &QToolButton::clicked, &MainWindow::OnAddGamesClicked);
    Wire(multiUi->removeGameButton, &QToolButton::clicked, &MainWindow::OnRemoveGameClicked);
    Wire(multiUi->moveGameUpButton, &QToolButton::clicked, &MainWindow::OnMoveGameUpClicked);
    Wire(multiUi->moveGameDownButton, &QToolButton::clicked, &MainWindow::OnMoveGameDownClicked);
    Wire(multiUi->makeMultiRomButton, &QToolButton::clicked, &MainWindow::OnMakeMultiRomClicked);
    Wire(multiUi->gameList, &SelectionListBox::selectedByUser, &MainWindow::OnGameSelected);
    connect(multiUi->multiFixCrcCaption, &ClickableLabel::pressed, this,
            [this](Qt::MouseButton button) {
                if (button == Qt::LeftButton) RunGuarded([this] { OnFixCrcCaptionClicked(); });
            });
    connect(multiUi->multiSwapCaption, &ClickableLabel::pressed, this,
            [this](Qt::MouseButton button) {
                if (button == Qt::LeftButton) RunGuarded([this] { OnSwapCaptionClicked(); });
            });
}

void MainWindow::OnMultiClicked() {
    BuildPanelOnce(Overlay::Multi);
    OpenOverlay(Overlay::Multi);
    ShowMap(multiUi->multiMap, {});
    m_largestGameSize = 0;
    multiUi->gameList->clear();
    multiUi->multiSizeText->setText(QStringLiteral("empty"));
    multiUi->addGamesButton->setEnabled(true);
    multiUi->removeGameButton->setEnabled(false);
    multiUi->moveGameUpButton->setEnabled(false);
    multiUi->moveGameDownButton->setEnabled(false);
    multiUi->makeMultiRomButton->setEnabled(false);
}

void MainWindow::OnMultiCloseClicked() {
    if (m_backgroundRunActive) return;
    CloseOverlay(Overlay::Multi);
}

void MainWindow::EnableGameListButtons() {
    const bool listed = multiUi->gameList->count() > 0;
    multiUi->removeGameButton->setEnabled(listed);
    multiUi->makeMultiRomButton->setEnabled(listed);
}

void MainWindow::OnAddGamesClicked() {
    if (m_backgroundRunActive) return;
    m_openSetup.allowMultiple = true;
    try {
        m_openSetup.initialDir = QFile::decodeName(QByteArray::fromStdString(BrowserFolder()));
    } catch (const IoError&) {
        m_openSetup.initialDir.clear();  // a vanished folder: the dialog starts where it can
    }
    m_openSetup.filter = 0;
    try {
        const std::vector<std::string> chosen = openDialog().Execute(m_openSetup);
        if (!chosen.empty()) {
            for (const std::string& path : chosen) {
                const std::int32_t size = ReadGameSize(path);
                auto* item = new QListWidgetItem;
                SetGameItem(item, path, size);
                multiUi->gameList->addItem(item);
                if (size > m_largestGameSize) m_largestGameSize = size;
            }
            SelectGame(multiUi->gameList, 0);
        }
    } catch (...) {
        // The games added before the failing one are listed, so they can be removed or built,
        // and the size text and the map describe them.
        m_openSetup.allowMultiple = false;
        EnableGameListButtons();
        if (multiUi->gameList->SelectedRow() < 0) SelectGame(multiUi->gameList, 0);
        OnGameSelected();
        throw;
    }
    multiUi->gameList->setFocus();
    m_openSetup.allowMultiple = false;
    EnableGameListButtons();
    OnGameSelected();
}

void MainWindow::OnRemoveGameClicked() {
    if (m_backgroundRunActive) return;
    SelectionListBox* list = multiUi->gameList;
    const int k = list->SelectedRow();
    if (k < 0) return;
    delete list->takeItem(k);
    EnableGameListButtons();
    const int n = list->count();
    if (k < n - 1)
        SelectGame(list, k);
    else
        SelectGame(list, n - 1);
    m_largestGameSize = 0;
    for (int i = 0; i < list->count(); ++i)
        m_largestGameSize = std::max(m_largestGameSize, GameSize(list->item(i)));
    OnGameSelected();
}

void MainWindow::MoveSelectedGame(int step) {
    SelectionListBox* list = multiUi->gameList;
    const int from = list->SelectedRow();
    const int to = from + step;
    if (from < 0 || to < 0 || to >= list->count()) return;
    const std::string moved = GamePath(list->item(from));
    const std::int32_t movedSize = GameSize(list->item(from));
    SetGameItem(list->item(from), GamePath(list->item(to)), GameSize(list->item(to)));
    SetGameItem(list->item(to), moved, movedSize);
    SelectGame(list, to);
    OnGameSelected();
}

void MainWindow::OnMoveGameUpClicked() {
    if (m_backgroundRunActive) return;
    MoveSelectedGame(-1);
}

void MainWindow::OnMoveGameDownClicked() {
    if (m_backgroundRunActive) return;
    MoveSelectedGame(+1);
}

void MainWindow::OnGameSelected() {
    SelectionListBox* list = multiUi->gameList;
    const int n = list->count();
    const int s = list->SelectedRow();
    multiUi->moveGameUpButton->setEnabled(s >= 1);
    multiUi->moveGameDownButton->setEnabled(s >= 0 && s < n - 1);
    multiUi->multiSizeText->setText(QString::fromStdString(MultiSizeText(n, m_largestGameSize)));
    if (n == 0) {
        m_largestGameSize = 0;
        ShowMap(multiUi->multiMap, {});
        return;
    }
    ShowMap(multiUi->multiMap, ComputeMultiMapCells(n, m_largestGameSize, s, GameSizes(list)));
}

void MainWindow::OnFixCrcCaptionClicked() {
    multiUi->multiFixCrcBox->toggle();
}

void MainWindow::OnSwapCaptionClicked() {
    multiUi->multiSwapBox->toggle();
}

void MainWindow::OnMakeMultiRomClicked() {
    if (m_backgroundRunActive) return;
    std::vector<std::string> games = GamePaths(multiUi->gameList);
    m_saveSetup.fileName = QString::fromStdString(MultiImageDefaultName(games.size()) + ".bin");
    const std::vector<std::string> chosen = saveDialog().Execute(m_saveSetup);
    if (chosen.empty()) return;
    const MultiBuildOptions options{multiUi->multiFixCrcBox->isChecked(),
                                    multiUi->multiSwapBox->isChecked()};
    RunInBackground(
        [games = std::move(games), largest = m_largestGameSize, options, output = chosen.front()] {
            WriteMultiImage(games, largest, options, output);
        });
}
