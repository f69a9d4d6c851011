#include "cli/file_walk.h"

#include "cli/cli_support.h"
#include "platform/errors.h"
#include "platform/folder_tree.h"
#include "platform/paths.h"

namespace tarvelo::cli {

namespace {

constexpr char kFolderWithoutRecursive[] = "a folder (give -r to take the images in it)";

class Walker final {
  public:
    Walker(FileList& list, const FileFilter& take) : m_list(list), m_take(take) {}

    void WalkFrom(const std::string& root) {
        m_root = root;
        Walk(root);
    }

    void Walk(const std::string& folder) {
        std::vector<TreeEntry> entries;
        try {
            entries = ReadTreeEntries(folder);
        } catch (...) {
            m_list.files.push_back({folder, CurrentErrorText()});
            return;
        }
        for (const TreeEntry& entry : entries) {
            const std::string path = JoinPath(folder, entry.name);
            if (entry.type == PathType::kFolder) {
                if (!entry.link && !entry.name.starts_with('.')) Walk(path);
            } else if (entry.type == PathType::kFile && m_take(path)) {
                m_list.files.push_back({path, {}, true, entry.link, m_root});
                ShowProgress("files found: " + std::to_string(m_list.files.size()));
            }
        }
    }

  private:
    FileList& m_list;
    const FileFilter& m_take;
    std::string m_root;
};

}  // namespace

FileList CollectFiles(const std::vector<std::string>& operands, bool recursive,
                      const FileFilter& take) {
    FileList list;
    Walker walker(list, take);
    for (const std::string& operand : operands) {
        if (TypeOfPath(operand) != PathType::kFolder) {
            list.files.push_back({operand, {}});
        } else if (!recursive) {
            list.files.push_back({operand, kFolderWithoutRecursive});
        } else {
            list.walked = true;
            walker.WalkFrom(operand);
        }
    }
    return list;
}

int ForEachFound(
    const FileList& list, const std::function<bool(const std::string& path)>& process,
    const std::function<void(const std::string& path, const std::string& error)>& failed) {
    return ForEachFoundFile(
        list, [&](const FoundFile& file) { return process(file.path); }, failed);
}

int ForEachFoundFile(
    const FileList& list, const std::function<bool(const FoundFile& file)>& process,
    const std::function<void(const std::string& path, const std::string& error)>& failed) {
    int status = kExitSuccess;
    const std::string found = " of " + std::to_string(list.files.size());
    std::size_t done = 0;
    for (const FoundFile& file : list.files) {
        if (list.walked) ShowProgress("files done: " + std::to_string(done) + found);
        std::string error = file.error;
        if (error.empty()) {
            try {
                if (!process(file)) status = kExitFailure;
            } catch (...) {
                error = CurrentErrorText();
            }
        }
        if (!error.empty()) {
            ReportFileError(file.path, error);
            if (failed) failed(file.path, error);
            status = kExitFailure;
        }
        ++done;
    }
    ClearProgress();
    return status;
}

}  // namespace tarvelo::cli
