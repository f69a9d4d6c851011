// info: the information panel's text, or every header field as JSON.

#include <string>
#include <vector>

#include "cli/cli_args.h"
#include "cli/cli_commands.h"
#include "cli/cli_json.h"
#include "cli/cli_support.h"
#include "cli/file_walk.h"
#include "cli/terminal_text.h"
#include "platform/errors.h"
#include "rom/file_kind.h"
#include "rom/header_text.h"
#include "rom/rom_header.h"
#include "rom/smd_header.h"

namespace tarvelo::cli {

namespace {

constexpr OptionRule kInfoOptions[] = {{"json", 0, false}, {"recursive", 'r', false}};

constexpr char kNotAnImageText[] = "not a .bin, .gen or .smd image";

// Reads the image as the panel decides by its extension and describes it with `plain` or `smd`;
// throws what the header reader throws.
template <typename Plain, typename Smd>
std::string Describe(const std::string& path, Plain plain, Smd smd) {
    switch (ImageNameOf(path)) {
        case ImageName::kPlain: {
            iBIN_ header;
            ReadRomHeaderInto(path, header);
            return plain(header);
        }
        case ImageName::kSmd: {
            SmdInfo_ info;
            ReadSmdHeaderInto(path, info);
            return smd(info);
        }
        case ImageName::kNone:
            break;
    }
    throw OperationError(kNotAnImageText);
}

std::string PanelText(const std::string& path) {
    return Describe(
        path, [](const iBIN_& header) { return FormatHeaderText(header); },
        [](const SmdInfo_& info) { return FormatSmdText(info); });
}

std::string FieldsJson(const std::string& path) {
    return Describe(
        path, [&](const iBIN_& header) { return HeaderJson(path, header); },
        [&](const SmdInfo_& info) { return SmdJson(path, info); });
}

// A folder's files are those the command would take by name.
bool TakesFile(const std::string& path) {
    return ImageNameOf(path) != ImageName::kNone;
}

int PrintTexts(const FileList& files) {
    const bool titled = files.files.size() > 1;
    bool first = true;
    return ForEachFound(files, [&](const std::string& path) {
        // Read before printing anything, so a failing file leaves no title behind.
        const std::string text = WithLfLineEnds(ReadableText(PanelText(path)));
        if (titled) WriteOut((first ? "==> " : "\n==> ") + ForTerminal(path) + " <==\n");
        first = false;
        WriteOut(text);
        WriteOut("\n");
        return true;
    });
}

int PrintJson(const FileList& files) {
    JsonArrayWriter array;
    return ForEachFound(
        files,
        [&](const std::string& path) {
            array.Add(FieldsJson(path));
            return true;
        },
        [&](const std::string& path, const std::string& error) {
            array.Add(ErrorJson(path, error));
        });
}

}  // namespace

int RunInfo(std::span<const std::string> args) {
    const ParsedArgs parsed = ParseArgs(args, kInfoOptions);
    if (parsed.operands().empty()) throw UsageError("info: no file given");
    RefuseStandardStreams("info", parsed.operands());
    const FileList files = CollectFiles(parsed.operands(), parsed.Has("recursive"), TakesFile);
    return parsed.Has("json") ? PrintJson(files) : PrintTexts(files);
}

}  // namespace tarvelo::cli
