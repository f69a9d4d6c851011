#include "gems/pitch_tables.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <span>

#include "rom/byte_order.h"

namespace tarvelo {

namespace {

constexpr long double kFmMasterClock = 7670000.0L;
constexpr long double kPsgClock = 3579545.0L;
// The PSG table starts at A (index 9) two octaves down and leaves out the upper C.
constexpr int kPsgFirstNote = 9;
constexpr int kPsgFirstOctave = -2;
constexpr int kNotesPerOctave = 12;
// The PSG dividers are also found with a low byte one off either way (no carry).
constexpr int kFmLowByteTolerance = 0;
constexpr int kPsgLowByteTolerance = 1;

// The low 16 bits of an integral value of any size, as the table stores it.
std::int16_t Low16(long double integral) {
    if (!std::isfinite(integral)) return 0;
    long double rest = std::fmod(integral, 65536.0L);  // exact
    if (rest < 0) rest += 65536.0L;
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(rest));
}

bool WordMatches(const std::uint8_t* at, std::int16_t entry, int lowTolerance) {
    const auto word = static_cast<std::uint16_t>(entry);
    if (std::abs(int{at[0]} - int{word & 0xFF}) > lowTolerance) return false;
    return at[1] == (word >> 8);
}

bool TableMatchesAt(const std::uint8_t* at, std::span<const std::int16_t> table, int lowTolerance) {
    for (std::size_t k = 0; k < table.size(); ++k)
        if (!WordMatches(at + 2 * k, table[k], lowTolerance)) return false;
    return true;
}

// Offsets are tried in blocks: a branch-free test (which the compiler vectorizes) tells
// whether any offset of the block passes the first word; only then are they tried one by one.
constexpr std::size_t kBlockOffsets = 256;

struct FirstWord {
    std::uint8_t lowMin;
    std::uint8_t lowSpan;  // the low byte passes when it lies in lowMin .. lowMin + lowSpan
    std::uint8_t high;
};

FirstWord FirstWordOf(std::int16_t entry, int lowTolerance) {
    const auto word = static_cast<std::uint16_t>(entry);
    const int low = word & 0xFF;
    const int lowMin = std::max(0, low - lowTolerance);
    const int lowMax = std::min(0xFF, low + lowTolerance);
    return {static_cast<std::uint8_t>(lowMin), static_cast<std::uint8_t>(lowMax - lowMin),
            static_cast<std::uint8_t>(word >> 8)};
}

// Reads at[0 .. kBlockOffsets].
bool BlockMayMatch(const std::uint8_t* at, FirstWord first) {
    // Byte-wide flags keep the vector lanes bytes.
    std::uint8_t any = 0;
    for (std::size_t i = 0; i < kBlockOffsets; ++i) {
        const bool lowPasses = static_cast<std::uint8_t>(at[i] - first.lowMin) <= first.lowSpan;
        const bool highPasses = at[i + 1] == first.high;
        any |= static_cast<std::uint8_t>(lowPasses & highPasses);
    }
    return any != 0;
}

// The first offset at which the table is found, as trying every offset from 0 upwards finds it.
std::optional<std::size_t> FindTable(const a_byte& image, std::span<const std::int16_t> table,
                                     int lowTolerance) {
    const std::size_t tableBytes = table.size() * 2;
    if (image.size() < tableBytes) return std::nullopt;
    const std::size_t offsets = image.size() - tableBytes + 1;
    const std::uint8_t* data = image.data();
    const FirstWord first = FirstWordOf(table[0], lowTolerance);
    std::size_t p = 0;
    // A block's test reads one byte past its last offset, still inside the last table's place.
    for (; offsets - p >= kBlockOffsets; p += kBlockOffsets) {
        if (!BlockMayMatch(data + p, first)) continue;
        for (std::size_t i = p; i < p + kBlockOffsets; ++i)
            if (TableMatchesAt(data + i, table, lowTolerance)) return i;
    }
    for (; p < offsets; ++p)
        if (TableMatchesAt(data + p, table, lowTolerance)) return p;
    return std::nullopt;
}

void WriteTable(a_byte& image, std::size_t offset, std::span<const std::int16_t> table) {
    for (std::size_t k = 0; k < table.size(); ++k)
        WriteLittleEndian16(image.data() + offset + 2 * k, static_cast<std::uint16_t>(table[k]));
}

}  // namespace

FmTable BuildFmTable(double scale) {
    FmTable table{};
    for (std::size_t k = 0; k < kFmTableEntries; ++k) {
        // Extended precision, in exactly this order: results next to a half depend on both.
        long double value = 144.0L * NoteFrequencies[k];
        value *= scale;
        value *= 1024;
        value *= 128;
        value /= kFmMasterClock;
        table[k] = Low16(std::floor(value + 0.5L));
    }
    return table;
}

PsgTable BuildPsgTable(double scale) {
    PsgTable table{};
    int note = kPsgFirstNote;
    int octave = kPsgFirstOctave;
    for (std::size_t i = 0; i < kPsgTableEntries; ++i) {
        long double divisor = 32.0L * NoteFrequencies[static_cast<std::size_t>(note)];
        divisor *= scale;
        divisor *= std::ldexp(1.0L, octave);
        table[i] = Low16(std::floor(kPsgClock / divisor + 0.5L));
        if (++note == kNotesPerOctave) {
            note = 0;
            ++octave;
        }
    }
    return table;
}

bool FixFmTable(a_byte& image, double scale) {
    std::optional<std::size_t> at = FindTable(image, BuildFmTable(1.0), kFmLowByteTolerance);
    if (!at) return false;
    WriteTable(image, *at, BuildFmTable(scale));
    return true;
}

bool FixPsgTable(a_byte& image, double scale) {
    std::optional<std::size_t> at = FindTable(image, BuildPsgTable(1.0), kPsgLowByteTolerance);
    if (!at) return false;
    WriteTable(image, *at, BuildPsgTable(scale));
    return true;
}

}  // namespace tarvelo
