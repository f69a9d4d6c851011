#include "platform/system_calls.h"

#include <fcntl.h>
#include <unistd.h>

namespace tarvelo::os {

ssize_t ReadSome(int fd, void* buffer, std::size_t count) {
    return ::read(fd, buffer, count);
}

ssize_t WriteSome(int fd, const void* data, std::size_t count) {
    return ::write(fd, data, count);
}

int OpenUnnamedFile(int folderFd, int flags, mode_t mode) {
    return ::openat(folderFd, ".", flags | O_TMPFILE, mode);
}

int SyncData(int fd) {
    return ::fdatasync(fd);
}

}  // namespace tarvelo::os
