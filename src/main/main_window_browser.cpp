// The folder browser: the listing refresh, the drawing of its items and the moves between folders.

#include <QPainter>
#include <algorithm>
#include <optional>

#include "main/browser_rules.h"
#include "main/cut_text_tips.h"
#include "main/display_text.h"
#include "main/folder_list_model.h"
#include "main/main_window.h"
#include "platform/errors.h"
#include "platform/folder_reader.h"
#include "platform/folders.h"
#include "platform/paths.h"
#include "rom/file_kind.h"
#include "ui_main_window.h"

using namespace tarvelo;

namespace {

// Folders are listed unless hidden (".." is listed), files whether hidden or not.
bool ListedAsFolder(const FolderEntry& entry) {
    return entry.isFolder && (!entry.name.starts_with('.') || entry.name == "..");
}
bool IsFileEntry(const FolderEntry& entry) {
    return !entry.isFolder;
}

// The folder that holds `path` ("/" for "/" itself).
std::string ParentOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
}

}  // namespace

void MainWindow::WireBrowser() {
    m_listing = new FolderListModel(this);
    ui->fileList->setModel(m_listing);
    ui->fileList->setItemDelegate(new FileListDelegate(
        [this](QPainter* painter, int index, const QRect& rect, QStyle::State state) {
            DrawFileListItem(painter, index, rect, state);
        },
        ui->fileList));
    TipCutItems(*ui->fileList, kListItemTextIndent, 0);
    Wire(ui->binGenFilter, &QCheckBox::clicked, &MainWindow::RefreshListingKeepingSelection);
    Wire(ui->smdFilter, &QCheckBox::clicked, &MainWindow::RefreshListingKeepingSelection);
    Wire(ui->fileList, &FileListBox::doubleClickedList, &MainWindow::EnterSelectedFolder);
    Wire(ui->parentFolderButton, &QToolButton::clicked, &MainWindow::GoToParentFolder);
    Wire(ui->fileList, &FileListBox::pressed, &MainWindow::OnFileListPressed);
    Wire(ui->fileList, &FileListBox::keyDown, &MainWindow::OnFileListKeyPressed);
    connect(ui->fileList, &FileListBox::keyUp, this,
            [this](Qt::Key key) { RunGuarded([this, key] { OnFileListKeyReleased(key); }); });
}

// The start folder, or else the nearest folder above it that can be listed; the part that could
// not be read is kept for the path label. Without any, the process's folder is listed as it is.
void MainWindow::OpenStartFolder(const std::string& wanted) {
    std::string folder = wanted;
    if (folder.empty() || folder.front() != '/') {
        try {
            folder = JoinPath(GetCurrentFolder(), folder);
        } catch (const IoError&) {
        }
    }
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    const std::string absolute = folder;
    for (;;) {
        try {
            if (FolderReader(folder).IsOpen()) {
                ChangeFolder(folder);
                break;
            }
        } catch (const IoError&) {
        }
        if (folder == "/" || folder.front() != '/') {
            folder.clear();
            try {
                ChangeFolder(".");
            } catch (const IoError&) {
            }
            break;
        }
        folder = ParentOf(folder);
    }
    if (folder == absolute) return;
    const std::size_t below = folder.empty() ? 0 : folder == "/" ? 1 : folder.size() + 1;
    m_unreadStart = absolute.substr(std::min(below, absolute.size()));
}

// The one place where the browser's folder changes. The process's folder follows it, so that
// what the system shows of the process names the folder the user is in; nothing reads it back.
void MainWindow::ChangeFolder(const std::string& path) {
    std::string folder = CanonicalPath(path);
    SetCurrentFolder(folder);
    m_folder = std::move(folder);
    m_unreadStart.clear();
}

void MainWindow::ShowFolder(const std::string& path) {
    ChangeFolder(path);
    SetPathLabel();
    RefreshListing();
}

// A folder deleted under the browser has no path any more: what needs one fails as the
// system's own look-up would.
const std::string& MainWindow::BrowserFolder() const {
    if (CurrentFolderIsGone()) throw IoError(ENOENT);
    return m_folder;
}

QString MainWindow::DisplayNameOfCurrentFolder() const {
    return DisplayName(BrowserFolder());
}

bool MainWindow::CurrentFolderIsGone() const {
    return !IsExistingFolder(m_folder);
}

// Goes up from a folder deleted under the browser to the nearest folder that still exists.
void MainWindow::LeaveVanishedFolder() {
    std::string folder = m_folder;
    do folder = ParentOf(folder);
    while (folder != "/" && !IsExistingFolder(folder));
    ChangeFolder(folder);
}

int MainWindow::ListedCount() const {
    return m_listing->Count();
}

std::string MainWindow::ListItem(int index) const {
    if (index < 0 || index >= m_listing->Count()) throw ListIndexError(index);
    return std::string(m_listing->NameAt(index));
}

int MainWindow::SelectedIndex() const {
    return ui->fileList->currentIndex().row();
}

void MainWindow::SelectItem(int index) {
    QItemSelectionModel* selection = ui->fileList->selectionModel();
    if (index < 0 || index >= m_listing->Count()) {
        selection->setCurrentIndex(QModelIndex(), QItemSelectionModel::Clear);
        return;
    }
    selection->setCurrentIndex(m_listing->index(index), QItemSelectionModel::ClearAndSelect);
}

std::string MainWindow::ItemPath(int index) const {
    return JoinPath(BrowserFolder(), ListItem(index));
}

// A list held behind a panel, or not shown yet, is simply left without the focus.
void MainWindow::GiveListFocus() {
    if (ui->fileList->isEnabled() && !ui->fileList->isHidden()) ui->fileList->setFocus();
}

void MainWindow::FillListing() {
    if (CurrentFolderIsGone()) {
        m_listing->Clear();  // a folder deleted under the browser lists nothing
        return;
    }
    // Folders first, then the files the type filters let through, each in the enumeration's
    // order: one reading of the folder serves both.
    const std::vector<FolderEntry> entries = EnumerateFolder(m_folder);
    std::vector<const FolderEntry*> listed;
    listed.reserve(entries.size());
    for (const FolderEntry& entry : entries)
        if (ListedAsFolder(entry)) listed.push_back(&entry);
    const ListingFilters filters{ui->binGenFilter->isChecked(), ui->smdFilter->isChecked()};
    for (const FolderEntry& entry : entries)
        if (IsFileEntry(entry) && PassesFilters(entry.name, filters)) listed.push_back(&entry);
    m_listing->Assign(listed);
}

void MainWindow::DisableForEmptyListing() {
    SelectItem(-1);
    // With m_currentFile gone a repair would have no file to write to.
    EnableItemButtons({.del = false, .gemsFix = false, .checksum = false, .smdToBin = false});
    m_currentFile.clear();
    // A folder deleted under the browser lists nothing, and the parent button still leads out.
    SetCommandEnabled(ui->parentFolderButton, CurrentFolderIsGone());
    SetCommandEnabled(ui->rootFolderButton, false);
}

void MainWindow::RefreshListing() {
    FillListing();
    if (ListedCount() == 0) {
        DisableForEmptyListing();
        if (!ui->fileList->hasFocus()) GiveListFocus();
        return;
    }
    SelectItem(0);
    const std::string first = ListItem(0);
    if (first == "..") {
        EnableItemButtons({.del = false, .gemsFix = false, .smdToBin = false});
        m_currentFile.clear();
    } else {
        const std::string path = ItemPath(0);
        if (IsExistingFile(path)) {
            // Only an SMD image that the panel has read may be converted.
            EnableItemButtons(
                {.del = true,
                 .gemsFix = m_currentFile.empty() ? std::nullopt : std::optional<bool>(true),
                 .smdToBin = m_currentFile == path && m_smdHeaderPath == path});
        } else {
            EnableItemButtons({.del = false, .smdToBin = false});
        }
    }
    if (!ui->fileList->hasFocus()) GiveListFocus();
    const bool hasParent = ListItem(0) == "..";
    SetCommandEnabled(ui->parentFolderButton, hasParent);
    SetCommandEnabled(ui->rootFolderButton, hasParent);
}

void MainWindow::RefreshListingKeepingSelection() {
    const int selected = SelectedIndex();
    const std::string name = selected >= 0 && selected < ListedCount() ? ListItem(selected) : "";
    RefreshListing();
    if (ListedCount() > 0 && selected >= 0) {
        int kept = std::min(selected, ListedCount() - 1);
        for (int i = 0; i < ListedCount(); ++i)
            if (ListItem(i) == name) kept = i;
        SelectItem(kept);
    }
    DescribeSelectedItem();
}

void MainWindow::DrawFileListItem(QPainter* painter, int index, const QRect& rect,
                                  QStyle::State state) {
    // Nothing may land outside the item: at a fractional scale a line on its edge spreads into
    // the neighbour, which is not repainted when the focus moves, and stays there.
    const std::string name = ListItem(index);
    painter->save();
    painter->setClipRect(rect);
    painter->fillRect(rect, ItemBackground(index));
    painter->setPen(ItemTextColour(name, m_listing->IsFolderAt(index)));
    painter->setFont(ui->fileList->font());
    const QString text = DisplayName(name);
    painter->drawText(rect.adjusted(kListItemTextIndent, 0, 0, 0),
                      Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
    if ((state & QStyle::State_HasFocus) && ui->fileList->hasFocus()) {
        // One device pixel wide at every scale, on the item's outermost pixels: through their
        // centres, half a device pixel inside the item's edges.
        const qreal inset = 0.5 / painter->device()->devicePixelRatioF();
        QPen dotted(QColor(255, 255, 255), 0, Qt::DotLine);
        painter->setPen(dotted);
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(QRectF(rect).adjusted(inset, inset, -inset, -inset));
    }
    painter->restore();
}

void MainWindow::EnterSelectedFolder() {
    m_currentFile.clear();
    const int selected = SelectedIndex();
    if (selected < 0) return;
    const std::string name = ListItem(selected);
    std::string folderLeft;
    if (name == "..") {
        if (CurrentFolderIsGone()) {
            LeaveVanishedFolder();  // the folder left is not listed: item 0 is selected
        } else {
            const std::string previous = m_folder;
            ChangeFolder(JoinPath(previous, ".."));
            folderLeft = LastComponent(previous);
        }
    } else {
        const std::string path = ItemPath(selected);
        // What cannot be looked at is tried as a folder.
        if (const std::optional<PathFacts> facts = StatPath(path); facts && !facts->folder) return;
        ChangeFolder(path);
    }
    SetPathLabel();
    RefreshListing();
    if (ListedCount() == 0) return;
    if (name == "..") {
        int found = -1;
        for (int i = 0; i < ListedCount() && found < 0; ++i)
            if (UpperAscii(ListItem(i)) == UpperAscii(folderLeft)) found = i;
        // A hidden folder is not listed in its parent: stay on item 0 then.
        SelectItem(found >= 0 ? found : 0);
    } else {
        SelectItem(0);
    }
    const int now = SelectedIndex();
    if (ListItem(now) == "..") {
        EnableItemButtons({.del = false});
        return;
    }
    EnableItemButtons({.del = IsExistingFile(ItemPath(now))});
}

void MainWindow::GoToParentFolder() {
    const bool listsParent = ListedCount() > 0 && ListItem(0) == "..";
    if (!listsParent && !CurrentFolderIsGone()) return;
    if (listsParent) SelectItem(0);
    ui->infoText->setText(QStringLiteral("Select BIN file."));
    m_currentFile.clear();
    if (listsParent) {
        EnterSelectedFolder();
        return;
    }
    LeaveVanishedFolder();
    SetPathLabel();
    RefreshListing();
}
