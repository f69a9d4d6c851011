#pragma once

// Disk faults for the tests: a real small file system (a tmpfs) where the machine lets a test
// mount one, and elsewhere the test build's own definitions of the file layer's system calls
// (disk_faults.cpp, linked in place of the program's).

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>

namespace tarvelo::test {

// Writes of the file layer fail as on a full disk once this many more bytes are written (a
// write that crosses the limit is cut short there). Negative: never.
void FailWritesAfter(std::int64_t bytes);
// The file systems behave as if they had no unnamed temporary files (O_TMPFILE).
void RefuseUnnamedFiles(bool refuse);
// Syncs return at once without syncing (for a benchmark of their cost).
void SkipSyncs(bool skip);
// Reads of the file layer that start at or beyond `offset` of a file, and before `until`, wait
// until released (a slow disk the test controls). Negative: none waits.
void HoldReadsFrom(std::int64_t offset, std::int64_t until = INT64_MAX);
// Lets the waiting reads and every later one through.
void ReleaseHeldReads();
// How many reads wait now.
int HeldReads();

// Switches every fault off again at the end of a scope.
struct ScopedFaultReset final {
    ScopedFaultReset() = default;
    ScopedFaultReset(const ScopedFaultReset&) = delete;
    ScopedFaultReset& operator=(const ScopedFaultReset&) = delete;
    ~ScopedFaultReset() {
        FailWritesAfter(-1);
        RefuseUnnamedFiles(false);
        SkipSyncs(false);
        ReleaseHeldReads();
    }
};

// A tmpfs mounted on a new folder for the life of the object, where the machine lets the test
// mount one (root, in a namespace that allows mounts). Unmounted lazily, so a process still
// inside it does not keep it.
class ScopedTmpfs final {
  public:
    ScopedTmpfs(const std::string& path, const std::string& options) : m_path(path) {
        ::mkdir(path.c_str(), 0755);
        m_mounted = ::mount("tmpfs", path.c_str(), "tmpfs", 0, options.c_str()) == 0;
        if (!m_mounted) m_failure = errno;
    }
    ~ScopedTmpfs() {
        if (m_mounted) ::umount2(m_path.c_str(), MNT_DETACH);
    }
    ScopedTmpfs(const ScopedTmpfs&) = delete;
    ScopedTmpfs& operator=(const ScopedTmpfs&) = delete;

    bool mounted() const { return m_mounted; }
    int failure() const { return m_failure; }
    // Remounts it read-only; false when that is refused.
    bool MakeReadOnly() {
        if (!m_mounted) return false;
        if (::mount("tmpfs", m_path.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0)
            return true;
        m_failure = errno;
        return false;
    }

  private:
    std::string m_path;
    bool m_mounted = false;
    int m_failure = 0;
};

// A folder on a disk that can be made to run full: `folder()` lies on a tmpfs of `capacity`
// bytes mounted at `mountPoint` where the machine allows it, else in a plain folder there, whose
// writes the test build's seam fails. The filler that takes up the room lies beside the folder.
class FullDisk final {
  public:
    explicit FullDisk(const std::string& mountPoint, std::uint64_t capacity = 32u << 20)
        : m_tmpfs(mountPoint, "size=" + std::to_string(capacity) + ",mode=0755"),
          m_folder(mountPoint + "/files"),
          m_filler(mountPoint + "/filler") {
        ::mkdir(m_folder.c_str(), 0755);
    }
    ~FullDisk() { Refill(); }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    const std::string& folder() const { return m_folder; }
    std::string operator/(const std::string& name) const { return m_folder + "/" + name; }
    bool real() const { return m_tmpfs.mounted(); }
    const char* kind() const { return real() ? "tmpfs" : "write seam"; }

    // From now on about `bytes` more bytes fit (on the tmpfs: rounded down to whole pages).
    void RunOutAfter(std::uint64_t bytes) {
        Refill();
        if (!real()) {
            FailWritesAfter(static_cast<std::int64_t>(bytes));
            return;
        }
        struct statvfs vfs {};
        if (::statvfs(m_folder.c_str(), &vfs) != 0) return;
        const std::uint64_t page = vfs.f_frsize;
        const std::uint64_t free = std::uint64_t{vfs.f_bavail} * page;
        const std::uint64_t room = bytes / page * page;
        if (room >= free) return;
        const int fd = ::open(m_filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) return;
        (void)::posix_fallocate(fd, 0, static_cast<off_t>(free - room));
        ::close(fd);
    }
    // The room is back.
    void Refill() {
        FailWritesAfter(-1);
        ::unlink(m_filler.c_str());
    }

  private:
    ScopedTmpfs m_tmpfs;
    std::string m_folder;
    std::string m_filler;
};

}  // namespace tarvelo::test
