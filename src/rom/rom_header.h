#pragma once

#include <cstdint>
#include <string>

namespace tarvelo {

// Header layout of a plain cartridge image (file offsets).
namespace rom_layout {
inline constexpr std::int64_t kPlatformOffset = 0x100;
inline constexpr std::size_t kPlatformSize = 16;
inline constexpr std::size_t kCopyrightSize = 16;
inline constexpr std::size_t kDNameSize = 48;
inline constexpr std::size_t kONameSize = 48;
inline constexpr std::size_t kRomTypeSize = 2;
inline constexpr std::size_t kVersionSize = 11;
inline constexpr std::int64_t kHdrCrcOffset = 0x18E;
inline constexpr std::size_t kIoDevicesSize = 16;
inline constexpr std::int64_t kModemOffset = 0x1BC;
inline constexpr std::size_t kModemSize = 12;
inline constexpr std::size_t kMemoSize = 40;
inline constexpr std::size_t kCountrySize = 16;
inline constexpr std::int64_t kDataOffset = 0x200;
static_assert(kPlatformOffset + kPlatformSize + kCopyrightSize + kDNameSize + kONameSize +
                  kRomTypeSize + kVersionSize ==
              0x18D);
static_assert(kHdrCrcOffset + 2 + kIoDevicesSize + 8 == 0x1A8);
static_assert(kModemOffset + kModemSize + kMemoSize + kCountrySize == kDataOffset);
}  // namespace rom_layout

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

// The header of the plain image read last.
extern iBIN_ RomInfo;

// Fills `record` from the file; on failure throws IoError and leaves the fields read before
// the failure in place, later ones empty or 0. A file of 2 GiB or more is refused
// with "File too large" before anything is allocated.
void ReadRomHeaderInto(const std::string& path, iBIN_& record);

// Fills RomInfo from the file.
void ReadRomHeader(const std::string& path);

// Stores a checksum big-endian in the header of an existing image; only those two bytes change.
void WriteHeaderChecksum(const std::string& path, std::uint16_t checksum);

}  // namespace tarvelo
