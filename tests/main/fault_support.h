#pragma once

// What the robustness tests share: a snapshot of what a folder holds, an environment variable
// set for a while, and the disk faults of disk_faults.h.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "disk_faults.h"

namespace tarvelo::test {

inline constexpr std::uint64_t kMiB = 1024 * 1024;
// Files above this size are told apart by their size and their first and last MiB.
inline constexpr std::uint64_t kWholeFileLimit = 16 * kMiB;

inline std::uint64_t Fnv1a(std::uint64_t hash, const unsigned char* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) hash = (hash ^ bytes[i]) * 0x100000001B3ull;
    return hash;
}

// Opened only after lstat said "regular file": a FIFO must never be opened by a test itself.
inline std::uint64_t DigestOf(const std::string& path, std::uint64_t size) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return 0;
    std::uint64_t hash = 0xCBF29CE484222325ull;
    std::vector<unsigned char> buffer(kMiB);
    auto hashRange = [&](std::uint64_t from, std::uint64_t count) {
        while (count > 0) {
            const ssize_t got = ::pread(fd, buffer.data(), std::min<std::uint64_t>(count, kMiB),
                                        static_cast<off_t>(from));
            if (got <= 0) return;
            hash = Fnv1a(hash, buffer.data(), static_cast<std::size_t>(got));
            from += static_cast<std::uint64_t>(got);
            count -= static_cast<std::uint64_t>(got);
        }
    };
    if (size <= kWholeFileLimit) {
        hashRange(0, size);
    } else {
        hashRange(0, kMiB);
        hashRange(size - kMiB, kMiB);
    }
    ::close(fd);
    return hash;
}

struct EntryState {
    std::string kind;  // "file", "folder", "fifo", "device 1:5", "link to <target>"
    std::uint64_t size = 0;
    std::uint64_t digest = 0;
    bool operator==(const EntryState&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const EntryState& state) {
    return out << state.kind << " of " << state.size << " bytes, digest " << std::hex
               << state.digest << std::dec;
}

// What lstat finds at the path; nothing when there is no entry.
inline std::optional<EntryState> StateOf(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
    if (S_ISREG(st.st_mode)) {
        const auto size = static_cast<std::uint64_t>(st.st_size);
        return EntryState{"file", size, DigestOf(path, size)};
    }
    if (S_ISDIR(st.st_mode)) return EntryState{"folder"};
    if (S_ISFIFO(st.st_mode)) return EntryState{"fifo"};
    if (S_ISLNK(st.st_mode)) {
        char target[4096];
        const ssize_t n = ::readlink(path.c_str(), target, sizeof target);
        return EntryState{"link to " +
                          std::string(target, n > 0 ? static_cast<std::size_t>(n) : 0)};
    }
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
        return EntryState{"device " + std::to_string(major(st.st_rdev)) + ":" +
                          std::to_string(minor(st.st_rdev))};
    return EntryState{"other"};
}

// Every entry below the folder by its path relative to it, hidden ones and leftovers included.
using Snapshot = std::map<std::string, EntryState>;

inline Snapshot TakeSnapshot(const std::string& folder) {
    Snapshot snapshot;
    namespace fs = std::filesystem;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const std::string path = it->path().native();
        if (std::optional<EntryState> state = StateOf(path))
            snapshot[path.substr(folder.size() + 1)] = *state;
    }
    return snapshot;
}

}  // namespace tarvelo::test
