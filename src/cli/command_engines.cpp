// engines: rows of the sound-engine reference table, looked up by title.

#include <string>
#include <vector>

#include <QString>

#include "cli/cli_args.h"
#include "cli/cli_commands.h"
#include "cli/cli_support.h"
#include "main/sound_engine_table.h"

namespace tarvelo::cli {

namespace {

QString FromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

int RunEngines(std::span<const std::string> args) {
    const ParsedArgs parsed = ParseArgs(args, {});
    // Words given unquoted are one text, as a title is typed.
    std::string text;
    for (const std::string& word : parsed.operands()) text += (text.empty() ? "" : " ") + word;
    const QString wanted = FromUtf8(text);

    const std::vector<SoundEngineRow> rows = SoundEngineRows();
    // The table is compiled in; an empty one means a broken build, not "no such game".
    if (rows.empty()) {
        ReportError("the sound-engine table is missing from this program");
        return kExitFailure;
    }
    for (const SoundEngineRow& row : rows) {
        // Titles are UTF-8 ("Férias"), so the case is folded beyond ASCII.
        if (!FromUtf8(row.title).contains(wanted, Qt::CaseInsensitive)) continue;
        WriteOut(row.title + "\t" + row.engine + "\n");
    }
    return kExitSuccess;
}

}  // namespace tarvelo::cli
