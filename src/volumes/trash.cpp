#include "volumes/trash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <utility>

#include "platform/byte_file.h"
#include "platform/errors.h"
#include "platform/folders.h"
#include "platform/hex_text.h"
#include "platform/paths.h"
#include "volumes/volumes.h"

namespace tarvelo {

namespace {

bool MakeFolder(const std::string& path) {
    if (::mkdir(path.c_str(), 0700) == 0) return true;
    struct stat st {};
    return errno == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The folder and any missing parents.
bool MakeFolders(const std::string& path) {
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1))
        if (!MakeFolder(path.substr(0, slash))) return false;
    return MakeFolder(path);
}

bool OnDevice(const std::string& path, dev_t device) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && st.st_dev == device;
}

std::string HomeTrash() {
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome != nullptr && dataHome[0] == '/') return JoinPath(dataHome, "Trash");
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') return {};
    return JoinPath(home, ".local/share/Trash");
}

// The device of the path, or of its nearest existing ancestor while it is not made yet.
bool DeviceOfNearest(std::string path, dev_t& device) {
    for (;;) {
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0) {
            device = st.st_dev;
            return true;
        }
        const std::string::size_type slash = path.rfind('/');
        if (slash == std::string::npos || path == "/") return false;
        path = slash == 0 ? std::string("/") : path.substr(0, slash);
    }
}

struct TrashFolder {
    std::string folder;
    std::string topDir;  // the folder the recorded path is relative to; empty: absolute
};

// A folder of a volume's trash that is the user's own: made (mode 0700) when missing, and then
// a real folder, not a link, owned by the user, on the file's device, that nobody else may
// write into (of mode 0700 exactly when `exactMode` asks). Anybody may write into a volume's top
// folder or its shared trash, so what stands there is never trusted by its name alone.
bool OwnTrashFolder(const std::string& path, dev_t device, bool exactMode) {
    if (::mkdir(path.c_str(), 0700) == 0) {
        // The umask may have narrowed the mode.
        if (::chmod(path.c_str(), 0700) != 0) return false;
    } else if (errno != EEXIST) {
        return false;
    }
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
           st.st_dev == device && (st.st_mode & 022) == 0 &&
           (!exactMode || (st.st_mode & 07777) == 0700);
}

// The trash on the file's own device, made when missing: a rename never leaves the device. The
// home trash serves the home's device; on another volume the shared ".Trash" (a real folder
// with the sticky bit) holds the user's own, else the volume's ".Trash-UID" serves; else none.
bool FindTrash(const std::string& path, dev_t device, TrashFolder& trash) {
    const std::string home = HomeTrash();
    dev_t homeDevice = 0;
    if (!home.empty() && DeviceOfNearest(home, homeDevice) && homeDevice == device) {
        if (!MakeFolders(home) || !OnDevice(home, device)) return false;
        trash = {home, {}};
        return true;
    }
    const std::string top = VolumeRootOf(path, {});
    const std::string uid = std::to_string(::getuid());
    const std::string shared = JoinPath(top, ".Trash");
    struct stat st {};
    if (::lstat(shared.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) &&
        st.st_dev == device) {
        const std::string own = JoinPath(shared, uid);
        if (OwnTrashFolder(own, device, false)) {
            trash = {own, top};
            return true;
        }
    }
    const std::string own = JoinPath(top, ".Trash-" + uid);
    if (OwnTrashFolder(own, device, true)) {
        trash = {own, top};
        return true;
    }
    return false;
}

std::string PercentEncoded(const std::string& path) {
    std::string out;
    for (unsigned char c : path) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~' ||
                           c == '/';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%' + HexOfNumber(c, 2);
        }
    }
    return out;
}

std::string DeletionDate() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

// The trash as desktops share it: an information file, claimed exclusively, that says where the
// file came from, then the file renamed into the trash under the same name. Done here rather than
// by QFile::moveToTrash, which names files by decoded text (a name that is not UTF-8 would name
// another file) and, in Qt 6.4, moves the file into "files" below the current folder when it
// finds no trash.
bool MoveToTrash(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return false;
    TrashFolder trash;
    if (!FindTrash(path, st.st_dev, trash)) return false;
    const std::string files = JoinPath(trash.folder, "files");
    const std::string info = JoinPath(trash.folder, "info");
    if (!MakeFolder(files) || !MakeFolder(info)) return false;

    std::string recorded = path;
    if (!trash.topDir.empty() && trash.topDir != "/" && PathHolds(trash.topDir, path))
        recorded = path.substr(trash.topDir.size() + 1);
    const std::string infoText = "[Trash Info]\nPath=" + PercentEncoded(recorded) +
                                 "\nDeletionDate=" + DeletionDate() + "\n";

    const std::string base = LastComponent(path);
    constexpr int kMaxTries = 1000;
    for (int n = 1; n <= kMaxTries; ++n) {
        const std::string name = n == 1 ? base : base + "." + std::to_string(n);
        const std::string target = JoinPath(files, name);
        struct stat existing {};
        if (::lstat(target.c_str(), &existing) == 0) continue;
        const std::string infoPath = JoinPath(info, name + ".trashinfo");
        ByteFile infoFile;
        try {
            infoFile = ByteFile::CreateExclusive(infoPath, 0600);
        } catch (const IoError& error) {
            if (error.code() == EEXIST) continue;
            return false;
        }
        try {
            infoFile.Write(infoText.data(), infoText.size());
            infoFile.Close();
        } catch (const IoError&) {
            infoFile = ByteFile();
            ::unlink(infoPath.c_str());
            return false;
        }
        if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
            return true;
        const int err = errno;
        // Some file systems know no "no replace"; the target was checked free just now.
        if (err == EINVAL && ::rename(path.c_str(), target.c_str()) == 0) return true;
        ::unlink(infoPath.c_str());
        if (err != EEXIST) return false;
    }
    return false;
}

}  // namespace

TrashResult MoveFileToTrash(const std::string& path) {
    const std::optional<PathFacts> facts = StatPath(path);
    // What cannot be looked at is refused as a folder would be.
    if (!facts || facts->folder) return TrashResult::kFolder;
    if (facts->readOnly) return TrashResult::kReadOnly;
    return MoveToTrash(path) ? TrashResult::kTrashed : TrashResult::kNoTrash;
}

void DeleteForGood(const std::string& path) {
    if (::unlink(path.c_str()) != 0) ThrowLastIoError(path);
}

}  // namespace tarvelo
