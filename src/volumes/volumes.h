#pragma once

#include <functional>
#include <string>
#include <vector>

namespace tarvelo {

// A mounted volume as the drive box shows it.
struct VolumeInfo {
    std::string mountPoint;  // bytes, as the file system names it
    std::string label;       // empty when the volume has none
    std::string typeText;    // "Fixed", "Removable", "Remote", "CDROM" or "RAM"
};

// Where the drive box gets its volumes from; tests give a fixed list.
using VolumeSource = std::function<std::vector<VolumeInfo>()>;

// The volumes of this machine that a desktop file manager would show, by mount point.
std::vector<VolumeInfo> MountedVolumes();

// One line of the system's mount table.
struct MountRecord {
    std::string mountPoint;
    std::string fileSystemType;
    std::string device;
    std::string label;
};

// The drive box's choice from the mount table: the root, the home volume, what is mounted under
// /media, /run/media and /mnt, and network volumes outside the system's own places; never a
// pseudo file system. A mount point mounted over keeps only its last mount. By mount point.
std::vector<VolumeInfo> ListedVolumes(const std::vector<MountRecord>& mounts,
                                      const std::string& homeMountPoint,
                                      const std::function<bool(const std::string&)>& isRemovable);

// "CDROM", "Remote", "RAM", "Removable" or "Fixed".
std::string VolumeTypeText(const std::string& fileSystemType, bool removableDevice);

// The kernel marks the block device (or the disk it is a partition of) removable, or it hangs
// off a USB bus. `sysRoot` is where sysfs is mounted.
bool IsRemovableBlockDevice(const std::string& device, const std::string& sysRoot = "/sys");

// The index of the volume whose mount point holds `path` most deeply; -1 when none does.
int HoldingVolume(const std::string& path, const std::vector<VolumeInfo>& volumes);

// The mount point of the volume that holds `path`: the deepest of the listed volumes and the
// system's mounts that holds it, "/" when nothing does.
std::string VolumeRootOf(const std::string& path, const std::vector<VolumeInfo>& listed);

}  // namespace tarvelo
