#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tarvelo {

// What stat tells of a path that can be looked at.
struct PathFacts {
    bool folder = false;
    // No write bit in the mode (the mode only: no access check for this process).
    bool readOnly = false;
    bool operator==(const PathFacts&) const = default;
};

struct FolderEntry {
    std::string name;
    // What the listing knows without a stat of the entry; links followed.
    bool isFolder = false;
};

// The process's current directory.
std::string GetCurrentFolder();
// chdir; a failure throws IoError and leaves the current folder as it was.
void SetCurrentFolder(const std::string& path);

// This program's own path, from the kernel rather than argv[0] or PATH, which the caller sets;
// empty when it cannot be read whole.
std::string RunningProgramPath();

// The absolute path with every link, "." and ".." resolved; a failure throws IoError.
std::string CanonicalPath(const std::string& path);

// The facts of a path (symlinks followed); nothing when it cannot be looked at (errno says why,
// except for an empty path).
std::optional<PathFacts> StatPath(const std::string& path);

// The path names an existing file; a folder does not count.
bool IsExistingFile(const std::string& path);

// The path names an existing folder (links followed).
bool IsExistingFolder(const std::string& path);

// Anything stands at the path: a file, a folder, a link (dangling too, not followed).
bool EntryExists(const std::string& path);

// Both paths name the same existing file (same device and inode, so symlinks and hard links
// count); false when either cannot be looked at.
bool IsSameFile(const std::string& a, const std::string& b);

// Every entry of a folder, hidden ones included: ".." first (never at "/"), then folders, then
// files, each group in the order of their ASCII upper-case names. A folder that cannot be read
// gives only "..", a missing one nothing.
std::vector<FolderEntry> EnumerateFolder(const std::string& folder);

}  // namespace tarvelo
