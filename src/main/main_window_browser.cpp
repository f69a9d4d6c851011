// The folder browser: the listing refresh, the drawing of its items and the moves between folders.

#include <QByteArray>
#include <QListWidgetItem>
#include <QPainter>

#include "main/browser_rules.h"
#include "main/display_text.h"
#include "main/main_window.h"
#include "platform/errors.h"
#include "platform/folders.h"
#include "platform/paths.h"
#include "rom/file_kind.h"
#include "ui_main_window.h"

using namespace tarvelo;

namespace {

constexpr int kNameRole = Qt::UserRole;

// Whether an enumeration asked with `mask` returns the entry: the hidden, system, volume-label
// and folder attributes each keep an entry out unless the mask asks for them (".." is a folder).
bool ReturnedFor(const FolderEntry& entry, std::uint32_t mask) {
    constexpr std::uint32_t optional =
        attr::kHidden | attr::kSystem | attr::kVolumeLabel | attr::kDirectory;
    return (entry.attributes & optional & ~mask) == 0;
}

// Drawing runs outside the handlers' guard and must not throw: the items of a folder deleted
// under the browser read as entries that cannot be looked at.
std::uint32_t AttributesOfItem(const std::string& name) {
    try {
        return GetAttributes(JoinPath(GetCurrentFolder(), name));
    } catch (const IoError&) {
        return attr::kFailure;
    }
}

// Goes up from a folder deleted under the browser to the nearest folder that still exists: its
// path is gone, but ".." still leads to the folder that held it.
void LeaveVanishedFolder() {
    constexpr int kMaxLevels = 4096;
    for (int level = 0; level < kMaxLevels; ++level) {
        SetCurrentFolder("..");
        try {
            GetCurrentFolder();
            return;
        } catch (const IoError&) {
        }
    }
    throw IoError(io_code::kFileNotFound);
}

}  // namespace

void MainWindow::WireBrowser() {
    ui->fileList->setItemDelegate(new FileListDelegate(
        [this](QPainter* painter, int index, const QRect& rect, QStyle::State state) {
            DrawFileListItem(painter, index, rect, state);
        },
        ui->fileList));
    Wire(ui->binGenFilter, &QCheckBox::clicked, &MainWindow::RefreshListing);
    Wire(ui->smdFilter, &QCheckBox::clicked, &MainWindow::RefreshListing);
    Wire(ui->fileList, &FileListBox::doubleClickedList, &MainWindow::EnterSelectedFolder);
    Wire(ui->parentFolderButton, &QToolButton::clicked, &MainWindow::GoToParentFolder);
    connect(ui->fileList, &FileListBox::pressed, this, [this](Qt::MouseButton button) {
        RunGuarded([this, button] { OnFileListPressed(button); });
    });
    connect(ui->fileList, &FileListBox::keyDown, this,
            [this](int key) { RunGuarded([this, key] { OnFileListKeyPressed(key); }); });
    connect(ui->fileList, &FileListBox::keyUp, this,
            [this](int key) { RunGuarded([this, key] { OnFileListKeyReleased(key); }); });
}

QString MainWindow::DisplayNameOfCurrentFolder() const {
    return DisplayName(GetCurrentFolder());
}

bool MainWindow::CurrentFolderIsGone() const {
    try {
        GetCurrentFolder();
        return false;
    } catch (const IoError&) {
        return true;
    }
}

std::string MainWindow::ListItem(int index) const {
    const QListWidgetItem* item = index >= 0 ? ui->fileList->item(index) : nullptr;
    if (item == nullptr) throw ListIndexError(index);
    return item->data(kNameRole).toByteArray().toStdString();
}

int MainWindow::SelectedIndex() const {
    return ui->fileList->currentRow();
}

void MainWindow::SelectItem(int index) {
    if (index < 0 || index >= ui->fileList->count()) {
        ui->fileList->setCurrentRow(-1);
        ui->fileList->clearSelection();
        return;
    }
    ui->fileList->setCurrentRow(index);
}

std::string MainWindow::ItemPath(int index) const {
    return JoinPath(GetCurrentFolder(), ListItem(index));
}

void MainWindow::GiveListFocus() {
    if (!ui->fileList->isEnabled() || ui->fileList->isHidden()) throw FocusError();
    ui->fileList->setFocus();
}

void MainWindow::FillListing() {
    ui->fileList->clear();
    std::string folder;
    try {
        folder = GetCurrentFolder();
    } catch (const IoError&) {
        return;  // a folder deleted under the browser lists nothing
    }
    auto append = [this](const std::string& name) {
        auto* item = new QListWidgetItem(DisplayName(name));
        item->setData(kNameRole, QByteArray(name.data(), static_cast<qsizetype>(name.size())));
        ui->fileList->addItem(item);
    };
    // One enumeration serves both passes: each pass's mask is applied to the attributes here,
    // so the folder is read and every entry looked at once instead of twice.
    const std::vector<FolderEntry> entries =
        EnumerateFolder(folder, attr::kFolderPassMask | attr::kFilePassMask);
    for (const FolderEntry& entry : entries)
        if (ReturnedFor(entry, attr::kFolderPassMask) && (entry.attributes & attr::kDirectory) &&
            entry.name != ".")
            append(entry.name);
    const ListingFilters filters{ui->binGenFilter->isChecked(), ui->smdFilter->isChecked()};
    for (const FolderEntry& entry : entries)
        if (ReturnedFor(entry, attr::kFilePassMask) && PassesFilters(entry.name, filters))
            append(entry.name);
}

void MainWindow::DisableForEmptyListing() {
    SelectItem(-1);
    // With m_currentFile gone a repair would have no file to write to.
    EnableItemButtons({.del = false, .gemsFix = false, .checksum = false, .smdToBin = false});
    m_currentFile.clear();
    // A folder deleted under the browser lists nothing, and the parent button still leads out.
    ui->parentFolderButton->setEnabled(CurrentFolderIsGone());
    ui->rootFolderButton->setEnabled(false);
}

void MainWindow::RefreshListing() {
    FillListing();
    if (ui->fileList->count() == 0) {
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
    ui->parentFolderButton->setEnabled(hasParent);
    ui->rootFolderButton->setEnabled(hasParent);
}

void MainWindow::DrawFileListItem(QPainter* painter, int index, const QRect& rect,
                                  QStyle::State state) {
    // Nothing may land outside the item: at a fractional scale a line on its edge spreads into
    // the neighbour, which is not repainted when the focus moves, and stays there.
    const std::string name = ListItem(index);
    painter->save();
    painter->setClipRect(rect);
    painter->fillRect(rect, ItemBackground(index));
    painter->setPen(ItemTextColour(name, AttributesOfItem(name)));
    painter->setFont(ui->fileList->font());
    const QString text = ui->fileList->item(index)->text();
    painter->drawText(rect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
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
            const std::string previous = GetCurrentFolder();
            SetCurrentFolder(JoinPath(previous, ".."));
            folderLeft = LastComponent(previous);
        }
    } else {
        const std::string path = ItemPath(selected);
        if (!(GetAttributes(path) & attr::kDirectory)) return;
        SetCurrentFolder(path);
    }
    SetPathLabel();
    RefreshListing();
    if (ui->fileList->count() == 0) return;
    if (name == "..") {
        int found = -1;
        for (int i = 0; i < ui->fileList->count() && found < 0; ++i)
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
    const bool listsParent = ui->fileList->count() > 0 && ListItem(0) == "..";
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
