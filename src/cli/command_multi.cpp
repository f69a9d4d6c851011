// multi: several games joined into one multi-game image.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "cli/cli_args.h"
#include "cli/cli_commands.h"
#include "cli/cli_support.h"
#include "cli/terminal_text.h"
#include "platform/byte_file.h"
#include "platform/errors.h"
#include "rom/file_kind.h"
#include "rom/multi_writer.h"
#include "rom/rom_header.h"

namespace tarvelo::cli {

namespace {

constexpr OptionRule kMultiOptions[] = {
    {"output", 'o', true},
    {"fix-crc", 0, false},
    {"force", 'f', false},
    {"no-swap", 0, false},
};

}  // namespace

int RunMulti(std::span<const std::string> args) {
    const ParsedArgs parsed = ParseArgs(args, kMultiOptions);
    const std::string* output = parsed.Value("output");
    if (output == nullptr || output->empty()) throw UsageError("multi: no output given (-o OUT)");
    const std::vector<std::string>& games = parsed.operands();
    if (games.empty()) throw UsageError("multi: no game given");
    if (parsed.Has("force") && !parsed.Has("fix-crc"))
        throw UsageError("multi: --force goes with --fix-crc");
    RefuseStandardStreams("multi", std::span(output, 1));
    RefuseStandardStreams("multi", games);

    // The slot size as the panel measures it when the games are added, but from the file
    // system: the panel's header read fails on the same files. Every game is measured, so one
    // run names every unreadable game.
    std::int64_t maxGameSize = 0;
    const int measured = ForEachFile(games, [&](const std::string& path) {
        const ByteFile game = ByteFile::OpenRead(path);
        if (const std::string tooShort = ShortFileText(game.Size()); !tooShort.empty())
            throw OperationError(tooShort);
        maxGameSize = std::max<std::int64_t>(maxGameSize, RomImageSize(game));
        return true;
    });
    if (measured != kExitSuccess) {
        // An image without one of its games is not what was asked for.
        ReportFileError(*output, "not written");
        return kExitFailure;
    }

    MultiBuildOptions options;
    options.fixCrc = parsed.Has("fix-crc");
    options.fixWithoutHeader = parsed.Has("force");
    const NotRepairedHook notRepaired = [](const std::string& path, FileKind kind) {
        ReportFileError(path, kind == FileKind::kNone
                                  ? "no cartridge header: not fixed, copied as it stands"
                                  : "checksum not repaired: " + DescribeKind(kind, path) +
                                        ", copied as it stands");
    };
    options.swapBytes = !parsed.Has("no-swap");
    return ForEachFile({*output}, [&](const std::string& path) {
        WriteFailure failure;
        std::int64_t length = 0;
        try {
            length = WriteMultiImage(games, maxGameSize, options, path, &failure, notRepaired);
        } catch (...) {
            const std::string failed = CurrentErrorPath(path);
            ReportFileError(failed, CurrentErrorText());
            if (failed != path)
                ReportFileError(path, failure.incompleteKept
                                          ? "incomplete: holds the games before " + failed
                                          : std::string("not written"));
            return false;
        }
        WriteOut(ForTerminal(path) + ": " + std::to_string(games.size()) +
                 (games.size() == 1 ? " game" : " games") + " in slots of " +
                 std::to_string(maxGameSize) + " bytes, " + std::to_string(length) + " bytes\n");
        return true;
    });
}

}  // namespace tarvelo::cli
