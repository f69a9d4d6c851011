#pragma once

#include <string>

namespace tarvelo {

enum class RenameOutcome {
    kRenamed,
    kTaken,  // a file of the new name exists; nothing changed
};

// Gives a file a new name without ever replacing another file, even one that appears at that
// name while the rename runs: renameat2 with RENAME_NOREPLACE, or where the file system lacks
// it a hard link under the new name and then the removal of the old one. Where the names
// differ only in case on a file system that ignores case, the file is renamed in place. Throws
// IoError for any other failure, the old name then still in place.
RenameOutcome RenameWithoutReplacing(const std::string& from, const std::string& to);

}  // namespace tarvelo
