#pragma once

#include <QColor>
#include <cstdint>
#include <vector>

// The two sine traces drawn into the right end of the "Information" caption strip.

struct WavePhases {
    std::int32_t a = 0;
    std::int32_t b = 0;
};

struct WavePixel {
    int x = 0;
    int y = 0;
    QColor colour;
};

// Both phases count 0 to 62; the picture repeats every 63 steps.
constexpr std::int32_t kWavePeriod = 63;

inline const QColor kWaveBackground{0, 64, 128};
inline const QColor kWaveColourA{255, 0, 0};
inline const QColor kWaveColourB{0, 128, 0};

WavePhases AdvanceWavePhases(WavePhases phases);

// The pixels of both traces at `phases` on a strip `width` pixels wide, in drawing order
// (trace A before trace B at each step), unclipped.
std::vector<WavePixel> WaveTracePixels(WavePhases phases, int width, QColor a = kWaveColourA,
                                       QColor b = kWaveColourB);

// One animation step from `phases`: the old traces erased, then the traces at the advanced
// phases drawn, in the order they must be set.
std::vector<WavePixel> TitleWaveStep(WavePhases phases, int width);
