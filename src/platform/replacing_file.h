#pragma once

#include <string>

#include "platform/byte_file.h"
#include "platform/unique_fd.h"

namespace tarvelo {

// The one way the program writes a new file or replaces one. The data go to an unnamed file in
// the target's folder (O_TMPFILE), or where the file system has none to a short temporary name
// of fixed length there; they are synced before they take the target's name, and the folder is
// synced after. Until then the target stays as it was: a failure, or the process killed at any
// moment, leaves the old file (or none) and nothing else in the folder. A new file takes its
// name straight from the unnamed one. The one exception is a replacement killed between the two
// system calls that name the file and rename it (and where unnamed files cannot be had, a kill
// at any moment of the write): a hidden ".tarvelo-XXXXXX" stays then. A writer holds a lock on
// its temporary file, and the first write of a process into a folder removes the temporary files
// of this user there that no writer holds.
//
// - The last component of the target is never followed: a symbolic link there is replaced by the
//   new file, and the file it named stays untouched. Folders on the way may be links.
// - A replaced file's permission bits carry over without setuid, setgid and sticky, and so do
//   its owner and group as far as the process may set them. A new file gets 0666 under the umask.
class ReplacingFile final {
  public:
    // Refused before anything is created, with io_code::kAccessDenied: a read-only file, a folder
    // or anything else that is neither a regular file nor a link at the target. A missing folder
    // gives the open's error (ENOENT, or ENOTDIR when a part of the path is a file).
    explicit ReplacingFile(const std::string& target);
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;
    // Drops what was written unless it was committed.
    ~ReplacingFile();

    ByteFile& file() { return m_file; }
    const std::string& target() const { return m_target; }

    // Puts the new version in the target's place, whatever stands there now.
    void Commit();
    // Puts what was written in place only when no entry stands at the target now (the partial
    // result of a failed run, which must never replace a file); true when it did. Otherwise the
    // data are dropped and the target stays as it is.
    bool CommitIfAbsent();

  private:
    void CreateTemp(unsigned mode);
    void LinkUnnamed();
    void SyncFolder() const;

    std::string m_target;
    std::string m_name;      // the target's last component
    UniqueFd m_folder;       // the target's folder, held for the whole write
    std::string m_tempName;  // the temporary name in that folder; empty while unnamed
    ByteFile m_file;
    bool m_done = false;
    bool m_newFile = false;  // no entry stood at the target
};

// Renames a file within its volume without replacing anything: `to` must not exist (an existing
// entry gives "I/O error 17"). Neither last component is followed, so a link is renamed itself.
// The folders are synced after.
void RenameWithoutReplacing(const std::string& from, const std::string& to);

}  // namespace tarvelo
