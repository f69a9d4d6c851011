// Drives, the root folder and deletion.

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QFile>
#include <QStyledItemDelegate>
#include <algorithm>

#include "main/display_text.h"
#include "main/main_window.h"
#include "platform/errors.h"
#include "platform/folders.h"
#include "ui_main_window.h"
#include "volumes/trash.h"
#include "volumes/volumes.h"

using namespace tarvelo;

namespace {

// Room for the scroll bar and the frame, so that no entry of the open list is cut off.
constexpr int kPopupMargin = 24;
constexpr int kDriveItemHeight = 16;

}  // namespace

void MainWindow::WireDrives() {
    // activated, not currentIndexChanged: the box's own selection at start must not change folder.
    Wire(ui->driveBox, &QComboBox::activated, &MainWindow::OnDriveChosen);
    // A plain item delegate keeps the open list's rows at the height each asks for, and draws
    // them in the colours of the style sheet.
    ui->driveBox->setItemDelegate(new QStyledItemDelegate(ui->driveBox));
    Wire(ui->rootFolderButton, &QToolButton::clicked, &MainWindow::OnRootFolderClicked);
    Wire(ui->deleteButton, &QToolButton::clicked, &MainWindow::OnDeleteClicked);
}

std::string MainWindow::GetVolumeLabel(const std::string& mountPoint) const {
    for (const VolumeInfo& volume : m_volumes)
        if (volume.mountPoint == mountPoint) return volume.label;
    return {};
}

void MainWindow::FillDriveBox() {
    std::vector<VolumeInfo> volumes =
        m_environment.volumes ? m_environment.volumes() : MountedVolumes();
    std::stable_sort(volumes.begin(), volumes.end(), [](const VolumeInfo& a, const VolumeInfo& b) {
        return a.mountPoint < b.mountPoint;
    });
    m_volumes = std::move(volumes);
    ui->driveBox->clear();
    for (const VolumeInfo& volume : m_volumes) {
        const std::string label = GetVolumeLabel(volume.mountPoint);
        ui->driveBox->addItem(DisplayName(volume.mountPoint) + QStringLiteral(" [") +
                              DisplayName(label.empty() ? volume.typeText : label) +
                              QStringLiteral("]"));
        ui->driveBox->setItemData(ui->driveBox->count() - 1, QSize(0, kDriveItemHeight),
                                  Qt::SizeHintRole);
    }
    ui->driveBox->view()->setMinimumWidth(ui->driveBox->view()->sizeHintForColumn(0) +
                                          kPopupMargin);
    const std::string programFolder =
        QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString();
    ui->driveBox->setCurrentIndex(HoldingVolume(programFolder, m_volumes));
}

void MainWindow::OnDriveChosen() {
    GiveListFocus();
    const int chosen = ui->driveBox->currentIndex();
    if (chosen < 0 || chosen >= static_cast<int>(m_volumes.size())) return;
    try {
        ChangeFolder(m_volumes[static_cast<std::size_t>(chosen)].mountPoint);
    } catch (const IoError&) {
        // A drive that cannot be entered (no medium, gone) leaves the folder as it was.
    }
    SetPathLabel();
    RefreshListing();
    DescribeSelectedItem();
}

void MainWindow::OnRootFolderClicked() {
    ChangeFolder(VolumeRootOf(BrowserFolder(), m_volumes));
    SetPathLabel();
    RefreshListing();
}

void MainWindow::OnDeleteClicked() {
    const int selected = SelectedIndex();
    if (selected < 0) return;
    const std::string name = ListItem(selected);
    const std::string path = ItemPath(selected);
    const TrashResult trashed = MoveFileToTrash(path);
    if (trashed == TrashResult::kReadOnly)
        throw OperationError(
            (DisplayName(name) + QStringLiteral(" is read-only: it was not deleted."))
                .toStdString(),
            path);
    // What cannot go to the trash is deleted for good only when the user says so.
    if (trashed == TrashResult::kNoTrash &&
        m_questionBox->Ask(QStringLiteral("%1 cannot go to the trash. Delete it for good?")
                               .arg(DisplayName(name)))) {
        try {
            DeleteForGood(path);
        } catch (const IoError& error) {
            throw OperationError(
                (DisplayName(name) + QStringLiteral(" could not be deleted: ")).toStdString() +
                    error.what(),
                path);
        }
    }
    RefreshListingKeepingSelection();
}
