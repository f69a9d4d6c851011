#pragma once

#include <sys/types.h>

#include <cstddef>

namespace tarvelo::os {

// The calls through which a file's data reach the disk and come back. They live in a file of their
// own so that a test build can link its own definitions in their place and make the disk fail on
// demand where no small file system can be mounted; the program itself gets the plain calls.

// One read(2); errno as it leaves.
ssize_t ReadSome(int fd, void* buffer, std::size_t count);

// One write(2); errno as it leaves.
ssize_t WriteSome(int fd, const void* data, std::size_t count);

// An unnamed regular file in the folder open as folderFd (O_TMPFILE); -1 with errno when the
// file system has none (EOPNOTSUPP, EISDIR) or the call fails.
int OpenUnnamedFile(int folderFd, int flags, mode_t mode);

// fdatasync(2): the data and what is needed to read them back are on the disk.
int SyncData(int fd);

}  // namespace tarvelo::os
