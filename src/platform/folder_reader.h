#pragma once

#include <dirent.h>

#include <string>

#include "platform/unique_fd.h"

namespace tarvelo {

// One pass over the entries of an open folder, "." and ".." left out: the one readdir loop
// that the browser's listing and the command line's walk share.
class FolderReader final {
  public:
    // Opens the folder; IsOpen() says whether it could, errno as opendir left it.
    explicit FolderReader(const std::string& folder);
    // Lists the folder open as `folder`, which it takes over.
    explicit FolderReader(UniqueFd folder);

    bool IsOpen() const { return static_cast<bool>(m_dir); }
    // The folder's descriptor, for the *at calls that look at an entry without a path.
    int fd() const;
    // The next entry, or nullptr at the end and on a failure, errno then being non-zero.
    const dirent* Next();

  private:
    UniqueDir m_dir;
};

}  // namespace tarvelo
