#include <gtest/gtest.h>

#include <vector>

#include "main/title_wave.h"

namespace {

constexpr int kLabelWidth = 153;
constexpr int kPixelsPerTrace = 2 * 100;

TEST(TitleWaveTest, PhasesAdvanceTogetherAndWrapAfterSixtyTwo) {
    struct Case {
        WavePhases before;
        WavePhases after;
    };
    const Case cases[] = {
        {{0, 0}, {1, 1}}, {{61, 61}, {62, 62}}, {{62, 62}, {0, 0}}, {{62, 5}, {0, 6}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.before.a << "," << c.before.b);
        const WavePhases after = AdvanceWavePhases(c.before);
        EXPECT_EQ(after.a, c.after.a);
        EXPECT_EQ(after.b, c.after.b);
    }
    WavePhases phases;
    for (int step = 0; step < kWavePeriod; ++step) phases = AdvanceWavePhases(phases);
    EXPECT_EQ(phases.a, 0);
    EXPECT_EQ(phases.b, 0);
}

// The first step erases the traces at phase 0 and draws them at phase 1:
// red at 143 - round(10 sin(0.05 (i + 2))), green at 143 - round(10 sin(0.05 (i + 65))).
TEST(TitleWaveTest, FirstStepErasesPhaseZeroAndDrawsPhaseOne) {
    const std::vector<WavePixel> pixels = TitleWaveStep({0, 0}, kLabelWidth);
    ASSERT_EQ(pixels.size(), 4u * kPixelsPerTrace);
    const std::vector<WavePixel> erased = WaveTracePixels({0, 0}, kLabelWidth);
    for (std::size_t k = 0; k < 2u * kPixelsPerTrace; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(pixels[k].x, erased[k].x);
        EXPECT_EQ(pixels[k].y, erased[k].y);
        EXPECT_EQ(pixels[k].colour, kWaveBackground);
    }
    struct Step {
        int i, xA, xB, y;
    };
    // Unclipped: xB(30) = 153 lies just right of the label.
    constexpr Step kSteps[] = {{1, 142, 145, 0},
                               {10, 137, 149, 1},
                               {30, 133, 153, 3},
                               {57, 141, 145, 5},
                               {100, 152, 134, 10}};
    for (const Step& s : kSteps) {
        SCOPED_TRACE(s.i);
        const WavePixel* drawn = &pixels[2 * kPixelsPerTrace + 4 * (s.i - 1)];
        const int xs[] = {s.xA, s.xA + 1, s.xB, s.xB + 1};
        const QColor colours[] = {kWaveColourA, kWaveColourA, kWaveColourB, kWaveColourB};
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(drawn[k].x, xs[k]);
            EXPECT_EQ(drawn[k].y, s.y);
            EXPECT_EQ(drawn[k].colour, colours[k]);
        }
    }
}

TEST(TitleWaveTest, TracesFollowTheStripsRightEdge) {
    for (int width : {153, 40, 5}) {
        SCOPED_TRACE(width);
        for (const WavePixel& pixel : WaveTracePixels({17, 17}, width)) {
            EXPECT_GE(pixel.x, width - 20);
            EXPECT_LE(pixel.x, width + 1);
            EXPECT_GE(pixel.y, 0);
            EXPECT_LE(pixel.y, 10);
        }
    }
}

}  // namespace
