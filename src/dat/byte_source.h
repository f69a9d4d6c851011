#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/byte_file.h"

namespace tarvelo::dat {

// Bytes that arrive in chunks: a file, an archive member, an image being unpacked.
class ByteSource {
  public:
    virtual ~ByteSource() = default;
    // Reads up to `capacity` bytes into `buffer`; 0 only at the end. Throws on failure.
    virtual std::size_t Read(std::uint8_t* buffer, std::size_t capacity) = 0;
};

// Reads until `capacity` bytes are in or the source ends; returns the bytes read.
std::size_t ReadFully(ByteSource& source, std::uint8_t* buffer, std::size_t capacity);

// A regular file read from its start to the size it had when it was opened.
class FileSource final : public ByteSource {
  public:
    explicit FileSource(const std::string& path);
    std::size_t Read(std::uint8_t* buffer, std::size_t capacity) override;
    std::int64_t size() const { return m_size; }

  private:
    ByteFile m_file;
    std::int64_t m_size = 0;
    std::int64_t m_position = 0;
};

// A byte range in memory.
class MemorySource final : public ByteSource {
  public:
    MemorySource(const std::uint8_t* data, std::size_t size) : m_data(data), m_left(size) {}
    std::size_t Read(std::uint8_t* buffer, std::size_t capacity) override;

  private:
    const std::uint8_t* m_data;
    std::size_t m_left;
};

}  // namespace tarvelo::dat
