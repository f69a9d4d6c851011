#include "gems/pitch_tables.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <span>
#include <utility>

#include "gems/block_scan.h"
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
using gems_scan::HighBytes;
using gems_scan::kBlockOffsets;

HighBytes HighBytesOf(std::span<const std::int16_t> table) {
    return {static_cast<std::uint8_t>(static_cast<std::uint16_t>(table[0]) >> 8),
            static_cast<std::uint8_t>(static_cast<std::uint16_t>(table[1]) >> 8)};
}

bool HasHighBytes(const std::uint8_t* at, HighBytes high) {
    return at[1] == high.first && at[3] == high.second;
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
        const gems_scan::BlockScan scan = gems_scan::BestBlockScan();
        // A block's test reads two bytes past its last offset, still inside the table's place.
        while (const std::size_t blocks = (offsets - p) / kBlockOffsets) {
            const std::size_t skipped = scan(data + p, blocks, high, high).block;
            p += skipped * kBlockOffsets;
            if (skipped == blocks) break;
            for (std::size_t i = p; i < p + kBlockOffsets; ++i)
                if (HasHighBytes(data + i, high) && TableMatchesAt(data + i, table, lowTolerance))
                    return i;
            p += kBlockOffsets;
        }
    }
    for (; p < offsets; ++p)
        if (TableMatchesAt(data + p, table, lowTolerance)) return p;
    return std::nullopt;
}

// The first offsets at which two tables are found, as FindTable finds each, in one pass: the
// tables' high bytes are tested on the same loaded lanes.
std::pair<std::optional<std::size_t>, std::optional<std::size_t>> FindBothTables(
    std::span<const std::uint8_t> image, std::span<const std::int16_t> first, int firstTolerance,
    std::span<const std::int16_t> second, int secondTolerance) {
    const std::size_t longer = std::max(first.size(), second.size()) * 2;
    if (first.size() < 2 || second.size() < 2 || image.size() < longer + kBlockOffsets)
        return {FindTable(image, first, firstTolerance), FindTable(image, second, secondTolerance)};
    const std::uint8_t* data = image.data();
    const HighBytes highA = HighBytesOf(first), highB = HighBytesOf(second);
    const gems_scan::BlockScan scan = gems_scan::BestBlockScan();
    std::optional<std::size_t> foundA, foundB;
    // The blocks stop where the longer table no longer fits; each search goes on alone from there.
    const std::size_t offsets = image.size() - longer + 1;
    std::size_t p = 0;
    while (!(foundA && foundB)) {
        const std::size_t blocks = (offsets - p) / kBlockOffsets;
        if (blocks == 0) break;
        // Once one table is found, the test looks for the other alone.
        const auto [skipped, hits] =
            scan(data + p, blocks, foundA ? highB : highA, foundB ? highA : highB);
        p += skipped * kBlockOffsets;
        if (skipped == blocks) break;
        for (std::size_t i = p; i < p + kBlockOffsets && !foundA && hits.first; ++i)
            if (HasHighBytes(data + i, highA) && TableMatchesAt(data + i, first, firstTolerance))
                foundA = i;
        for (std::size_t i = p; i < p + kBlockOffsets && !foundB && hits.second; ++i)
            if (HasHighBytes(data + i, highB) && TableMatchesAt(data + i, second, secondTolerance))
                foundB = i;
        p += kBlockOffsets;
    }
    auto rest = [&](std::span<const std::int16_t> table, int tolerance) {
        std::optional<std::size_t> at = FindTable(image.subspan(p), table, tolerance);
        if (at) *at += p;
        return at;
    };
    if (!foundA) foundA = rest(first, firstTolerance);
    if (!foundB) foundB = rest(second, secondTolerance);
    return {foundA, foundB};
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

GemsTablesFixed FixGemsTables(std::span<std::uint8_t> image, double fmScale, double psgScale) {
    const FmTable fm = BuildFmTable(1.0);
    const PsgTable psg = BuildPsgTable(1.0);
    auto [fmAt, psgAt] = FindBothTables(image, fm, kFmLowByteTolerance, psg, kPsgLowByteTolerance);
    if (!fmAt) {
        if (psgAt) WriteTable(image, *psgAt, BuildPsgTable(psgScale));
        return {false, psgAt.has_value()};
    }
    WriteTable(image, *fmAt, BuildFmTable(fmScale));
    // The PSG search runs on the image as the FM rewrite left it. Only places that overlap the
    // rewritten bytes can have changed: one before them stays the first, and past them the
    // image is as it was.
    const std::size_t written = *fmAt, writtenEnd = *fmAt + kFmTableBytes;
    const std::size_t overlapFrom = written >= kPsgTableBytes ? written - kPsgTableBytes + 1 : 0;
    if (!psgAt || *psgAt >= overlapFrom) {
        std::optional<std::size_t> found;
        for (std::size_t q = overlapFrom;
             q < writtenEnd && q + kPsgTableBytes <= image.size() && !found; ++q)
            if (TableMatchesAt(image.data() + q, psg, kPsgLowByteTolerance)) found = q;
        if (!found && psgAt) {
            if (*psgAt >= writtenEnd) {
                found = psgAt;
            } else {
                found = FindTable(image.subspan(writtenEnd), psg, kPsgLowByteTolerance);
                if (found) *found += writtenEnd;
            }
        }
        psgAt = found;
    }
    if (psgAt) WriteTable(image, *psgAt, BuildPsgTable(psgScale));
    return {true, psgAt.has_value()};
}

}  // namespace tarvelo
