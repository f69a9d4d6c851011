#pragma once

#include <cstdint>

#include "rom/byte_order.h"
#include "rom/rom_header.h"
#include "rom/rom_layout.h"

namespace tarvelo {

// Decodes the header's fields in file order from a source that hands them out: Seek(offset),
// Field(size), Take(size) (a pointer to that many bytes) and Signed32(). A field past the end
// throws there. Source, FileSize and FileCrc are the caller's.
template <typename FieldSource>
iBIN_ DecodeHeaderFields(FieldSource& in) {
    using namespace rom_layout;
    iBIN_ record;
    in.Seek(kPlatformOffset);
    record.Platform = in.Field(kPlatformSize);
    record.Copyright = in.Field(kCopyrightSize);
    record.DName = in.Field(kDNameSize);
    record.OName = in.Field(kONameSize);
    record.RomType = in.Field(kRomTypeSize);
    record.Version = in.Field(kVersionSize);
    in.Seek(kHdrCrcOffset);
    record.HdrCrc = ReadBigEndian16(in.Take(2));
    record.IoDevices = in.Field(kIoDevicesSize);
    record.RomStart = in.Signed32();
    record.RomEnd = in.Signed32();
    record.RomSize = static_cast<std::int32_t>(static_cast<std::uint32_t>(record.RomEnd) -
                                               static_cast<std::uint32_t>(record.RomStart) + 1u);
    in.Seek(kModemOffset);
    record.Modem = in.Field(kModemSize);
    record.Memo = in.Field(kMemoSize);
    record.Country = in.Field(kCountrySize);
    return record;
}

}  // namespace tarvelo
