// engines: rows of the sound-engine reference table, looked up by title.

#include <string>

#include "cli/cli_args.h"
#include "cli/cli_commands.h"
#include "cli/cli_support.h"
#include "engines/sound_engine_table.h"
#include "engines/title_search.h"

namespace tarvelo::cli {

int RunEngines(std::span<const std::string> args) {
    const ParsedArgs parsed = ParseArgs(args, {});
    // Words given unquoted are one text, as a title is typed.
    std::string text;
    for (const std::string& word : parsed.operands()) text += (text.empty() ? "" : " ") + word;

    bool found = false;
    for (const SoundEngineRow& row : SoundEngineRows()) {
        if (!TitleContains(row.title, text)) continue;
        WriteOut(std::string(row.title) + "\t" + std::string(row.engine) + "\n");
        found = true;
    }
    // As grep does, so that a script can tell "no such game" from a list.
    return found ? kExitSuccess : kExitFailure;
}

}  // namespace tarvelo::cli
