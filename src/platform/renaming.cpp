#include "platform/renaming.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/errors.h"

namespace tarvelo {

namespace {

bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa {};
    struct stat sb {};
    return ::lstat(a.c_str(), &sa) == 0 && ::lstat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// The file systems without RENAME_NOREPLACE (some network and FUSE ones) may still have hard
// links; link() never replaces either.
RenameOutcome LinkThenUnlink(const std::string& from, const std::string& to) {
    if (::link(from.c_str(), to.c_str()) != 0) {
        if (errno == EEXIST) return RenameOutcome::kTaken;
        ThrowLastIoError();
    }
    if (::unlink(from.c_str()) != 0) {
        const int error = errno;
        ::unlink(to.c_str());
        errno = error;
        ThrowLastIoError();
    }
    return RenameOutcome::kRenamed;
}

}  // namespace

RenameOutcome RenameWithoutReplacing(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return RenameOutcome::kRenamed;
    if (errno == EEXIST) {
        // "game.bin" to "Game.bin" where case does not count: the name "exists" as the file
        // itself, and a plain rename changes only its case.
        if (!SameFile(from, to)) return RenameOutcome::kTaken;
        if (::rename(from.c_str(), to.c_str()) != 0) ThrowLastIoError();
        return RenameOutcome::kRenamed;
    }
    if (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) return LinkThenUnlink(from, to);
    ThrowLastIoError();
}

}  // namespace tarvelo
