#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "rom/multi_layout.h"

using namespace tarvelo;

namespace {

constexpr std::int64_t kKiB = 1024;
constexpr std::int64_t kMiB = 1024 * kKiB;

std::vector<std::int64_t> SameSizes(std::int64_t count, std::int64_t size) {
    return std::vector<std::int64_t>(static_cast<std::size_t>(count), size);
}

}  // namespace

TEST(MultiLayout, WorkedExamples) {
    struct Case {
        std::int64_t games;
        std::int64_t maxGameSize;
        std::int64_t cellKiB;
        std::int64_t cellsPerGame;
        std::int64_t cells;
        const char* sizeText;
    };
    constexpr Case kCases[] = {
        {1, 524288, 16, 32, 32, "512 KiB"},
        {4, 1048576, 16, 64, 256, "4096 KiB"},
        {8, 1048576, 32, 32, 256, "8192 KiB"},
        {2, 4194304, 32, 128, 256, "8192 KiB"},
        {10, 3 * 1048576, 80, 38, 380, "30720 KiB"},
        {100, 65536, 16, 4, 400, "6400 KiB"},
        {1, 8192, 16, 0, 0, "8 KiB"},
        // The size text counts started units only from M + 1 on.
        {3, 524288, 16, 32, 96, "1536 KiB"},
        {1, 1023, 16, 0, 0, "1 KiB"},
        {1, 1022, 16, 0, 0, "0 KiB"},
        // Just below and at one step of 440 cells of 16 KiB.
        {1, 440 * 16384 - 1, 16, 439, 439, "7040 KiB"},
        {1, 440 * 16384, 32, 220, 220, "7040 KiB"},
        {0, 0, 0, 0, 0, "empty"},
        {0, 524288, 0, 0, 0, "empty"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << "N=" << c.games << " M=" << c.maxGameSize);
        EXPECT_EQ(MultiSizeText(c.games, c.maxGameSize), c.sizeText);
        EXPECT_EQ(ComputeMultiMapScale(c.games, c.maxGameSize),
                  (MultiMapScale{c.cellKiB, c.cellsPerGame, c.cells}));
        // Every cell of every slot is drawn by the game pass, and only those.
        auto drawn =
            ComputeMultiMapCells(c.games, c.maxGameSize, -1, SameSizes(c.games, c.maxGameSize));
        std::set<std::int64_t> indexes;
        for (const MapCell& cell : drawn) indexes.insert(cell.index);
        EXPECT_EQ(static_cast<std::int64_t>(indexes.size()), c.cells);
        if (!indexes.empty()) {
            EXPECT_EQ(*indexes.rbegin(), c.cells - 1);
        }
    }
}

// Drawing order matters: the placeholders must come first so that the games cover them.
TEST(MultiLayout, TwoGamesDrawPlaceholdersThenGameCells) {
    std::vector<std::int64_t> sizes{1 * kMiB, 512 * kKiB};
    EXPECT_EQ(MultiSizeText(2, kMiB), "2048 KiB");
    EXPECT_EQ(ComputeMultiMapScale(2, kMiB), (MultiMapScale{16, 64, 128}));
    auto cells = ComputeMultiMapCells(2, kMiB, 0, sizes);
    ASSERT_EQ(cells.size(), 64u + 128u);
    for (std::int64_t n = 0; n < 64; ++n)
        EXPECT_EQ(cells[n], (MapCell{n, MapCellKind::kPlaceholder, false})) << n;
    for (std::int64_t j = 0; j < 64; ++j)
        EXPECT_EQ(cells[64 + j], (MapCell{j, MapCellKind::kGame, true})) << j;
    for (std::int64_t j = 0; j < 64; ++j) {
        const MapCellKind kind = j < 32 ? MapCellKind::kGame : MapCellKind::kFiller;
        EXPECT_EQ(cells[128 + j], (MapCell{64 + j, kind, false})) << j;
    }
}

TEST(MultiLayout, SingleGames) {
    auto cells = ComputeMultiMapCells(1, 512 * kKiB, 0, SameSizes(1, 512 * kKiB));
    ASSERT_EQ(cells.size(), 32u);
    for (std::int64_t j = 0; j < 32; ++j)
        EXPECT_EQ(cells[j], (MapCell{j, MapCellKind::kGame, true})) << j;
    // A slot smaller than one cell draws nothing.
    EXPECT_TRUE(ComputeMultiMapCells(1, 8 * kKiB, 0, SameSizes(1, 8 * kKiB)).empty());
}

// A refresh that stopped at an unreadable game keeps the placeholders of the games after it.
TEST(MultiLayout, FewerSizesLeavePlaceholdersAfterTheMeasuredGames) {
    std::vector<std::int64_t> measured{kMiB};
    auto cells = ComputeMultiMapCells(3, kMiB, 2, measured);
    // Placeholders 0..127, then the first game's 64 cells; nothing for games 1 and 2.
    ASSERT_EQ(cells.size(), 128u + 64u);
    EXPECT_EQ(cells.back(), (MapCell{63, MapCellKind::kGame, false}));
    EXPECT_EQ(cells[127], (MapCell{127, MapCellKind::kPlaceholder, false}));
}

TEST(MultiLayout, GrownOrSelectedOutOfRange) {
    // A file that grew past M is all red; a selection outside the list fills nothing aqua.
    std::vector<std::int64_t> sizes{3 * kMiB};
    for (std::int64_t selected : {std::int64_t{-1}, std::int64_t{1}, std::int64_t{-7}}) {
        SCOPED_TRACE(selected);
        for (const MapCell& cell : ComputeMultiMapCells(1, kMiB, selected, sizes))
            EXPECT_EQ(cell, (MapCell{cell.index, MapCellKind::kGame, false}));
    }
}

// Images of 2 GiB and beyond: no overflow (checked under UBSan), and never more cells than
// the map holds.
TEST(MultiLayout, HugeImagesStayBounded) {
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();
    struct Case {
        std::int64_t games;
        std::int64_t maxGameSize;
        const char* sizeText;
    };
    const Case kCases[] = {
        {2, 1024 * kMiB, "2097152 KiB"},
        {3, 1024 * kMiB, "3145728 KiB"},
        {kInt32Max, kInt32Max, "4503599625273344 KiB"},
        {1, kMax, "9007199254740992 KiB"},
        {1 << 20, kMax / 4, "9223372036854775807 KiB"},
        {kMax, kMax, "9223372036854775807 KiB"},
        {kMax, 1, "0 KiB"},
        {-5, kMiB, "empty"},
        {2, -kMiB, "0 KiB"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << "N=" << c.games << " M=" << c.maxGameSize);
        EXPECT_EQ(MultiSizeText(c.games, c.maxGameSize), c.sizeText);
        MultiMapScale scale = ComputeMultiMapScale(c.games, c.maxGameSize);
        EXPECT_LT(scale.cellCount, map_geometry::kCellLimit);
        std::vector<std::int64_t> sizes(16, c.maxGameSize);
        auto cells = ComputeMultiMapCells(c.games, c.maxGameSize, 0, sizes);
        EXPECT_LE(cells.size(), 2u * static_cast<std::size_t>(map_geometry::kCellLimit));
        for (const MapCell& cell : cells) {
            ASSERT_GE(cell.index, 0);
            ASSERT_LT(cell.index, scale.cellCount);
        }
    }
}
