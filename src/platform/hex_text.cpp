#include "platform/hex_text.h"

namespace tarvelo {

namespace {

char Digit(unsigned value, HexCase letters) {
    return (letters == HexCase::kUpper ? "0123456789ABCDEF" : "0123456789abcdef")[value & 0x0F];
}

}  // namespace

std::string HexOfBytes(std::span<const std::uint8_t> bytes, HexCase letters) {
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (const std::uint8_t byte : bytes) {
        hex += Digit(byte >> 4, letters);
        hex += Digit(byte, letters);
    }
    return hex;
}

std::string HexOfBytes(std::string_view bytes, HexCase letters) {
    return HexOfBytes(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
                      letters);
}

std::string HexOfNumber(std::uint64_t value, int digits, HexCase letters) {
    std::string hex;
    for (; value != 0 || static_cast<int>(hex.size()) < digits; value >>= 4)
        hex.insert(hex.begin(), Digit(static_cast<unsigned>(value), letters));
    return hex;
}

std::string HexCrc32(std::uint32_t crc) {
    return HexOfNumber(crc, 8, HexCase::kLower);
}

}  // namespace tarvelo
