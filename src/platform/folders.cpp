#include "platform/folders.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "platform/byte_file.h"
#include "platform/errors.h"
#include "platform/paths.h"

namespace tarvelo {

std::string GetCurrentFolder() {
    std::unique_ptr<char, decltype(&std::free)> cwd(::getcwd(nullptr, 0), &std::free);
    if (!cwd) ThrowLastIoError();
    return cwd.get();
}

void SetCurrentFolder(const std::string& path) {
    if (path.empty()) throw IoError(io_code::kFileNotFound);
    if (::chdir(path.c_str()) != 0) ThrowLastIoError();
}

static std::uint32_t AttributesFromStat(const struct stat& st, const std::string& name) {
    std::uint32_t a = 0;
    if (S_ISDIR(st.st_mode))
        a |= attr::kDirectory;
    else
        a |= attr::kArchive;
    if (IsReadOnlyMode(st.st_mode)) a |= attr::kReadOnly;
    if (!name.empty() && name[0] == '.' && name != "..") a |= attr::kHidden;
    return a;
}

std::uint32_t GetAttributes(const std::string& path) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return attr::kFailure;
    return AttributesFromStat(st, LastComponent(path));
}

bool IsExistingFile(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool IsSameFile(const std::string& a, const std::string& b) {
    struct stat first {};
    struct stat second {};
    if (::stat(a.c_str(), &first) != 0 || ::stat(b.c_str(), &second) != 0) return false;
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

std::vector<FolderEntry> EnumerateFolder(const std::string& folder, std::uint32_t mask) {
    std::vector<FolderEntry> folders, files;
    struct CloseDir {
        void operator()(DIR* d) const { ::closedir(d); }
    };
    std::unique_ptr<DIR, CloseDir> dir(::opendir(folder.c_str()));
    if (!dir) return {};
    const std::uint32_t optional = attr::kHidden | attr::kSystem | attr::kVolumeLabel | attr::kDirectory;
    while (dirent* d = ::readdir(dir.get())) {
        std::string name = d->d_name;
        if (name == "." || name == "..") continue;
        struct stat st {};
        std::string path = JoinPath(folder, name);
        // A dangling link still is an entry of the folder: it counts as a file.
        if (::stat(path.c_str(), &st) != 0 && ::lstat(path.c_str(), &st) != 0) continue;
        FolderEntry entry{name, AttributesFromStat(st, name)};
        if ((entry.attributes & optional & ~mask) != 0) continue;
        (entry.attributes & attr::kDirectory ? folders : files).push_back(std::move(entry));
    }
    auto byUpperName = [](const FolderEntry& a, const FolderEntry& b) {
        std::string ua = UpperAscii(a.name), ub = UpperAscii(b.name);
        return ua != ub ? ua < ub : a.name < b.name;
    };
    std::sort(folders.begin(), folders.end(), byUpperName);
    std::sort(files.begin(), files.end(), byUpperName);
    std::vector<FolderEntry> result;
    result.reserve(folders.size() + files.size() + 1);
    if ((mask & attr::kDirectory) && folder != "/") {
        struct stat st {};
        if (::stat(JoinPath(folder, "..").c_str(), &st) == 0)
            result.push_back({"..", AttributesFromStat(st, "..")});
    }
    for (auto& f : folders) result.push_back(std::move(f));
    for (auto& f : files) result.push_back(std::move(f));
    return result;
}

}  // namespace tarvelo
