#pragma once

#include <cstdint>
#include <string>

#include "rom/rom_layout.h"

namespace tarvelo {

// The decoded header of a plain cartridge image. Strings hold the raw bytes.
struct iBIN_ {
    std::string Platform;
    std::string Copyright;
    std::string DName;
    std::string OName;
    std::string RomType;
    std::string Version;
    std::uint16_t HdrCrc = 0;
    std::uint16_t FileCrc = 0;
    std::string IoDevices;
    std::int32_t RomStart = 0;
    std::int32_t RomEnd = 0;
    std::int32_t RomSize = 0;
    std::int32_t FileSize = 0;
    std::string Modem;
    std::string Memo;
    std::string Country;

    bool operator==(const iBIN_&) const = default;
};

// Fills `record` from the file; on failure throws IoError and leaves the fields read before
// the failure in place, later ones empty or 0. A file of 2 GiB or more is refused
// with "File too large" before anything is allocated.
void ReadRomHeaderInto(const std::string& path, iBIN_& record);

// The header of the file, as ReadRomHeaderInto reads it.
iBIN_ ReadRomHeader(const std::string& path);

// Stores a checksum big-endian in the header of an existing image; only those two bytes change.
void WriteHeaderChecksum(const std::string& path, std::uint16_t checksum);

}  // namespace tarvelo
