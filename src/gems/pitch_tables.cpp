#include "gems/pitch_tables.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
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

// Offsets are tried in blocks. A vector test tells whether any offset of a block has the high
// bytes of the table's first two words, which the low-byte tolerance leaves exact; only such
// offsets are then tried in full. Testing two words keeps dense runs of a table's first word
// (which real data hold) from costing a full try at every other offset.
constexpr std::size_t kBlockOffsets = 1024;

// Sixteen byte lanes, which every vector unit of interest has (SSE2, NEON).
using ByteLanes = std::uint8_t __attribute__((vector_size(16)));
static_assert(kBlockOffsets % sizeof(ByteLanes) == 0);

inline ByteLanes LoadLanes(const std::uint8_t* at) {
    ByteLanes lanes;
    std::memcpy(&lanes, at, sizeof lanes);
    return lanes;
}

struct HighBytes {
    std::uint8_t first;
    std::uint8_t second;
};

HighBytes HighBytesOf(std::span<const std::int16_t> table) {
    return {static_cast<std::uint8_t>(static_cast<std::uint16_t>(table[0]) >> 8),
            static_cast<std::uint8_t>(static_cast<std::uint16_t>(table[1]) >> 8)};
}

bool HasHighBytes(const std::uint8_t* at, HighBytes high) {
    return at[1] == high.first && at[3] == high.second;
}

// Whether an offset of the block has the two high bytes. Reads at[1 .. kBlockOffsets + 2].
bool BlockMayMatch(const std::uint8_t* at, HighBytes high) {
    ByteLanes any{};
    for (std::size_t i = 0; i < kBlockOffsets; i += sizeof(ByteLanes))
        any |= static_cast<ByteLanes>((LoadLanes(at + i + 1) == high.first) &
                                      (LoadLanes(at + i + 3) == high.second));
    std::uint64_t halves[2];
    std::memcpy(halves, &any, sizeof halves);
    return (halves[0] | halves[1]) != 0;
}

// The first offset at which the table is found, as trying every offset from 0 upwards finds it.
std::optional<std::size_t> FindTable(std::span<const std::uint8_t> image,
                                     std::span<const std::int16_t> table, int lowTolerance) {
    const std::size_t tableBytes = table.size() * 2;
    if (image.size() < tableBytes) return std::nullopt;
    const std::size_t offsets = image.size() - tableBytes + 1;
    const std::uint8_t* data = image.data();
    std::size_t p = 0;
    if (table.size() >= 2) {
        const HighBytes high = HighBytesOf(table);
        // A block's test reads two bytes past its last offset, still inside the table's place.
        for (; offsets - p >= kBlockOffsets; p += kBlockOffsets) {
            if (!BlockMayMatch(data + p, high)) continue;
            for (std::size_t i = p; i < p + kBlockOffsets; ++i)
                if (HasHighBytes(data + i, high) && TableMatchesAt(data + i, table, lowTolerance))
                    return i;
        }
    }
    for (; p < offsets; ++p)
        if (TableMatchesAt(data + p, table, lowTolerance)) return p;
    return std::nullopt;
}

void WriteTable(std::span<std::uint8_t> image, std::size_t offset,
                std::span<const std::int16_t> table) {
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

bool FixFmTable(std::span<std::uint8_t> image, double scale) {
    std::optional<std::size_t> at = FindTable(image, BuildFmTable(1.0), kFmLowByteTolerance);
    if (!at) return false;
    WriteTable(image, *at, BuildFmTable(scale));
    return true;
}

bool FixPsgTable(std::span<std::uint8_t> image, double scale) {
    std::optional<std::size_t> at = FindTable(image, BuildPsgTable(1.0), kPsgLowByteTolerance);
    if (!at) return false;
    WriteTable(image, *at, BuildPsgTable(scale));
    return true;
}

}  // namespace tarvelo
