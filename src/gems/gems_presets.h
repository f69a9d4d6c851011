#pragma once

#include <array>

namespace tarvelo {

// A retuning preset: scales in thousandths, as the panel's up-downs hold them.
struct GemsPreset {
    const char* label;
    int fmPosition;
    int psgPosition;
    bool custom;  // the scale boxes are editable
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
