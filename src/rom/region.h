#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvelo {

// The region field (0x1F0, 16 bytes) read in both of its forms. The same bytes can be either:
// "E" is Europe as a letter and Japan-50 Hz, Americas and Europe as a digit.
struct RegionReading {
    // The older form: the letters J, U and E among the field's first three bytes, in that
    // order: "Japan", "Americas", "Europe".
    std::vector<std::string> letters;
    // The newer form: the first byte as one hexadecimal digit (0-9, A-F, a-f), each bit an
    // area: 1 Japan, 2 Asia, 4 Americas, 8 Europe. Empty when the byte is no such digit.
    std::optional<char> digit;
    std::vector<std::string> digitAreas;
};

RegionReading ReadRegion(std::string_view field);

}  // namespace tarvelo
