#include "volumes/volumes.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <utility>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStorageInfo>

#include "platform/folders.h"
#include "platform/paths.h"

namespace tarvelo {

namespace {

std::string Bytes(const QByteArray& bytes) {
    return std::string(bytes.constData(), bytes.size());
}

std::string EncodedPath(const QString& path) {
    return Bytes(QFile::encodeName(path));
}

bool StartsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

std::string WithoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

bool IsPseudoFileSystem(const std::string& type) {
    static const char* const kPseudo[] = {
        "autofs",    "binfmt_misc",     "bpf",        "cgroup",      "cgroup2",  "configfs",
        "debugfs",   "devfs",           "devpts",     "devtmpfs",    "efivarfs", "fusectl",
        "hugetlbfs", "mqueue",          "nfsd",       "nsfs",        "proc",     "pstore",
        "rootfs",    "rpc_pipefs",      "securityfs", "selinuxfs",   "sysfs",    "tracefs",
        "usbfs",     "fuse.gvfsd-fuse", "fuse.lxcfs", "fuse.portal",
    };
    for (const char* pseudo : kPseudo)
        if (type == pseudo) return true;
    return false;
}

bool IsRemoteFileSystem(const std::string& type) {
    if (StartsWith(type, "nfs") || StartsWith(type, "smb")) return type != "nfsd";
    static const char* const kRemote[] = {
        "afs",         "ceph",      "cifs",           "coda",        "davfs",
        "fuse.davfs2", "glusterfs", "fuse.glusterfs", "fuse.rclone", "fuse.s3fs",
        "fuse.sshfs",  "ncp",       "ncpfs",          "sshfs",
    };
    for (const char* remote : kRemote)
        if (type == remote) return true;
    return false;
}

bool IsListedMount(const std::string& mountPoint, const std::string& type,
                   const std::string& homeMountPoint) {
    if (mountPoint == "/") return true;
    if (IsPseudoFileSystem(type)) return false;
    if (!homeMountPoint.empty() && mountPoint == WithoutTrailingSlashes(homeMountPoint))
        return true;
    for (const char* place : {"/media", "/run/media", "/mnt"})
        if (PathHolds(place, mountPoint)) return true;
    if (!IsRemoteFileSystem(type)) return false;
    for (const char* system :
         {"/run", "/dev", "/sys", "/proc", "/boot", "/snap", "/var/lib", "/var/run"})
        if (PathHolds(system, mountPoint)) return false;
    return true;
}

// The first character of a sysfs attribute file is '1'.
bool ReadsOne(const std::string& path) {
    std::ifstream in(path);
    char c = 0;
    return in.get(c) && c == '1';
}

std::string RealPath(const std::string& path) {
    struct Free {
        void operator()(char* p) const { std::free(p); }
    };
    std::unique_ptr<char, Free> real(::realpath(path.c_str(), nullptr));
    return real ? std::string(real.get()) : std::string();
}

}  // namespace

std::string VolumeTypeText(const std::string& fileSystemType, bool removableDevice) {
    if (fileSystemType == "iso9660" || fileSystemType == "udf") return "CDROM";
    if (IsRemoteFileSystem(fileSystemType)) return "Remote";
    if (fileSystemType == "tmpfs" || fileSystemType == "ramfs") return "RAM";
    return removableDevice ? "Removable" : "Fixed";
}

std::vector<VolumeInfo> ListedVolumes(const std::vector<MountRecord>& mounts,
                                      const std::string& homeMountPoint,
                                      const std::function<bool(const std::string&)>& isRemovable) {
    // A later mount on the same point hides the earlier one.
    std::map<std::string, const MountRecord*> visible;
    for (const MountRecord& mount : mounts)
        visible[WithoutTrailingSlashes(mount.mountPoint)] = &mount;
    std::vector<VolumeInfo> listed;
    for (const auto& [mountPoint, mount] : visible) {
        if (mountPoint.empty() || !IsListedMount(mountPoint, mount->fileSystemType, homeMountPoint))
            continue;
        const bool removable = isRemovable && isRemovable(mount->device);
        listed.push_back(
            {mountPoint, mount->label, VolumeTypeText(mount->fileSystemType, removable)});
    }
    return listed;
}

bool IsRemovableBlockDevice(const std::string& device, const std::string& sysRoot) {
    if (!StartsWith(device, "/dev/")) return false;
    // /dev/disk/by-label/... and /dev/mapper/... are links to the kernel's own name.
    const std::string real = RealPath(device);
    const std::string name = LastComponent(real.empty() ? device : real);
    if (name.empty()) return false;
    const std::string node = RealPath(JoinPath(sysRoot, "class/block/" + name));
    if (node.empty()) return false;
    const std::string root = RealPath(sysRoot);
    const std::string below = StartsWith(node, root) ? node.substr(root.size()) : node;
    if (below.find("/usb") != std::string::npos) return true;
    if (ReadsOne(JoinPath(node, "removable"))) return true;
    struct stat st {};
    if (::stat(JoinPath(node, "partition").c_str(), &st) != 0) return false;
    return ReadsOne(JoinPath(node, "../removable"));
}

int HoldingVolume(const std::string& path, const std::vector<VolumeInfo>& volumes) {
    int best = -1;
    std::size_t bestLength = 0;
    for (std::size_t i = 0; i < volumes.size(); ++i) {
        const std::string mountPoint = WithoutTrailingSlashes(volumes[i].mountPoint);
        if (!PathHolds(mountPoint, path)) continue;
        if (best < 0 || mountPoint.size() > bestLength) {
            best = static_cast<int>(i);
            bestLength = mountPoint.size();
        }
    }
    return best;
}

std::string VolumeRootOf(const std::string& path, const std::vector<VolumeInfo>& listed) {
    std::vector<VolumeInfo> candidates = listed;
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes())
        if (volume.isValid()) candidates.push_back({EncodedPath(volume.rootPath()), {}, {}});
    const int holder = HoldingVolume(path, candidates);
    return holder >= 0 ? WithoutTrailingSlashes(candidates[holder].mountPoint) : std::string("/");
}

std::vector<VolumeInfo> MountedVolumes() {
    std::vector<MountRecord> mounts;
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        if (!volume.isValid()) continue;
        mounts.push_back({EncodedPath(volume.rootPath()), Bytes(volume.fileSystemType()),
                          Bytes(volume.device()), Bytes(volume.name().toUtf8())});
    }
    const QStorageInfo home(QDir::homePath());
    const std::string homeMountPoint =
        home.isValid() ? EncodedPath(home.rootPath()) : std::string();
    return ListedVolumes(mounts, homeMountPoint,
                         [](const std::string& device) { return IsRemovableBlockDevice(device); });
}

}  // namespace tarvelo
