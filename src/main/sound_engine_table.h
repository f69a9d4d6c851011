#pragma once

#include <string>
#include <string_view>
#include <vector>

// One game of the sound-engine reference table, with where the pairing was found.
struct SoundEngineRow {
    std::string title;
    std::string engine;
    std::string source;
};

// The table as compiled into the program, in its order (grouped by engine label).
std::vector<SoundEngineRow> SoundEngineRows();

// Reads tab-separated text with a title line; fields a line lacks stay empty, so a checker
// sees the gap instead of the row vanishing.
std::vector<SoundEngineRow> ParseSoundEngineTable(std::string_view tsv);
