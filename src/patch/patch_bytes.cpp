#include "patch/patch_bytes.h"

#include <algorithm>
#include <cstring>

#include "patch/patch_format.h"

namespace tarvelo::patch {

namespace {

constexpr std::size_t kBufferSize = 64 * 1024;
constexpr std::uint64_t kLargestNumber = std::uint64_t{1} << 60;

}  // namespace

FilePatchBytes::FilePatchBytes(const std::string& path) : m_file(ByteFile::OpenRead(path)) {
    m_size = static_cast<std::uint64_t>(m_file.Size());
}

void FilePatchBytes::ReadAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t count) {
    m_file.Seek(static_cast<std::int64_t>(offset));
    m_file.ReadExact(buffer, count);
}

void MemoryPatchBytes::ReadAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t count) {
    std::memcpy(buffer, m_bytes.data() + offset, count);
}

PatchReader::PatchReader(PatchBytes& bytes, std::uint64_t end)
    : m_bytes(bytes), m_end(std::min(end, bytes.size())), m_buffer(kBufferSize) {}

void PatchReader::Fill() {
    if (m_position >= m_end)
        throw PatchError("the patch ends early, at byte " + std::to_string(m_end));
    m_crc.Update(m_buffer.data(), m_bufferSize);
    m_bufferSize =
        static_cast<std::size_t>(std::min<std::uint64_t>(kBufferSize, m_end - m_position));
    m_bytes.ReadAt(m_position, m_buffer.data(), m_bufferSize);
    m_bufferAt = 0;
}

std::uint8_t PatchReader::Byte() {
    if (m_bufferAt == m_bufferSize) Fill();
    ++m_position;
    return m_buffer[m_bufferAt++];
}

void PatchReader::Read(std::uint8_t* buffer, std::size_t count) {
    while (count > 0) {
        if (m_bufferAt == m_bufferSize) Fill();
        const std::size_t piece = std::min(count, m_bufferSize - m_bufferAt);
        if (buffer != nullptr) {
            std::memcpy(buffer, m_buffer.data() + m_bufferAt, piece);
            buffer += piece;
        }
        m_bufferAt += piece;
        m_position += piece;
        count -= piece;
    }
}

void PatchReader::Skip(std::uint64_t count) {
    if (count > left()) throw PatchError("the patch ends early, at byte " + std::to_string(m_end));
    Read(nullptr, static_cast<std::size_t>(count));
}

std::uint64_t PatchReader::Number() {
    std::uint64_t value = 0;
    std::uint64_t shift = 1;
    for (;;) {
        const std::uint8_t byte = Byte();
        value += (byte & 0x7F) * shift;
        if (byte & 0x80) break;
        shift <<= 7;
        value += shift;
        if (shift > kLargestNumber || value > kLargestNumber)
            throw PatchError("a number at byte " + std::to_string(m_position) +
                             " of the patch is too large");
    }
    if (value > kLargestNumber)
        throw PatchError("a number at byte " + std::to_string(m_position) +
                         " of the patch is too large");
    return value;
}

std::uint32_t PatchReader::BigEndian(std::size_t bytes) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < bytes; ++i) value = value << 8 | Byte();
    return value;
}

std::uint32_t PatchReader::LittleEndian32() {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value |= std::uint32_t{Byte()} << (8 * i);
    return value;
}

std::uint32_t PatchReader::Crc() const {
    Crc32 crc = m_crc;
    crc.Update(m_buffer.data(), m_bufferAt);
    return crc.value();
}

void AppendNumber(std::vector<std::uint8_t>& out, std::uint64_t value) {
    for (;;) {
        const auto low = static_cast<std::uint8_t>(value & 0x7F);
        value >>= 7;
        if (value == 0) {
            out.push_back(low | 0x80);
            return;
        }
        out.push_back(low);
        --value;
    }
}

void AppendLittleEndian32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

}  // namespace tarvelo::patch
