#include "rom/rom_header.h"

#include <limits>
#include <memory>

#include "platform/byte_file.h"
#include "platform/errors.h"
#include "rom/byte_order.h"
#include "rom/checksum.h"

namespace tarvelo {

namespace {

std::string ReadField(ByteFile& file, std::size_t size) {
    std::string field(size, '\0');
    file.ReadExact(field.data(), size);
    return field;
}

std::int32_t ReadSigned32(ByteFile& file) {
    std::uint8_t bytes[4];
    file.ReadExact(bytes, sizeof bytes);
    return static_cast<std::int32_t>(ReadBigEndian32(bytes));
}

}  // namespace

void ReadRomHeaderInto(const std::string& path, iBIN_& record) {
    using namespace rom_layout;
    record = iBIN_{};
    ByteFile file = ByteFile::OpenRead(path);
    file.Seek(kPlatformOffset);
    record.Platform = ReadField(file, kPlatformSize);
    record.Copyright = ReadField(file, kCopyrightSize);
    record.DName = ReadField(file, kDNameSize);
    record.OName = ReadField(file, kONameSize);
    record.RomType = ReadField(file, kRomTypeSize);
    record.Version = ReadField(file, kVersionSize);
    file.Seek(kHdrCrcOffset);
    std::uint8_t high = file.ReadByte();
    std::uint8_t low = file.ReadByte();
    record.HdrCrc = static_cast<std::uint16_t>(high * 256 + low);
    record.IoDevices = ReadField(file, kIoDevicesSize);
    record.RomStart = ReadSigned32(file);
    record.RomEnd = ReadSigned32(file);
    record.RomSize = static_cast<std::int32_t>(static_cast<std::uint32_t>(record.RomEnd) -
                                               static_cast<std::uint32_t>(record.RomStart) + 1u);
    file.Seek(kModemOffset);
    record.Modem = ReadField(file, kModemSize);
    record.Memo = ReadField(file, kMemoSize);
    record.Country = ReadField(file, kCountrySize);
    std::int64_t size = file.Size();
    if (size > std::numeric_limits<std::int32_t>::max()) throw IoError(io_code::kFileTooLarge);
    // The header was read, yet the file may have shrunk since: never size a buffer from that.
    if (size < kDataOffset) throw IoError(io_code::kReadBeyondEnd);
    record.FileSize = static_cast<std::int32_t>(size);
    file.Seek(kDataOffset);
    // The read fills the whole buffer, so it is left uninitialised: zeroing a few MiB first
    // would cost as much as the sum.
    const auto count = static_cast<std::size_t>(size - kDataOffset);
    std::unique_ptr<std::uint8_t[]> data = std::make_unique_for_overwrite<std::uint8_t[]>(count);
    file.ReadExact(data.get(), count);
    record.FileCrc = static_cast<std::uint16_t>(ChecksumOfRange(data.get(), count, 0) & 0xFFFF);
    file.Close();
}

iBIN_ ReadRomHeader(const std::string& path) {
    iBIN_ record;
    ReadRomHeaderInto(path, record);
    return record;
}

void WriteHeaderChecksum(const std::string& path, std::uint16_t checksum) {
    std::uint8_t stored[2];
    WriteBigEndian16(stored, checksum);
    ByteFile file = ByteFile::OpenReadWrite(path);
    file.Seek(rom_layout::kHdrCrcOffset);
    file.Write(stored, sizeof stored);
    file.Close();
}

}  // namespace tarvelo
