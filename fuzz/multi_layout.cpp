// The multi-game size text and slot map for arbitrary counts, sizes and selections, negative
// and huge ones included. The map never holds 440 cells or more (so every cell lies inside the
// window's map), and within the 2 GiB image limit the figures are the ones of the plain formulas.
//
// Input: a mode byte, then little-endian 64-bit values: the game count N, the slot size M,
// the selection S and the file sizes. Mode bits fold N, M, S and the sizes into small ranges
// so that ordinary lists are reached as often as extreme ones.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "rom/multi_layout.h"

namespace {

using namespace tarvelo;
using Wide = __int128;

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

class Reader {
  public:
    Reader(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    bool Empty() const { return m_size == 0; }
    std::int64_t Next() {
        std::uint8_t bytes[8] = {};
        const std::size_t n = std::min(m_size, sizeof bytes);
        std::memcpy(bytes, m_data, n);
        m_data += n;
        m_size -= n;
        std::uint64_t value = 0;
        for (int i = 7; i >= 0; --i) value = value << 8 | bytes[i];
        return static_cast<std::int64_t>(value);
    }

  private:
    const std::uint8_t* m_data;
    std::size_t m_size;
};

// Folds a value into low - 2 .. high, so that negative values stay reachable.
std::int64_t Fold(std::int64_t value, std::int64_t high) {
    const std::int64_t span = high + 3;
    std::int64_t r = value % span;
    if (r < 0) r += span;
    return r - 2;
}

std::int64_t NonNegative(std::int64_t v) {
    return v < 0 ? 0 : v;
}

void CheckSizeText(std::int64_t n, std::int64_t m) {
    const std::string text = MultiSizeText(n, m);
    if (n <= 0) {
        FUZZ_CHECK(text == "empty");
        return;
    }
    const Wide figure = Wide{n} * ((Wide{NonNegative(m)} + 1) / 1024);
    const std::int64_t shown = figure > kMax ? kMax : static_cast<std::int64_t>(figure);
    FUZZ_CHECK(text == std::to_string(shown) + " KiB");
}

MultiMapScale CheckScale(std::int64_t n, std::int64_t m) {
    const MultiMapScale scale = ComputeMultiMapScale(n, m);
    if (n <= 0) {
        FUZZ_CHECK(scale == MultiMapScale{});
        return scale;
    }
    const std::int64_t size = NonNegative(m);
    FUZZ_CHECK(scale.cellCount >= 0 && scale.cellCount < map_geometry::kCellLimit);
    FUZZ_CHECK(scale.cellKiB >= 16 && scale.cellKiB % 16 == 0);
    FUZZ_CHECK(scale.cellsPerGame == size / (1024 * scale.cellKiB));
    const Wide image = Wide{n} * size;
    if (image <= kMax) {
        FUZZ_CHECK(scale.cellKiB == (image / (440 * 16384) + 1) * 16);
        FUZZ_CHECK(scale.cellCount == n * scale.cellsPerGame);
    }
    if (image < (Wide{1} << 31)) {
        // The two-step form, in KiB, that the panel has always used below the limit.
        const std::int64_t t = static_cast<std::int64_t>(image) / 1024;
        const std::int64_t c = (t / 16 / 440 + 1) * 16;
        FUZZ_CHECK(scale.cellKiB == c);
        FUZZ_CHECK(scale.cellsPerGame == size / 1024 / c);
    }
    return scale;
}

void CheckCells(std::int64_t n, std::int64_t m, std::int64_t selected,
                const std::vector<std::int64_t>& sizes, const MultiMapScale& scale) {
    const std::vector<MapCell> cells = ComputeMultiMapCells(n, m, selected, sizes);
    const std::int64_t count = scale.cellCount;
    const std::int64_t perGame = scale.cellsPerGame;
    const std::int64_t games = NonNegative(n);
    const std::int64_t placeholders =
        count == 0 ? 0
                   : static_cast<std::int64_t>(std::min<Wide>(Wide{games - 1} * perGame, count));
    const std::int64_t measured =
        std::min<std::int64_t>(games, static_cast<std::int64_t>(sizes.size()));
    const std::int64_t gameCells =
        count == 0 ? 0 : static_cast<std::int64_t>(std::min<Wide>(Wide{measured} * perGame, count));
    FUZZ_CHECK(static_cast<std::int64_t>(cells.size()) == placeholders + gameCells);

    for (std::size_t k = 0; k < cells.size(); ++k) {
        const MapCell& cell = cells[k];
        FUZZ_CHECK(cell.index >= 0 && cell.index < count && cell.index < map_geometry::kCellLimit);
        const auto position = static_cast<std::int64_t>(k);
        if (position < placeholders) {
            FUZZ_CHECK(cell.index == position);
            FUZZ_CHECK(cell.kind == MapCellKind::kPlaceholder && !cell.selected);
            continue;
        }
        // Game cells follow each other from cell 0, P to a game.
        const std::int64_t g = position - placeholders;
        FUZZ_CHECK(cell.index == g);
        const std::int64_t game = g / perGame;
        const std::int64_t j = g % perGame;
        const bool isSelected = game == selected;
        FUZZ_CHECK(cell.selected == isSelected);
        const bool ownBytes =
            Wide{j} * scale.cellKiB * 1024 < sizes[static_cast<std::size_t>(game)];
        FUZZ_CHECK(cell.kind == (ownBytes ? MapCellKind::kGame : MapCellKind::kFiller));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t mode = data[0];
    Reader in(data + 1, size - 1);
    std::int64_t n = in.Next();
    std::int64_t m = in.Next();
    std::int64_t s = in.Next();
    if (mode & 1) n = Fold(n, 600);
    if (mode & 2) m = Fold(m, 8 << 20);
    if (mode & 4) s = Fold(s, std::clamp<std::int64_t>(n, 0, 1 << 20));
    std::vector<std::int64_t> sizes;
    while (!in.Empty() && sizes.size() < 1000) {
        std::int64_t f = in.Next();
        if (mode & 8) f = Fold(f, 2 * std::min<std::int64_t>(NonNegative(m), kMax / 4));
        sizes.push_back(f);
    }

    CheckSizeText(n, m);
    const MultiMapScale scale = CheckScale(n, m);
    CheckCells(n, m, s, sizes, scale);
    return 0;
}
