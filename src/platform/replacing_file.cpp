#include "platform/replacing_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <random>
#include <set>
#include <utility>

#include "platform/errors.h"
#include "platform/folder_reader.h"
#include "platform/system_calls.h"

namespace tarvelo {

namespace {

constexpr char kTempPrefix[] = ".tarvelo-";
constexpr int kTempRandomChars = 6;
constexpr int kTempAttempts = 100;

struct FolderAndName {
    std::string folder;
    std::string name;
};

// "a/b" gives "a" and "b", "b" gives "." and "b", "/b" gives "/" and "b".
FolderAndName Split(const std::string& path) {
    const std::string::size_type slash = path.rfind('/');
    if (slash == std::string::npos) return {".", path};
    return {slash == 0 ? std::string("/") : path.substr(0, slash), path.substr(slash + 1)};
}

// A name that is a folder by itself ("dir/", "..") never names a file.
void CheckFileName(const std::string& name, const std::string& path) {
    if (name.empty() || name == "." || name == "..") throw IoError(io_code::kAccessDenied, path);
}

// The folder for the *at calls. Read access lets it be synced; without it (a folder of mode
// 0300) the folder is still usable, only not synced. A failure is the file's, at `path`.
UniqueFd OpenFolder(const std::string& folder, const std::string& path) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 && errno == EACCES) fd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) ThrowLastIoError(path);
    return UniqueFd(fd);
}

std::string RandomTempName() {
    static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937 random{std::random_device{}()};
    std::uniform_int_distribution<int> pick(0, static_cast<int>(sizeof kAlphabet) - 2);
    std::string name = kTempPrefix;
    for (int i = 0; i < kTempRandomChars; ++i) name += kAlphabet[pick(random)];
    return name;
}

// Naming an unnamed file takes /proc, or else a privilege (AT_EMPTY_PATH); without either the
// named way serves from the start, rather than failing at the end.
bool CanNameUnnamedFiles() {
    return ::access("/proc/self/fd", X_OK) == 0 || ::geteuid() == 0;
}

bool FileSystemHasNoUnnamedFiles(int err) {
    return err == EOPNOTSUPP || err == EISDIR || err == EINVAL || err == ENOSYS;
}

// Links the open unnamed file under `name` in the folder; errno on failure. /proc needs no
// privilege; AT_EMPTY_PATH is the way without /proc.
int LinkOpenFile(int fd, int folderFd, const std::string& name) {
    char self[32];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    if (::linkat(AT_FDCWD, self, folderFd, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
    const int err = errno;
    if (err != ENOENT) return err;
    if (::linkat(fd, "", folderFd, name.c_str(), AT_EMPTY_PATH) == 0) return 0;
    return errno;
}

// Renames without replacing; errno on failure. File systems that know no RENAME_NOREPLACE
// get a link and an unlink, which cannot replace either.
int RenameNoReplace(int fromFolder, const std::string& from, int toFolder, const std::string& to) {
    if (::renameat2(fromFolder, from.c_str(), toFolder, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    if (::linkat(fromFolder, from.c_str(), toFolder, to.c_str(), 0) != 0) return errno;
    if (::unlinkat(fromFolder, from.c_str(), 0) != 0) {
        // Two names for one file is no rename: take the new one back.
        const int err = errno;
        ::unlinkat(toFolder, to.c_str(), 0);
        return err;
    }
    return 0;
}

// The temporary names this writer makes: the prefix and kTempRandomChars of the alphabet.
bool IsTempName(const char* name) {
    const std::size_t prefix = sizeof kTempPrefix - 1;
    if (std::strncmp(name, kTempPrefix, prefix) != 0) return false;
    if (std::strlen(name) != prefix + kTempRandomChars) return false;
    for (const char* c = name + prefix; *c != '\0'; ++c)
        if (!((*c >= 'a' && *c <= 'z') || (*c >= '0' && *c <= '9'))) return false;
    return true;
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The name in the folder still stands for the open file.
bool NameIsFile(int folderFd, const char* name, int fd) {
    struct stat named {
    }, open{};
    return ::fstatat(folderFd, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(fd, &open) == 0 &&
           SameFile(named, open);
}

// A writer holds a lock on its temporary file from before the file has a name until it is
// renamed; a temporary file of this user that no one holds is a killed writer's, and goes.
void RemoveLeftover(int folderFd, const char* name) {
    const UniqueFd file(::openat(folderFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file) return;
    const int fd = file.get();
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0 && NameIsFile(folderFd, name, fd))
        ::unlinkat(folderFd, name, 0);
}

// Once per folder and process, so a run of many writes into one folder reads it once.
void RemoveLeftovers(int folderFd) {
    struct stat folder {};
    if (::fstat(folderFd, &folder) != 0) return;
    static std::mutex mutex;
    static std::set<std::pair<dev_t, ino_t>> cleaned;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (!cleaned.insert({folder.st_dev, folder.st_ino}).second) return;
    }
    // A folder open without read access (O_PATH) cannot be listed: nothing is removed then.
    FolderReader reader(UniqueFd(::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)));
    std::vector<std::string> leftovers;
    while (const dirent* entry = reader.Next())
        if (IsTempName(entry->d_name)) leftovers.emplace_back(entry->d_name);
    for (const std::string& name : leftovers) RemoveLeftover(folderFd, name.c_str());
}

}  // namespace

ReplacingFile::ReplacingFile(const std::string& target) : m_target(target) {
    FolderAndName parts = Split(target);
    m_name = std::move(parts.name);
    CheckFileName(m_name, target);
    m_folder = OpenFolder(parts.folder, target);
    try {
        struct stat old {};
        bool replacesFile = false;
        if (::fstatat(m_folder.get(), m_name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0) {
            if (S_ISREG(old.st_mode)) {
                if (IsReadOnlyMode(old.st_mode)) throw IoError(io_code::kAccessDenied, m_target);
                replacesFile = true;
            } else if (!S_ISLNK(old.st_mode)) {
                throw IoError(io_code::kAccessDenied, m_target);
            }
        } else if (errno != ENOENT) {
            ThrowLastIoError(m_target);
        }
        m_newFile = !replacesFile && !S_ISLNK(old.st_mode);
        RemoveLeftovers(m_folder.get());
        const unsigned keptBits = old.st_mode & 0777;
        CreateTemp(replacesFile ? keptBits : 0666);
        if (replacesFile) {
            const int fd = m_file.m_fd.get();
            // Root can give the file back to its owner; others can at most keep the group.
            if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
                [[maybe_unused]] const bool kept =
                    ::fchown(fd, old.st_uid, old.st_gid) == 0 ||
                    ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) == 0;
            }
            // After the chown, which may clear bits; the umask must not narrow them either.
            if (::fchmod(fd, keptBits) != 0) ThrowLastIoError(m_target);
        }
    } catch (...) {
        if (!m_tempName.empty()) ::unlinkat(m_folder.get(), m_tempName.c_str(), 0);
        throw;
    }
}

// The descriptor that created the file is kept: opening it again would fail when its mode
// has no write bit.
void ReplacingFile::CreateTemp(unsigned mode) {
    static const bool canName = CanNameUnnamedFiles();
    int fd = -1;
    if (canName) {
        fd = os::OpenUnnamedFile(m_folder.get(), O_RDWR | O_CLOEXEC, mode);
        if (fd >= 0) {
            m_file = ByteFile(UniqueFd(fd), m_target);
            // Held before the file has a name, so a cleaner never takes it for a leftover.
            ::flock(fd, LOCK_EX);
            return;
        }
        if (!FileSystemHasNoUnnamedFiles(errno)) ThrowLastIoError(m_target);
    }
    for (int attempt = 0; attempt < kTempAttempts; ++attempt) {
        std::string name = RandomTempName();
        fd = ::openat(m_folder.get(), name.c_str(),
                      O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd < 0) {
            if (errno != EEXIST) ThrowLastIoError(m_target);
            continue;
        }
        m_file = ByteFile(UniqueFd(fd), m_target);
        // A cleaner that came between the creation and the lock has removed the name: another.
        ::flock(fd, LOCK_EX);
        if (NameIsFile(m_folder.get(), name.c_str(), fd)) {
            m_tempName = std::move(name);
            return;
        }
    }
    throw IoError(io_code::kAccessDenied, m_target);
}

ReplacingFile::~ReplacingFile() {
    m_file = ByteFile();
    if (!m_done && !m_tempName.empty()) ::unlinkat(m_folder.get(), m_tempName.c_str(), 0);
}

// A rename needs a name to rename from.
void ReplacingFile::LinkUnnamed() {
    for (int attempt = 0; attempt < kTempAttempts; ++attempt) {
        std::string name = RandomTempName();
        const int err = LinkOpenFile(m_file.m_fd.get(), m_folder.get(), name);
        if (err == 0) {
            m_tempName = std::move(name);
            return;
        }
        if (err != EEXIST) throw IoError(err, m_target);
    }
    throw IoError(io_code::kAccessDenied, m_target);
}

void ReplacingFile::Commit() {
    if (os::SyncData(m_file.m_fd.get()) != 0) ThrowLastIoError(m_target);
    if (m_tempName.empty() && m_newFile) {
        // A new file needs no temporary name: it takes the target's at once.
        const int err = LinkOpenFile(m_file.m_fd.get(), m_folder.get(), m_name);
        if (err == 0) {
            m_done = true;
            m_file.Close();
            SyncFolder();
            return;
        }
        if (err != EEXIST) throw IoError(err, m_target);
        // An entry took the name meanwhile: it is replaced as any other.
    }
    if (m_tempName.empty()) LinkUnnamed();
    m_file.Close();
    if (::renameat(m_folder.get(), m_tempName.c_str(), m_folder.get(), m_name.c_str()) != 0)
        ThrowLastIoError(m_target);
    m_done = true;
    SyncFolder();
}

bool ReplacingFile::CommitIfAbsent() {
    if (os::SyncData(m_file.m_fd.get()) != 0) ThrowLastIoError(m_target);
    const int err = m_tempName.empty()
                        ? LinkOpenFile(m_file.m_fd.get(), m_folder.get(), m_name)
                        : RenameNoReplace(m_folder.get(), m_tempName, m_folder.get(), m_name);
    if (err == EEXIST) return false;
    if (err != 0) throw IoError(err, m_target);
    m_done = true;
    m_file.Close();
    SyncFolder();
    return true;
}

// As QSaveFile does; a folder that cannot be synced (opened without read access, or a file
// system that refuses) still holds the renamed file.
void ReplacingFile::SyncFolder() const {
    (void)::fsync(m_folder.get());
}

void RenameWithoutReplacing(const std::string& from, const std::string& to) {
    FolderAndName source = Split(from);
    FolderAndName target = Split(to);
    CheckFileName(source.name, from);
    CheckFileName(target.name, to);
    const UniqueFd fromFolder = OpenFolder(source.folder, from);
    const UniqueFd toFolder = OpenFolder(target.folder, to);
    const int err = RenameNoReplace(fromFolder.get(), source.name, toFolder.get(), target.name);
    if (err == 0) {
        (void)::fsync(toFolder.get());
        (void)::fsync(fromFolder.get());
    }
    // An entry that took the new name is the new name's affair; any other failure the file's.
    if (err != 0) throw IoError(err, err == EEXIST ? to : from);
}

}  // namespace tarvelo
