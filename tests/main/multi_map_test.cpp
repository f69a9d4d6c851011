#include <gtest/gtest.h>

#include "main/multi_map.h"

namespace {

TEST(MultiMap, CellGeometry) {
    struct Case {
        std::int64_t index;
        CellRect rect;
    };
    constexpr Case kCases[] = {
        {0, {0, 0, 4, 4}},   {1, {6, 0, 10, 4}},      {39, {234, 0, 238, 4}},
        {40, {0, 6, 4, 10}}, {64, {144, 6, 148, 10}}, {439, {234, 60, 238, 64}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(MultiMapCellRect(c.index), c.rect);
    }
}

}  // namespace
