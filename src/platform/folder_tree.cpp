#include "platform/folder_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "platform/errors.h"
#include "platform/folder_reader.h"

namespace tarvelo {

namespace {

PathType TypeOfMode(mode_t mode) {
    if (S_ISREG(mode)) return PathType::kFile;
    if (S_ISDIR(mode)) return PathType::kFolder;
    return PathType::kOther;
}

}  // namespace

PathType TypeOfPath(const std::string& path) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return PathType::kOther;
    return TypeOfMode(st.st_mode);
}

std::vector<TreeEntry> ReadTreeEntries(const std::string& folder) {
    FolderReader reader(folder);
    if (!reader.IsOpen()) ThrowLastIoError(folder);
    const int folderFd = reader.fd();
    std::vector<TreeEntry> entries;
    for (;;) {
        const dirent* d = reader.Next();
        if (d == nullptr) {
            if (errno != 0) ThrowLastIoError(folder);
            break;
        }
        const char* name = d->d_name;
        TreeEntry entry{name, PathType::kOther, d->d_type == DT_LNK};
        if (d->d_type == DT_REG) {
            entry.type = PathType::kFile;
        } else if (d->d_type == DT_DIR) {
            entry.type = PathType::kFolder;
        } else if (d->d_type == DT_LNK || d->d_type == DT_UNKNOWN) {
            // Only what the folder's record leaves open costs a look at the entry.
            struct stat st {};
            if (d->d_type == DT_UNKNOWN && ::fstatat(folderFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0)
                entry.link = S_ISLNK(st.st_mode);
            if (::fstatat(folderFd, name, &st, 0) == 0) entry.type = TypeOfMode(st.st_mode);
        }
        entries.push_back(std::move(entry));
    }
    std::sort(entries.begin(), entries.end(),
              [](const TreeEntry& a, const TreeEntry& b) { return a.name < b.name; });
    return entries;
}

}  // namespace tarvelo
