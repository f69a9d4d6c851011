#pragma once

#include <string>

namespace tarvelo {

enum class TrashResult {
    kTrashed,   // the file manager can put it back
    kNoTrash,   // the volume has no trash the file may go to: the file stays
    kFolder,    // left alone: only files are deleted here
    kReadOnly,  // left alone: read-only marks a file its owner wants kept
};

// Moves a file into the trash of its volume. Nothing is ever deleted here: where the file cannot
// go to the trash, the caller asks before it deletes the file for good. `path` is absolute and
// named by its bytes, whatever their encoding; a path that names nothing throws its IoError.
TrashResult MoveFileToTrash(const std::string& path);

// Deletes the file at `path` for good; throws the IoError of the failure, for `path`.
void DeleteForGood(const std::string& path);

}  // namespace tarvelo
