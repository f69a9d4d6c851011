#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tarvelo {

// A byte-stream file with explicit positioning. Every failure throws IoError.
// Only regular files are opened: a FIFO, socket or device is refused with code 5,
// and opening one never blocks. The owner closes the file on every path.
class ByteFile final {
  public:
    // Opens an existing file for reading.
    static ByteFile OpenRead(const std::string& path);
    // Opens an existing file for reading and writing; it is neither created nor truncated.
    static ByteFile OpenReadWrite(const std::string& path);
    // Creates the file, or empties an existing one, for reading and writing.
    static ByteFile Create(const std::string& path);

    ByteFile() = default;  // not open
    ByteFile(ByteFile&& other) noexcept;
    ByteFile& operator=(ByteFile&& other) noexcept;
    ByteFile(const ByteFile&) = delete;
    ByteFile& operator=(const ByteFile&) = delete;
    ~ByteFile();

    void Seek(std::int64_t offset);
    // Reads exactly count bytes; fewer is "Read beyond end of file".
    void ReadExact(void* buffer, std::size_t count);
    std::vector<std::uint8_t> ReadExact(std::size_t count);
    std::uint8_t ReadByte();
    void Write(const void* data, std::size_t count);
    std::int64_t Size() const;
    // Closes now and reports a failure; the destructor closes silently.
    void Close();
    bool IsOpen() const { return m_fd >= 0; }

  private:
    friend class ReplacingFile;  // keeps the descriptor of the temporary file it creates
    explicit ByteFile(int fd) : m_fd(fd) {}
    static ByteFile OpenChecked(const std::string& path, int flags, bool forWriting);

    int m_fd = -1;
};

// A file's mode says read-only for everybody (no write bit at all).
bool IsReadOnlyMode(unsigned mode);

// Refuses what the program would not open for writing: a read-only file, or anything
// that exists and is not a regular file. A missing path passes.
void CheckWritableTarget(const std::string& path);

}  // namespace tarvelo
