#pragma once

// Field values as both DAT formats write them. Each returns false for a value that is no
// such field, so the reader can name the line.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// A rom as a reader collects its fields, before it is added to its DAT.
struct RomDraft {
    std::string name;
    std::optional<std::uint64_t> size;
    std::optional<std::uint32_t> crc32;
    std::optional<std::array<std::uint8_t, 16>> md5;
    std::optional<std::array<std::uint8_t, 20>> sha1;
    std::optional<std::uint64_t> offset;  // in a software list's data area
    DumpStatus status = DumpStatus::kGood;
};

// A decimal byte count, or with a leading "0x" a hex one, as software lists write them.
bool ParseSizeOrHex(std::string_view text, std::optional<std::uint64_t>& out);

// Sets the field `key` (any case) of `rom` from its text; other keys are no concern of
// matching and are left alone, and so is an empty value. Returns what is wrong with the value,
// or "".
std::string SetRomField(RomDraft& rom, std::string_view key, std::string_view value);

// `key` is `lowerCaseWord` in any case.
bool IsKey(std::string_view key, std::string_view lowerCaseWord);

// Text that is not UTF-8 read as Latin-1, the older DATs' character set: valid UTF-8 stays as
// it is, every other byte becomes its Latin-1 character.
std::string AsUtf8(std::string_view text);
// The same for a stream in pieces: appends what `text` makes to `out` and returns the bytes
// used, leaving a sequence cut at the end of `text` for the next piece while `more` follow.
std::size_t AppendAsUtf8(std::string& out, std::string_view text, bool more);

// Starts a game of `dat`; its roms are those added until the next.
void AddGame(DatFile& dat, std::string_view name);
// Adds a rom to the last game.
void AddRom(DatFile& dat, const RomDraft& rom);
// Adds an image made of `parts` laid out by their offsets, `size` bytes in all.
void AddSplitRom(DatFile& dat, const RomDraft& first, std::uint64_t size,
                 const std::vector<RomDraft>& parts);

}  // namespace tarvelo::dat::values
