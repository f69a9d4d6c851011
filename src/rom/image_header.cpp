#include "rom/image_header.h"

#include <cerrno>
#include <limits>
#include <vector>

#include "platform/errors.h"
#include "rom/byte_order.h"
#include "rom/checksum.h"
#include "rom/header_fields.h"

namespace tarvelo {

namespace {

// Reads an image in memory field by field, failing as a short file read does.
class Cursor final {
  public:
    explicit Cursor(std::span<const std::uint8_t> image) : m_image(image) {}

    void Seek(std::int64_t offset) { m_at = static_cast<std::size_t>(offset); }
    const std::uint8_t* Take(std::size_t count) {
        if (m_at > m_image.size() || m_image.size() - m_at < count)
            throw IoError(io_code::kReadBeyondEnd);
        const std::uint8_t* bytes = m_image.data() + m_at;
        m_at += count;
        return bytes;
    }
    std::string Field(std::size_t count) {
        return std::string(reinterpret_cast<const char*>(Take(count)), count);
    }
    std::int32_t Signed32() { return static_cast<std::int32_t>(ReadBigEndian32(Take(4))); }

  private:
    std::span<const std::uint8_t> m_image;
    std::size_t m_at = 0;
};

}  // namespace

iBIN_ RomHeaderFromImage(std::span<const std::uint8_t> image) {
    using namespace rom_layout;
    Cursor in(image);
    iBIN_ record = DecodeHeaderFields(in);
    if (image.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        throw IoError(EFBIG);
    record.FileSize = static_cast<std::int32_t>(image.size());
    const std::span<const std::uint8_t> data = image.subspan(kDataOffset);
    record.FileCrc =
        static_cast<std::uint16_t>(ChecksumOfRange(data.data(), data.size(), 0) & 0xFFFF);
    return record;
}

iBIN_ ReadImageHeader(const std::string& path, FileKind kind) {
    if (kind == FileKind::kPlain || kind == FileKind::kDisc || kind == FileKind::kNone)
        return ReadRomHeader(path);
    return RomHeaderFromImage(ReadPlainImage(path, kind));
}

}  // namespace tarvelo
