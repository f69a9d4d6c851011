/*
 * Compares the preset table, entry by entry and in order, with the labels and scales written out
 * here, and checks that a preset's FM scale converts back to its stored position.
 */
#include "gems/gems_presets.h"

#include <gtest/gtest.h>

using namespace tarvelo;

// Both front ends take a preset's scales from here; a wrong factor would retune every game.
TEST(GemsPresets, HandOutTheirScales) {
    struct Case {
        const char* label;
        double fm;
        double psg;
    };
    constexpr Case kCases[] = {
        {"Pellomar", 1.25, 1.5},  {"Very Hi", 2.0, 2.0},    {"Little Hi", 1.5, 1.5},
        {"Default", 1.0, 1.0},    {"Little Low", 0.5, 0.5}, {"Very Low", 0.001, 0.001},
        {"Custom", 0.001, 0.001},
    };
    // Stops the test on a length mismatch, since the loop indexes kCases by the size of
    // kGemsPresets.
    ASSERT_EQ(std::size(kCases), kGemsPresets.size());
    for (std::size_t i = 0; i < kGemsPresets.size(); ++i) {
        SCOPED_TRACE(kCases[i].label);
        EXPECT_STREQ(kGemsPresets[i].label, kCases[i].label);
        EXPECT_EQ(kGemsPresets[i].fmScale(), kCases[i].fm);
        EXPECT_EQ(kGemsPresets[i].psgScale(), kCases[i].psg);
        EXPECT_EQ(StepsOfScale(kGemsPresets[i].fmScale()), kGemsPresets[i].fmPosition);
    }
}
