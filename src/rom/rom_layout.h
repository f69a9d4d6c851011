#pragma once

#include <cstddef>
#include <cstdint>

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
// The big-endian checksum word.
inline constexpr std::int64_t kHdrCrcOffset = 0x18E;
inline constexpr std::size_t kIoDevicesSize = 16;
inline constexpr std::int64_t kModemOffset = 0x1BC;
inline constexpr std::size_t kModemSize = 12;
inline constexpr std::size_t kMemoSize = 40;
inline constexpr std::size_t kCountrySize = 16;
// The game data; the checksum covers it to the end of the image.
inline constexpr std::int64_t kDataOffset = 0x200;
static_assert(kPlatformOffset + kPlatformSize + kCopyrightSize + kDNameSize + kONameSize +
                  kRomTypeSize + kVersionSize ==
              0x18D);
static_assert(kHdrCrcOffset + 2 + kIoDevicesSize + 8 == 0x1A8);
static_assert(kModemOffset + kModemSize + kMemoSize + kCountrySize == kDataOffset);
}  // namespace rom_layout

}  // namespace tarvelo
