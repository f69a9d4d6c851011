#pragma once

// The FM and PSG tables of scale 1, as games that use the driver hold them.

#include <array>
#include <cstddef>

#include "gems/pitch_tables.h"
#include "test_support.h"

namespace tarvelo::test {

inline constexpr std::array<int, 13> kFmScale1 = {644, 682,  723,  766,  811,  859, 910,
                                                  965, 1022, 1083, 1147, 1215, 1288};
inline constexpr std::array<int, 64> kPsgScale1 = {
    1017, 960, 906, 855, 807, 762, 719, 679, 641, 605, 571, 539, 508, 480, 453, 428,
    404,  381, 360, 339, 320, 302, 285, 269, 254, 240, 226, 214, 202, 190, 180, 170,
    160,  151, 143, 135, 127, 120, 113, 107, 101, 95,  90,  85,  80,  76,  71,  67,
    64,   60,  57,  53,  50,  48,  45,  42,  40,  38,  36,  34,  32,  30,  28,  27};

// Where GemsGame puts the tables: before the cartridge header, so that an image of any size
// from kGemsGameTablesEnd on holds both and its header reads as before.
inline constexpr std::size_t kGemsGameFmAt = 0x20;
inline constexpr std::size_t kGemsGamePsgAt = 0x40;
inline constexpr std::size_t kGemsGameTablesEnd = kGemsGamePsgAt + 2 * kPsgScale1.size();

template <typename Words>
void PlaceGemsWords(Bytes& image, std::size_t at, const Words& words) {
    for (int word : words) {
        image.at(at++) = static_cast<std::uint8_t>(word & 0xFF);
        image.at(at++) = static_cast<std::uint8_t>((word >> 8) & 0xFF);
    }
}

// `image` with both tables of scale 1 where GemsGame puts them: a game the GEMS run retunes.
inline Bytes GemsGame(Bytes image) {
    PlaceGemsWords(image, kGemsGameFmAt, kFmScale1);
    PlaceGemsWords(image, kGemsGamePsgAt, kPsgScale1);
    return image;
}

// A GemsGame as a run with these scales leaves it before the checksum.
inline Bytes RetunedGemsGame(Bytes image, double fmScale, double psgScale) {
    PlaceGemsWords(image, kGemsGameFmAt, BuildFmTable(fmScale));
    PlaceGemsWords(image, kGemsGamePsgAt, BuildPsgTable(psgScale));
    return image;
}

}  // namespace tarvelo::test
