// Drives, the root folder and deletion.

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QFile>
#include <QStyledItemDelegate>
#include <algorithm>

#include "main/display_text.h"
#include "main/tform1.h"
#include "platform/errors.h"
#include "platform/folders.h"
#include "ui_tform1.h"
#include "volumes/trash.h"
#include "volumes/volumes.h"

using namespace tarvelo;

namespace {

// Room for the scroll bar and the frame, so that no entry of the open list is cut off.
constexpr int kPopupMargin = 24;
constexpr int kDriveItemHeight = 16;

}  // namespace

void TForm1::WireDrives() {
    // activated, not currentIndexChanged: the box's own selection at start must not change folder.
    Wire(ui->DiskBox, &QComboBox::activated, &TForm1::DiskBoxChange);
    // A plain item delegate keeps the open list's rows at the height each asks for, and draws
    // them in the colours of the style sheet.
    ui->DiskBox->setItemDelegate(new QStyledItemDelegate(ui->DiskBox));
    Wire(ui->SpeedButton8, &QToolButton::clicked, &TForm1::SpeedButton8Click);
    Wire(ui->DelButton, &QToolButton::clicked, &TForm1::DelButtonClick);
}

std::string TForm1::GetVolumeLabel(const std::string& mountPoint) const {
    for (const VolumeInfo& volume : DiskVolumes)
        if (volume.mountPoint == mountPoint) return volume.label;
    return {};
}

void TForm1::FillDiskBox() {
    std::vector<VolumeInfo> volumes =
        m_environment.volumes ? m_environment.volumes() : MountedVolumes();
    std::stable_sort(volumes.begin(), volumes.end(), [](const VolumeInfo& a, const VolumeInfo& b) {
        return a.mountPoint < b.mountPoint;
    });
    DiskVolumes = std::move(volumes);
    ui->DiskBox->clear();
    for (const VolumeInfo& volume : DiskVolumes) {
        const std::string label = GetVolumeLabel(volume.mountPoint);
        ui->DiskBox->addItem(DisplayName(volume.mountPoint) + QStringLiteral(" [") +
                             DisplayName(label.empty() ? volume.typeText : label) +
                             QStringLiteral("]"));
        ui->DiskBox->setItemData(ui->DiskBox->count() - 1, QSize(0, kDriveItemHeight),
                                 Qt::SizeHintRole);
    }
    ui->DiskBox->view()->setMinimumWidth(ui->DiskBox->view()->sizeHintForColumn(0) + kPopupMargin);
    const std::string programFolder =
        QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString();
    ui->DiskBox->setCurrentIndex(HoldingVolume(programFolder, DiskVolumes));
}

void TForm1::DiskBoxChange() {
    GiveListFocus();
    const int chosen = ui->DiskBox->currentIndex();
    if (chosen < 0 || chosen >= static_cast<int>(DiskVolumes.size())) return;
    try {
        SetCurrentFolder(DiskVolumes[static_cast<std::size_t>(chosen)].mountPoint);
    } catch (const IoError&) {
        // A drive that cannot be entered (no medium, gone) leaves the folder as it was.
    }
    SetPathLabel();
    CheckBox1Click();
    ListBox1KeyUp(0);
}

void TForm1::SpeedButton8Click() {
    SetCurrentFolder(VolumeRootOf(GetCurrentFolder(), DiskVolumes));
    SetPathLabel();
    CheckBox1Click();
}

void TForm1::DelButtonClick() {
    const int selected = SelectedIndex();
    if (selected < 0) return;
    // Unasked, and unreported when the file stays: the refreshed listing shows what happened.
    TrashOrDeleteFile(ItemPath(selected));
    CheckBox1Click();
}
