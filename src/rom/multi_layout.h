#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tarvelo {

// The size text and the slot map of a multi-game image, as pure functions of the number of
// games N, the slot size M (the largest game's size in bytes), the selected entry S and the
// games' file sizes. All arithmetic is 64-bit; negative counts and sizes count as 0.

struct Rgb {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;

    bool operator==(const Rgb&) const = default;
};

namespace map_colour {
inline constexpr Rgb kBackground{0, 0, 0};
inline constexpr Rgb kPlaceholderFill{255, 255, 255};
inline constexpr Rgb kPlaceholderOutline{192, 192, 192};
inline constexpr Rgb kSelectedFill{0, 255, 255};
inline constexpr Rgb kUnselectedFill{0, 0, 0};
// A cell that begins inside the game's own bytes.
inline constexpr Rgb kGameOutline{255, 0, 0};
// A cell that holds only the 0xFF filler after the game.
inline constexpr Rgb kFillerOutline{0, 0, 255};
}  // namespace map_colour

namespace map_geometry {
inline constexpr std::int64_t kColumns = 40;
// Pixels from one cell to the next, gap included.
inline constexpr std::int64_t kPitch = 6;
// Width of a cell's outline square, outline included.
inline constexpr std::int64_t kCellSpan = 5;
// The cell scale grows so that a map never holds this many cells.
inline constexpr std::int64_t kCellLimit = 440;
// Bytes of one cell at the finest scale.
inline constexpr std::int64_t kCellUnitBytes = 16 * 1024;
static_assert(kCellSpan < kPitch, "neighbouring cells keep a gap");
}  // namespace map_geometry

// "<N x floor((M + 1) / 1024)>kbit", or "empty" for an empty list.
std::string MultiSizeText(std::int64_t gameCount, std::int64_t maxGameSize);

struct MultiMapScale {
    std::int64_t cellKiB = 0;       // C: KiB that one cell stands for
    std::int64_t cellsPerGame = 0;  // P: whole cells in one slot of M bytes
    std::int64_t cellCount = 0;     // N x P, never more than kCellLimit - 1

    bool operator==(const MultiMapScale&) const = default;
};

// All zero for an empty list, which draws nothing.
MultiMapScale ComputeMultiMapScale(std::int64_t gameCount, std::int64_t maxGameSize);

struct MapCell {
    std::int64_t index = 0;
    Rgb fill;
    Rgb outline;

    bool operator==(const MapCell&) const = default;
};

// The cells to draw, in drawing order, over a map filled with kBackground: first the
// placeholder pass (cells 0 to (N - 1) x P - 1), then the game pass from cell 0, P cells for
// each game of `fileSizes` in list order. With fewer sizes than N (a refresh that stopped at
// an unreadable game) only the games measured get game cells and the placeholders after them
// stay visible; sizes beyond N are ignored. A selected index outside 0..N-1 selects nothing.
std::vector<MapCell> ComputeMultiMapCells(std::int64_t gameCount, std::int64_t maxGameSize,
                                          std::int64_t selected,
                                          std::span<const std::int64_t> fileSizes);

// Pixel rectangle of a cell's outline, corners inclusive; the fill is the square one pixel
// inside it (left + 1 to right - 1, top + 1 to bottom - 1).
struct CellRect {
    std::int64_t left = 0;
    std::int64_t top = 0;
    std::int64_t right = 0;
    std::int64_t bottom = 0;

    bool operator==(const CellRect&) const = default;
};

CellRect MultiMapCellRect(std::int64_t index);

}  // namespace tarvelo
