#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace tarvelo {

inline constexpr std::size_t kFmTableEntries = 13;
inline constexpr std::size_t kPsgTableEntries = 64;
// In the image each entry is one little-endian word, with no gaps.
inline constexpr std::size_t kFmTableBytes = kFmTableEntries * 2;
inline constexpr std::size_t kPsgTableBytes = kPsgTableEntries * 2;
static_assert(kFmTableBytes == 26 && kPsgTableBytes == 128);

// One octave of equal-tempered notes, C to the next C, in hertz rounded to hundredths.
inline constexpr std::array<double, kFmTableEntries> NoteFrequencies = {
    261.63, 277.18, 293.66, 311.13, 329.63, 349.23, 369.99,
    392.0,  415.3,  440.0,  466.16, 493.88, 523.25};

// Entries keep the low 16 bits of the computed value, unclamped to the chips' register widths.
using FmTable = std::array<std::int16_t, kFmTableEntries>;
using PsgTable = std::array<std::int16_t, kPsgTableEntries>;

// YM2612 F-numbers (block 4) of NoteFrequencies, each frequency multiplied by `scale`.
FmTable BuildFmTable(double scale);
// SN76489 tone dividers from A two octaves below NoteFrequencies upwards, each frequency
// multiplied by `scale`; `scale` must be greater than 0.
PsgTable BuildPsgTable(double scale);

// Finds the table of scale 1 in `image` (the first offset, even or odd, at which it is found)
// and overwrites it with the table for `scale`. False, and the image unchanged, when there is
// none. The image keeps its length. The PSG search accepts a low byte one off.
bool FixFmTable(std::span<std::uint8_t> image, double scale);
bool FixPsgTable(std::span<std::uint8_t> image, double scale);

struct GemsTablesFixed {
    bool fm = false;
    bool psg = false;
};

// FixFmTable and then FixPsgTable, with the same result, but one pass over the image finds both
// tables.
GemsTablesFixed FixGemsTables(std::span<std::uint8_t> image, double fmScale, double psgScale);

}  // namespace tarvelo
