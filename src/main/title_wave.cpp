#include "main/title_wave.h"

#include <cmath>

namespace {

constexpr int kSteps = 100;
constexpr int kAmplitude = 10;
constexpr int kRightMargin = 10;
constexpr long double kStepAngle = 0.05L;

// Halves round to the even neighbour, as the run-time library's rounding does.
int TraceX(int width, int step, std::int32_t shift) {
    const long double wave = kAmplitude * std::sin(kStepAngle * (step + shift));
    return width - static_cast<int>(std::nearbyint(wave)) - kRightMargin;
}

}  // namespace

WavePhases AdvanceWavePhases(WavePhases phases) {
    phases.b = phases.b + 1 >= kWavePeriod ? 0 : phases.b + 1;
    phases.a = phases.a + 1 >= kWavePeriod ? 0 : phases.a + 1;
    return phases;
}

std::vector<WavePixel> WaveTracePixels(WavePhases phases, int width, QColor a, QColor b) {
    std::vector<WavePixel> pixels;
    pixels.reserve(4 * kSteps);
    for (int i = 1; i <= kSteps; ++i) {
        const int y = i / 10;
        const int xa = TraceX(width, i, 2 * phases.a);
        const int xb = TraceX(width, i, kWavePeriod + 2 * phases.b);
        pixels.push_back({xa, y, a});
        pixels.push_back({xa + 1, y, a});
        pixels.push_back({xb, y, b});
        pixels.push_back({xb + 1, y, b});
    }
    return pixels;
}

std::vector<WavePixel> TitleWaveStep(WavePhases phases, int width) {
    std::vector<WavePixel> pixels =
        WaveTracePixels(phases, width, kWaveBackground, kWaveBackground);
    const std::vector<WavePixel> drawn = WaveTracePixels(AdvanceWavePhases(phases), width);
    pixels.insert(pixels.end(), drawn.begin(), drawn.end());
    return pixels;
}
