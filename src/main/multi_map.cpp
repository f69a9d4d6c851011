#include "main/multi_map.h"

#include <QColor>

namespace {

constexpr std::int64_t kColumns = 40;
// Pixels from one cell to the next, gap included.
constexpr std::int64_t kPitch = 6;
// Width of a cell's outline square, outline included.
constexpr std::int64_t kCellSpan = 5;
static_assert(kCellSpan < kPitch, "neighbouring cells keep a gap");
// The most cells a map holds fit inside it.
static_assert(kColumns * kPitch <= kMultiMapWidth);
static_assert((tarvelo::map_geometry::kCellLimit - 2) / kColumns * kPitch + kCellSpan <=
              kMultiMapHeight);

const QColor kBackground(0, 0, 0);
const QColor kPlaceholderFill(255, 255, 255);
const QColor kPlaceholderOutline(192, 192, 192);
const QColor kSelectedFill(0, 255, 255);
const QColor kUnselectedFill(0, 0, 0);
const QColor kGameOutline(255, 0, 0);
const QColor kFillerOutline(0, 0, 255);

}  // namespace

CellRect MultiMapCellRect(std::int64_t index) {
    const std::int64_t left = index % kColumns * kPitch;
    const std::int64_t top = index / kColumns * kPitch;
    return {left, top, left + kCellSpan - 1, top + kCellSpan - 1};
}

QImage DrawMultiMap(const std::vector<tarvelo::MapCell>& cells) {
    using tarvelo::MapCellKind;
    QImage map(kMultiMapWidth, kMultiMapHeight, QImage::Format_RGB32);
    map.fill(kBackground);
    auto put = [&map](std::int64_t x, std::int64_t y, const QColor& colour) {
        if (x >= 0 && y >= 0 && x < kMultiMapWidth && y < kMultiMapHeight)
            map.setPixelColor(static_cast<int>(x), static_cast<int>(y), colour);
    };
    for (const tarvelo::MapCell& cell : cells) {
        const CellRect r = MultiMapCellRect(cell.index);
        const bool placeholder = cell.kind == MapCellKind::kPlaceholder;
        const QColor& outline = placeholder                       ? kPlaceholderOutline
                                : cell.kind == MapCellKind::kGame ? kGameOutline
                                                                  : kFillerOutline;
        const QColor& fill = placeholder     ? kPlaceholderFill
                             : cell.selected ? kSelectedFill
                                             : kUnselectedFill;
        for (std::int64_t y = r.top; y <= r.bottom; ++y)
            for (std::int64_t x = r.left; x <= r.right; ++x) {
                const bool edge = x == r.left || x == r.right || y == r.top || y == r.bottom;
                put(x, y, edge ? outline : fill);
            }
    }
    return map;
}
