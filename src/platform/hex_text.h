#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tarvelo {

// The program's one hexadecimal encoder: the header's checksums, digests, CRC32s, the bytes of
// a name that is no UTF-8, escapes. Upper-case digits unless a format asks for lower case (DAT
// files write digests so).
enum class HexCase { kUpper, kLower };

// Two digits a byte, in the bytes' order.
std::string HexOfBytes(std::span<const std::uint8_t> bytes, HexCase letters = HexCase::kUpper);
std::string HexOfBytes(std::string_view bytes, HexCase letters = HexCase::kUpper);

// `value` in at least `digits` hex digits, leading zeros kept: 0x1F at 4 is "001F", 0x12345 at 4
// "12345".
std::string HexOfNumber(std::uint64_t value, int digits, HexCase letters = HexCase::kUpper);

// A CRC32 as DAT files and patch tools write it: eight lower-case digits.
std::string HexCrc32(std::uint32_t crc);

}  // namespace tarvelo
