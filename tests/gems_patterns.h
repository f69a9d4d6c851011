#pragma once

// The FM and PSG tables of scale 1, as games that use the driver hold them.

#include <array>

namespace tarvelo::test {

inline constexpr std::array<int, 13> kFmScale1 = {644, 682,  723,  766,  811,  859, 910,
                                                  965, 1022, 1083, 1147, 1215, 1288};
inline constexpr std::array<int, 64> kPsgScale1 = {
    1017, 960, 906, 855, 807, 762, 719, 679, 641, 605, 571, 539, 508, 480, 453, 428,
    404,  381, 360, 339, 320, 302, 285, 269, 254, 240, 226, 214, 202, 190, 180, 170,
    160,  151, 143, 135, 127, 120, 113, 107, 101, 95,  90,  85,  80,  76,  71,  67,
    64,   60,  57,  53,  50,  48,  45,  42,  40,  38,  36,  34,  32,  30,  28,  27};

}  // namespace tarvelo::test
