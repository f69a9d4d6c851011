#pragma once

#include <string>
#include <vector>

namespace tarvelo {

// What a path is for a walk through a folder tree, a symbolic link followed.
enum class PathType { kFile, kFolder, kOther };

// One entry of a folder as a walk needs it.
struct TreeEntry {
    std::string name;
    PathType type = PathType::kOther;  // a dangling link is kOther
    bool link = false;                 // the entry itself is a symbolic link
};

// The type of `path`; kOther when it does not exist or cannot be looked at.
PathType TypeOfPath(const std::string& path);

// The entries of `folder` except "." and "..", in the byte order of their names, so that a
// walk goes the same way on every file system and in every locale. Throws IoError when the
// folder cannot be opened or read to its end.
std::vector<TreeEntry> ReadTreeEntries(const std::string& folder);

}  // namespace tarvelo
