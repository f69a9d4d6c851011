#pragma once

#include <span>
#include <string_view>
#include <vector>

namespace tarvelo {

// One game of the sound-engine reference table, with the public source that states the pairing.
struct SoundEngineRow {
    std::string_view title;
    std::string_view engine;
    std::string_view source;
};

// The table compiled into the program, in its order (grouped by engine label). The rows are
// static data generated from data/sound_engines.tsv at build time.
std::span<const SoundEngineRow> SoundEngineRows();

// Reads tab-separated text with a title line; the rows view into `tsv`. Fields a line lacks
// stay empty, so a checker sees the gap instead of the row vanishing.
std::vector<SoundEngineRow> ParseSoundEngineTable(std::string_view tsv);

}  // namespace tarvelo
