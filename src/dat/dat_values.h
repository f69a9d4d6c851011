#pragma once

// Field values as both DAT formats write them. Each returns false for a value that is no
// such field, so the reader can name the line.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "dat/dat_file.h"

namespace tarvelo::dat::values {

// A decimal byte count.
bool ParseSize(std::string_view text, std::optional<std::uint64_t>& out);

// One to eight hex digits, any case.
bool ParseCrc32(std::string_view text, std::optional<std::uint32_t>& out);

// Exactly 2 * N hex digits, any case.
bool ParseDigest(std::string_view text, std::uint8_t* out, std::size_t n);

template <std::size_t N>
bool ParseDigest(std::string_view text, std::optional<std::array<std::uint8_t, N>>& out) {
    std::array<std::uint8_t, N> digest;
    if (!ParseDigest(text, digest.data(), N)) return false;
    out = digest;
    return true;
}

// "good", "verified", "baddump", "nodump" (any case).
bool ParseStatus(std::string_view text, DumpStatus& out);

// Sets the field `key` of `rom` from its text; other keys are no concern of matching and are
// left alone, and so is an empty value. Returns what is wrong with the value, or "".
std::string SetRomField(DatRom& rom, std::string_view key, std::string_view value);

}  // namespace tarvelo::dat::values
