#pragma once

#include <array>

namespace tarvelo {

// Scales step by thousandths: the panel's up-downs hold a scale as a whole number of steps.
inline constexpr double kScaleStepsPerUnit = 1000.0;

constexpr double ScaleOfSteps(int steps) {
    return steps / kScaleStepsPerUnit;
}
// Unrounded; the caller rounds to a whole step as its control needs.
constexpr double StepsOfScale(double scale) {
    return scale * kScaleStepsPerUnit;
}

// A retuning preset, its scales in steps as the panel's up-downs hold them.
struct GemsPreset {
    const char* label;
    int fmPosition;
    int psgPosition;
    bool custom;  // the scale boxes are editable

    constexpr double fmScale() const { return ScaleOfSteps(fmPosition); }
    constexpr double psgScale() const { return ScaleOfSteps(psgPosition); }
};

inline constexpr std::array<GemsPreset, 7> kGemsPresets = {{
    {"Pellomar", 1250, 1500, false},
    {"Very Hi", 2000, 2000, false},
    {"Little Hi", 1500, 1500, false},
    {"Default", 1000, 1000, false},
    {"Little Low", 500, 500, false},
    {"Very Low", 1, 1, false},
    {"Custom", 1, 1, true},
}};

}  // namespace tarvelo
