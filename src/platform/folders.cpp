#include "platform/folders.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/byte_file.h"
#include "platform/errors.h"
#include "platform/folder_reader.h"
#include "platform/paths.h"

namespace tarvelo {

std::string GetCurrentFolder() {
    std::unique_ptr<char, decltype(&std::free)> cwd(::getcwd(nullptr, 0), &std::free);
    if (!cwd) ThrowLastIoError();
    return cwd.get();
}

void SetCurrentFolder(const std::string& path) {
    if (path.empty()) throw IoError(ENOENT);
    if (::chdir(path.c_str()) != 0) ThrowLastIoError(path);
}

std::string RunningProgramPath() {
    std::vector<char> path(256);
    for (;;) {
        const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
        if (length <= 0) return {};
        // A result that fills the buffer may have been cut: try again with room to spare.
        if (static_cast<std::size_t>(length) < path.size())
            return std::string(path.data(), static_cast<std::size_t>(length));
        if (path.size() >= 65536) return {};
        path.resize(path.size() * 2);
    }
}

std::string CanonicalPath(const std::string& path) {
    if (path.empty()) throw IoError(ENOENT);
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                         &std::free);
    if (!resolved) ThrowLastIoError(path);
    return resolved.get();
}

std::optional<PathFacts> StatPath(const std::string& path) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return std::nullopt;
    return PathFacts{.folder = S_ISDIR(st.st_mode), .readOnly = IsReadOnlyMode(st.st_mode)};
}

bool IsExistingFile(const std::string& path) {
    const std::optional<PathFacts> facts = StatPath(path);
    return facts && !facts->folder;
}

bool EntryExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::lstat(path.c_str(), &st) == 0;
}

bool IsSameFile(const std::string& a, const std::string& b) {
    struct stat first {};
    struct stat second {};
    if (::stat(a.c_str(), &first) != 0 || ::stat(b.c_str(), &second) != 0) return false;
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

bool IsExistingFolder(const std::string& path) {
    const std::optional<PathFacts> facts = StatPath(path);
    return facts && facts->folder;
}

namespace {

// An entry with its sort key, made once: upper-casing inside the comparison would copy both
// names at every step of the sort.
struct SortableEntry {
    std::string key;
    FolderEntry entry;
};

// Appends the entries to `out` in the order of their keys, then of their names. The sort moves
// small records, not the strings: the key's first eight bytes, packed so that they compare as
// the strings do (no name holds a NUL), settle most comparisons without touching the strings.
void AppendSortedByUpperName(std::vector<SortableEntry>& entries, std::vector<FolderEntry>& out) {
    struct Order {
        std::uint64_t prefix;
        std::size_t index;
    };
    std::vector<Order> order(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::string& key = entries[i].key;
        std::uint64_t prefix = 0;
        for (std::size_t k = 0; k < 8; ++k)
            prefix = prefix << 8 | (k < key.size() ? static_cast<unsigned char>(key[k]) : 0u);
        order[i] = {prefix, i};
    }
    std::sort(order.begin(), order.end(), [&entries](const Order& a, const Order& b) {
        if (a.prefix != b.prefix) return a.prefix < b.prefix;
        const SortableEntry& x = entries[a.index];
        const SortableEntry& y = entries[b.index];
        const int byKey = x.key.compare(y.key);
        return byKey != 0 ? byKey < 0 : x.entry.name < y.entry.name;
    });
    for (const Order& o : order) out.push_back(std::move(entries[o.index].entry));
}

}  // namespace

std::vector<FolderEntry> EnumerateFolder(const std::string& folder) {
    std::vector<SortableEntry> folders, files;
    FolderReader reader(folder);
    // A folder that exists but cannot be read still has its way out.
    if (!reader.IsOpen() && !IsExistingFolder(folder)) return {};
    // Entries are looked at relative to the open folder: no path to build, none to resolve.
    const int folderFd = reader.fd();
    while (const dirent* d = reader.Next()) {
        const char* name = d->d_name;
        FolderEntry entry{name, false};
        if (d->d_type == DT_LNK || d->d_type == DT_UNKNOWN) {
            struct stat st {};
            // A dangling link still is an entry of the folder: it counts as a file.
            if (::fstatat(folderFd, name, &st, 0) != 0 &&
                ::fstatat(folderFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            entry.isFolder = S_ISDIR(st.st_mode);
        } else {
            // The folder's own record of the type: a stat per entry would cost more than
            // reading the whole folder.
            entry.isFolder = d->d_type == DT_DIR;
        }
        std::string key = UpperAscii(entry.name);
        (entry.isFolder ? folders : files).push_back({std::move(key), std::move(entry)});
    }
    std::vector<FolderEntry> result;
    result.reserve(folders.size() + files.size() + 1);
    // ".." always is a folder; a stat of it would fail in a folder that cannot be searched.
    if (folder != "/") result.push_back({"..", true});
    AppendSortedByUpperName(folders, result);
    AppendSortedByUpperName(files, result);
    return result;
}

}  // namespace tarvelo
