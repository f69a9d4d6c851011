#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "patch/crc32.h"
#include "platform/byte_file.h"

namespace tarvelo::patch {

// The bytes of a patch, read where asked: a file, or bytes in memory.
class PatchBytes {
  public:
    virtual ~PatchBytes() = default;
    virtual std::uint64_t size() const = 0;
    // Reads exactly `count` bytes at `offset`, which the caller keeps inside size(). Throws
    // IoError.
    virtual void ReadAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t count) = 0;
};

class FilePatchBytes final : public PatchBytes {
  public:
    // Opens the file; throws IoError.
    explicit FilePatchBytes(const std::string& path);
    std::uint64_t size() const override { return m_size; }
    void ReadAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t count) override;

  private:
    ByteFile m_file;
    std::uint64_t m_size = 0;
};

class MemoryPatchBytes final : public PatchBytes {
  public:
    explicit MemoryPatchBytes(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}
    std::uint64_t size() const override { return m_bytes.size(); }
    void ReadAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t count) override;

  private:
    std::span<const std::uint8_t> m_bytes;
};

// Reads a patch from its start to `end` through a small buffer, however large the patch, and
// keeps the CRC32 of what it has read. Reading past `end` throws PatchError: "the patch ends
// early".
class PatchReader final {
  public:
    PatchReader(PatchBytes& bytes, std::uint64_t end);

    std::uint64_t position() const { return m_position; }
    std::uint64_t left() const { return m_end - m_position; }
    bool AtEnd() const { return m_position == m_end; }

    std::uint8_t Byte();
    void Read(std::uint8_t* buffer, std::size_t count);
    void Skip(std::uint64_t count);
    // A number of the BPS and UPS encoding: seven bits a byte, low bits first, the last byte's
    // top bit set, each further byte adding one to what the shorter form can hold. A number
    // above 2^60 is refused as no patch of sane size holds one.
    std::uint64_t Number();
    std::uint32_t BigEndian(std::size_t bytes);
    std::uint32_t LittleEndian32();
    // The CRC32 of the bytes read so far.
    std::uint32_t Crc() const;

  private:
    void Fill();

    PatchBytes& m_bytes;
    std::uint64_t m_end;
    std::uint64_t m_position = 0;
    std::vector<std::uint8_t> m_buffer;
    std::size_t m_bufferAt = 0;    // next unread byte of the buffer
    std::size_t m_bufferSize = 0;  // bytes in the buffer
    Crc32 m_crc;                   // of the bytes before the buffer
};

// Appends a number in the BPS and UPS encoding.
void AppendNumber(std::vector<std::uint8_t>& out, std::uint64_t value);
void AppendLittleEndian32(std::vector<std::uint8_t>& out, std::uint32_t value);

}  // namespace tarvelo::patch
