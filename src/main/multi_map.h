#pragma once

#include <QImage>
#include <cstdint>
#include <vector>

#include "rom/multi_layout.h"

// The Multi panel's map of the image's slots, drawn to the pixel: 240 x 73 pixels, 40 cells a
// row, each a 5-pixel outline square 6 pixels from the next.
inline constexpr int kMultiMapWidth = 240;
inline constexpr int kMultiMapHeight = 73;

// Pixel rectangle of a cell's outline, corners inclusive; the fill is the square one pixel
// inside it.
struct CellRect {
    std::int64_t left = 0;
    std::int64_t top = 0;
    std::int64_t right = 0;
    std::int64_t bottom = 0;

    bool operator==(const CellRect&) const = default;
};
CellRect MultiMapCellRect(std::int64_t index);

// The map with these cells drawn in their order over a black ground.
QImage DrawMultiMap(const std::vector<tarvelo::MapCell>& cells);
