#include "rom/rom_header.h"

#include <limits>

#include "platform/byte_file.h"
#include "platform/errors.h"
#include "rom/a_byte.h"
#include "rom/byte_order.h"
#include "rom/checksum.h"

namespace tarvelo {

iBIN_ RomInfo;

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
    record.FileSize = static_cast<std::int32_t>(size);
    file.Seek(kDataOffset);
    a_byte data(static_cast<std::size_t>(size - kDataOffset));
    file.ReadExact(data.data(), data.size());
    record.FileCrc = static_cast<std::uint16_t>(
        CalcChecksum(0, static_cast<std::int32_t>(data.size()) - 1, data) & 0xFFFF);
    file.Close();
}

void ReadRomHeader(const std::string& path) { ReadRomHeaderInto(path, RomInfo); }

}  // namespace tarvelo
