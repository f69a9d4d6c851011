#pragma once

#include <cstddef>
#include <cstdint>

namespace tarvelo::dat {

// Bytes that arrive in chunks: an archive member being unpacked, a file, bytes in memory.
class ByteSource {
  public:
    virtual ~ByteSource() = default;
    // Reads up to `capacity` bytes into `buffer`; 0 only at the end. Throws on failure.
    virtual std::size_t Read(std::uint8_t* buffer, std::size_t capacity) = 0;
};

// Reads until `capacity` bytes are in or the source ends; returns the bytes read.
std::size_t ReadFully(ByteSource& source, std::uint8_t* buffer, std::size_t capacity);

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
