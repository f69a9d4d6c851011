#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/unique_fd.h"

namespace tarvelo {

// What tells one file apart from another, and from itself after a change: a replacement changes
// the inode, a change of content the change time, which (unlike the modification time) no one
// can set back.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = -1;
    std::int64_t modifiedSeconds = 0;
    std::int64_t modifiedNanoseconds = 0;
    std::int64_t changedSeconds = 0;
    std::int64_t changedNanoseconds = 0;
    std::uint32_t owner = 0;
    bool operator==(const FileIdentity&) const = default;
};

// Whether opening a file for writing may follow a symbolic link at the path's last component.
enum class LinkRule { kFollow, kRefuse };

// A byte-stream file with explicit positioning. Every failure throws IoError for its path.
// Only regular files are opened: a FIFO, socket or device is refused with io_code::kAccessDenied,
// and opening one never blocks. The owner closes the file on every path.
class ByteFile final {
  public:
    // Opens an existing file for reading.
    static ByteFile OpenRead(const std::string& path);
    // Opens an existing file for reading and writing; it is neither created nor truncated.
    // New files and replacements are written through ReplacingFile.
    // With LinkRule::kRefuse a link at the last component is refused ("Too many levels of
    // links"), whatever it names.
    static ByteFile OpenReadWrite(const std::string& path, LinkRule links = LinkRule::kFollow);
    // The same for a file that a walk found in `folder` (path is folder/...): no symbolic link
    // may stand anywhere on the way from `folder` to it, the last component included ("Too many
    // levels of links"), so that a folder swapped for a link after the walk leads nowhere.
    // `folder` itself, as the user named it, may be reached through links.
    static ByteFile OpenReadWriteBeneath(const std::string& folder, const std::string& path);

    // Creates a file that must not exist yet (EEXIST when anything stands there, a link
    // included), for a claim that only one may win; its data are not synced.
    static ByteFile CreateExclusive(const std::string& path, unsigned mode);

    ByteFile() = default;  // not open

    void Seek(std::int64_t offset);
    // Reads exactly count bytes; fewer is "Read beyond end of file".
    void ReadExact(void* buffer, std::size_t count);
    std::vector<std::uint8_t> ReadExact(std::size_t count);
    std::uint8_t ReadByte();
    void Write(const void* data, std::size_t count);
    std::int64_t Size() const;
    FileIdentity Identity() const;
    // Cuts the file (or extends it with zeros) to `size` bytes; the position stays.
    void Truncate(std::int64_t size);
    // Closes now and reports a failure; the destructor closes silently.
    void Close();
    bool IsOpen() const { return static_cast<bool>(m_fd); }
    const std::string& path() const { return m_path; }

  private:
    friend class ReplacingFile;  // keeps the descriptor of the temporary file it creates
    ByteFile(UniqueFd fd, std::string path) : m_fd(std::move(fd)), m_path(std::move(path)) {}
    static ByteFile OpenChecked(const std::string& path, int flags);
    [[noreturn]] void ThrowLast() const;

    UniqueFd m_fd;
    std::string m_path;  // the path that names the file to the user
};

// A file's mode says read-only for everybody (no write bit at all).
bool IsReadOnlyMode(unsigned mode);

// The file belongs to the user the process acts as.
bool IsOwnFile(const FileIdentity& file);

}  // namespace tarvelo
