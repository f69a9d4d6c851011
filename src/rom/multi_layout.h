#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tarvelo {

// The size text and the slot map of a multi-game image, as pure functions of the number of
// games N, the slot size M (the largest game's size in bytes), the selected entry S and the
// games' file sizes. All arithmetic is 64-bit; negative counts and sizes count as 0.

namespace map_geometry {
// The cell scale grows so that a map never holds this many cells.
inline constexpr std::int64_t kCellLimit = 440;
// Bytes of one cell at the finest scale.
inline constexpr std::int64_t kCellUnitBytes = 16 * 1024;
}  // namespace map_geometry

// "<N x floor((M + 1) / 1024)> KiB", or "empty" for an empty list.
std::string MultiSizeText(std::int64_t gameCount, std::int64_t maxGameSize);

struct MultiMapScale {
    std::int64_t cellKiB = 0;       // C: KiB that one cell stands for
    std::int64_t cellsPerGame = 0;  // P: whole cells in one slot of M bytes
    std::int64_t cellCount = 0;     // N x P, never more than kCellLimit - 1

    bool operator==(const MultiMapScale&) const = default;
};

// All zero for an empty list, which draws nothing.
MultiMapScale ComputeMultiMapScale(std::int64_t gameCount, std::int64_t maxGameSize);

// What a cell of the map stands for; the window decides how each looks.
enum class MapCellKind {
    kPlaceholder,  // a slot of the image, before the game pass covers it
    kGame,         // begins inside the game's own bytes
    kFiller,       // holds only the 0xFF filler after the game
};

struct MapCell {
    std::int64_t index = 0;
    MapCellKind kind = MapCellKind::kPlaceholder;
    bool selected = false;  // a cell of the selected game

    bool operator==(const MapCell&) const = default;
};

// The cells to draw, in drawing order, over an empty map: first the
// placeholder pass (cells 0 to (N - 1) x P - 1), then the game pass from cell 0, P cells for
// each game of `fileSizes` in list order. With fewer sizes than N (a refresh that stopped at
// an unreadable game) only the games measured get game cells and the placeholders after them
// stay visible; sizes beyond N are ignored. A selected index outside 0..N-1 selects nothing.
std::vector<MapCell> ComputeMultiMapCells(std::int64_t gameCount, std::int64_t maxGameSize,
                                          std::int64_t selected,
                                          std::span<const std::int64_t> fileSizes);

}  // namespace tarvelo
