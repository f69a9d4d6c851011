#include "rom/region.h"

namespace tarvelo {

namespace {

struct Area {
    char letter;
    unsigned bit;
    const char* name;
};

constexpr Area kAreas[] = {
    {'J', 1, "Japan"},
    {'\0', 2, "Asia"},
    {'U', 4, "Americas"},
    {'E', 8, "Europe"},
};

constexpr std::size_t kLetterBytes = 3;

std::optional<unsigned> HexValue(char c) {
    if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
    if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
    if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
    return std::nullopt;
}

}  // namespace

RegionReading ReadRegion(std::string_view field) {
    RegionReading reading;
    const std::string_view letters = field.substr(0, kLetterBytes);
    for (const Area& area : kAreas)
        if (area.letter != '\0' && letters.find(area.letter) != std::string_view::npos)
            reading.letters.push_back(area.name);
    if (field.empty()) return reading;
    if (const std::optional<unsigned> value = HexValue(field.front())) {
        reading.digit = field.front();
        for (const Area& area : kAreas)
            if (*value & area.bit) reading.digitAreas.push_back(area.name);
    }
    return reading;
}

}  // namespace tarvelo
