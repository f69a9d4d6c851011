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

}  // namespace tarvelo
