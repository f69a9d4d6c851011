#pragma once

#include <functional>
#include <string>
#include <vector>

namespace tarvelo::cli {

// Says whether a file met in a folder is one the command works on (by the rule by which the
// command takes or refuses a file given by name).
using FileFilter = std::function<bool(const std::string& path)>;

// A file the command is to work on, or one that failed before it got there.
struct FoundFile {
    std::string path;
    std::string error;            // empty: the command works on the file
    bool walked = false;          // met in a folder, not named by the user
    bool link = false;            // a symbolic link met in a folder
    std::string walkFolder = {};  // the folder named by the user that the walk found it in
};

struct FileList {
    std::vector<FoundFile> files;
    bool walked = false;  // a folder was walked: the run may be long enough to show progress
};

// The operands in their order: a file (or anything else that is not a folder) as it is given;
// with `recursive`, a folder as the files in it and in its subfolders that `take` accepts.
// Within a folder the entries go in the byte order of their names, a subfolder entered where
// its name falls. Hidden folders (".name", such as a trash) and links to folders are not
// entered, so a walk never loops; hidden files and links to files are taken. A folder named
// without `recursive`, and a folder that cannot be read, become entries with their error.
FileList CollectFiles(const std::vector<std::string>& operands, bool recursive,
                      const FileFilter& take);

// Runs `process` on each file of the list in turn. An entry with an error, and a file whose
// `process` throws, is reported on standard error as "tarvelo-cli: PATH: message", handed to
// `failed` (when given) and counted; the run goes on with the next. While the files of a walk
// are worked on and standard error is a terminal, one line there shows the files done of the
// files found. Returns kExitFailure when any entry failed or `process` returned false.
int ForEachFound(
    const FileList& list, const std::function<bool(const std::string& path)>& process,
    const std::function<void(const std::string& path, const std::string& error)>& failed = {});

// The same for a command that needs to know how each file was found.
int ForEachFoundFile(
    const FileList& list, const std::function<bool(const FoundFile& file)>& process,
    const std::function<void(const std::string& path, const std::string& error)>& failed = {});

}  // namespace tarvelo::cli
