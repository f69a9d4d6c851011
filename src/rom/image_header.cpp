#include "rom/image_header.h"

#include <limits>
#include <vector>

#include "platform/errors.h"
#include "rom/byte_order.h"
#include "rom/checksum.h"

namespace tarvelo {

namespace {

// Reads an image in memory field by field, failing as a short file read does.
class Cursor final {
  public:
    explicit Cursor(std::span<const std::uint8_t> image) : m_image(image) {}

    void Seek(std::int64_t offset) { m_at = static_cast<std::size_t>(offset); }
    std::span<const std::uint8_t> Take(std::size_t count) {
        if (m_at > m_image.size() || m_image.size() - m_at < count)
            throw IoError(io_code::kReadBeyondEnd);
        std::span<const std::uint8_t> bytes = m_image.subspan(m_at, count);
        m_at += count;
        return bytes;
    }
    std::string Field(std::size_t count) {
        std::span<const std::uint8_t> bytes = Take(count);
        return std::string(bytes.begin(), bytes.end());
    }
    std::int32_t Signed32() { return static_cast<std::int32_t>(ReadBigEndian32(Take(4).data())); }

  private:
    std::span<const std::uint8_t> m_image;
    std::size_t m_at = 0;
};

}  // namespace

void RomHeaderFromImage(std::span<const std::uint8_t> image, iBIN_& record) {
    using namespace rom_layout;
    record = iBIN_{};
    Cursor in(image);
    in.Seek(kPlatformOffset);
    record.Platform = in.Field(kPlatformSize);
    record.Copyright = in.Field(kCopyrightSize);
    record.DName = in.Field(kDNameSize);
    record.OName = in.Field(kONameSize);
    record.RomType = in.Field(kRomTypeSize);
    record.Version = in.Field(kVersionSize);
    in.Seek(kHdrCrcOffset);
    record.HdrCrc = ReadBigEndian16(in.Take(2).data());
    record.IoDevices = in.Field(kIoDevicesSize);
    record.RomStart = in.Signed32();
    record.RomEnd = in.Signed32();
    record.RomSize = static_cast<std::int32_t>(static_cast<std::uint32_t>(record.RomEnd) -
                                               static_cast<std::uint32_t>(record.RomStart) + 1u);
    in.Seek(kModemOffset);
    record.Modem = in.Field(kModemSize);
    record.Memo = in.Field(kMemoSize);
    record.Country = in.Field(kCountrySize);
    if (image.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        throw IoError(io_code::kFileTooLarge);
    record.FileSize = static_cast<std::int32_t>(image.size());
    const std::span<const std::uint8_t> data = image.subspan(kDataOffset);
    record.FileCrc =
        static_cast<std::uint16_t>(ChecksumOfRange(data.data(), data.size(), 0) & 0xFFFF);
}

void ReadImageHeaderInto(const std::string& path, FileKind kind, iBIN_& record) {
    if (kind == FileKind::kPlain || kind == FileKind::kNone) {
        ReadRomHeaderInto(path, record);
        return;
    }
    record = iBIN_{};
    const std::vector<std::uint8_t> image = ReadPlainImage(path, kind);
    RomHeaderFromImage(image, record);
}

}  // namespace tarvelo
