/*
 * Splits tab-separated text into rows without copying: each line is cut off the front of the text,
 * then each field off the front of that line.
 */
#include "engines/sound_engine_table.h"

namespace tarvelo {

namespace {

std::string_view NextField(std::string_view& line) {
    const std::size_t tab = line.find('\t');
    std::string_view field = line.substr(0, tab);
    // Without a tab the field takes all that is left and the line becomes empty, so further calls
    // give empty fields: "A\tB" reads as "A", "B", "".
    line = tab == std::string_view::npos ? std::string_view() : line.substr(tab + 1);
    return field;
}

}  // namespace

std::vector<SoundEngineRow> ParseSoundEngineTable(std::string_view tsv) {
    std::vector<SoundEngineRow> rows;
    bool titleLine = true;
    while (!tsv.empty()) {
        const std::size_t end = tsv.find('\n');
        std::string_view line = tsv.substr(0, end);
        tsv = end == std::string_view::npos ? std::string_view() : tsv.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (titleLine) {
            titleLine = false;
            continue;
        }
        if (line.empty()) continue;
        SoundEngineRow row;
        row.title = NextField(line);
        row.engine = NextField(line);
        row.source = NextField(line);
        rows.push_back(row);
    }
    return rows;
}

}  // namespace tarvelo
