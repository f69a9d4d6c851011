#include "platform/byte_file.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/errors.h"
#include "platform/system_calls.h"

namespace tarvelo {

bool IsReadOnlyMode(unsigned mode) {
    return (mode & 0222) == 0;
}

bool IsOwnFile(const FileIdentity& file) {
    return file.owner == ::geteuid();
}

ByteFile ByteFile::OpenChecked(const std::string& path, int flags) {
    if (path.empty()) throw IoError(ENOENT);
    const bool forWriting = (flags & O_ACCMODE) != O_RDONLY;
    // Look before opening, so that a FIFO or a device is never opened at all.
    struct stat st {};
    const bool followLink = (flags & O_NOFOLLOW) == 0;
    if ((followLink ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0)
        ThrowLastIoError(path);
    if (!followLink && S_ISLNK(st.st_mode)) throw IoError(ELOOP, path);
    if (!S_ISREG(st.st_mode)) throw IoError(io_code::kAccessDenied, path);
    if (forWriting && IsReadOnlyMode(st.st_mode)) throw IoError(io_code::kAccessDenied, path);
    // O_NONBLOCK keeps a FIFO that replaced the file meanwhile from blocking the open.
    int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) ThrowLastIoError(path);
    ByteFile file(UniqueFd(fd), path);
    if (::fstat(fd, &st) != 0) file.ThrowLast();
    if (!S_ISREG(st.st_mode)) throw IoError(io_code::kAccessDenied, path);
    if (forWriting && IsReadOnlyMode(st.st_mode)) throw IoError(io_code::kAccessDenied, path);
    int fl = ::fcntl(fd, F_GETFL);
    if (fl >= 0) ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
    return file;
}

namespace {

// openat2(2) with no link on the way and nothing outside `folderFd`; -1 with errno.
int OpenBeneath(int folderFd, const std::string& relative, std::uint64_t flags) {
    struct open_how how {};
    // openat2 refuses flags that mean nothing for O_PATH.
    how.flags = flags | O_CLOEXEC | (flags == O_PATH ? 0 : O_NOCTTY | O_NONBLOCK);
    how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    return static_cast<int>(::syscall(SYS_openat2, folderFd, relative.c_str(), &how, sizeof how));
}

}  // namespace

ByteFile ByteFile::OpenReadWriteBeneath(const std::string& folder, const std::string& path) {
    const std::string prefix = folder.ends_with('/') ? folder : folder + "/";
    if (!path.starts_with(prefix) || path.size() == prefix.size()) throw IoError(EINVAL, path);
    const std::string relative = path.substr(prefix.size());
    const UniqueFd folderFd(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folderFd) ThrowLastIoError(path);
    // A look first (O_PATH opens nothing), so that a FIFO or a device is never opened.
    const UniqueFd lookFd(OpenBeneath(folderFd.get(), relative, O_PATH));
    if (!lookFd && errno == ENOSYS) return OpenChecked(path, O_RDWR | O_NOFOLLOW);  // before 5.6
    struct stat look {};
    const bool looked = lookFd && ::fstat(lookFd.get(), &look) == 0;
    if (!looked) ThrowLastIoError(path);
    if (!S_ISREG(look.st_mode) || IsReadOnlyMode(look.st_mode))
        throw IoError(io_code::kAccessDenied, path);
    const int fd = OpenBeneath(folderFd.get(), relative, O_RDWR);
    if (fd < 0) ThrowLastIoError(path);
    ByteFile file(UniqueFd(fd), path);
    struct stat st {};
    if (::fstat(fd, &st) != 0) file.ThrowLast();
    if (!S_ISREG(st.st_mode) || IsReadOnlyMode(st.st_mode) || st.st_ino != look.st_ino ||
        st.st_dev != look.st_dev)
        throw IoError(io_code::kAccessDenied, path);
    const int fl = ::fcntl(fd, F_GETFL);
    if (fl >= 0) ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
    return file;
}

ByteFile ByteFile::OpenRead(const std::string& path) {
    return OpenChecked(path, O_RDONLY);
}

ByteFile ByteFile::OpenReadWrite(const std::string& path, LinkRule links) {
    return OpenChecked(path, links == LinkRule::kFollow ? O_RDWR : O_RDWR | O_NOFOLLOW);
}

ByteFile ByteFile::CreateExclusive(const std::string& path, unsigned mode) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          static_cast<mode_t>(mode));
    if (fd < 0) ThrowLastIoError(path);
    return ByteFile(UniqueFd(fd), path);
}

void ByteFile::Seek(std::int64_t offset) {
    if (offset < 0) throw IoError(EINVAL, m_path);
    if (::lseek(m_fd.get(), static_cast<off_t>(offset), SEEK_SET) < 0) ThrowLast();
}

void ByteFile::ReadExact(void* buffer, std::size_t count) {
    auto* out = static_cast<unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        ssize_t got = os::ReadSome(m_fd.get(), out + done, count - done);
        if (got < 0) {
            if (errno == EINTR) continue;
            ThrowLast();
        }
        if (got == 0) throw IoError(io_code::kReadBeyondEnd, m_path);
        done += static_cast<std::size_t>(got);
    }
}

std::vector<std::uint8_t> ByteFile::ReadExact(std::size_t count) {
    std::vector<std::uint8_t> bytes(count);
    ReadExact(bytes.data(), count);
    return bytes;
}

std::uint8_t ByteFile::ReadByte() {
    std::uint8_t b = 0;
    ReadExact(&b, 1);
    return b;
}

void ByteFile::Write(const void* data, std::size_t count) {
    const auto* in = static_cast<const unsigned char*>(data);
    std::size_t done = 0;
    while (done < count) {
        ssize_t put = os::WriteSome(m_fd.get(), in + done, count - done);
        if (put < 0) {
            if (errno == EINTR) continue;
            ThrowLast();
        }
        if (put == 0) throw IoError(io_code::kDiskFull, m_path);
        done += static_cast<std::size_t>(put);
    }
}

std::int64_t ByteFile::Size() const {
    struct stat st {};
    if (::fstat(m_fd.get(), &st) != 0) ThrowLast();
    return static_cast<std::int64_t>(st.st_size);
}

FileIdentity ByteFile::Identity() const {
    struct stat st {};
    if (::fstat(m_fd.get(), &st) != 0) ThrowLast();
    return {
        static_cast<std::uint64_t>(st.st_dev),         static_cast<std::uint64_t>(st.st_ino),
        static_cast<std::int64_t>(st.st_size),         static_cast<std::int64_t>(st.st_mtim.tv_sec),
        static_cast<std::int64_t>(st.st_mtim.tv_nsec), static_cast<std::int64_t>(st.st_ctim.tv_sec),
        static_cast<std::int64_t>(st.st_ctim.tv_nsec), static_cast<std::uint32_t>(st.st_uid)};
}

void ByteFile::Truncate(std::int64_t size) {
    if (size < 0) throw IoError(EINVAL, m_path);
    while (::ftruncate(m_fd.get(), static_cast<off_t>(size)) != 0)
        if (errno != EINTR) ThrowLast();
}

void ByteFile::Close() {
    if (m_fd.Close() != 0 && errno != EINTR) ThrowLast();
}

void ByteFile::ThrowLast() const {
    ThrowLastIoError(m_path);
}

}  // namespace tarvelo
