// diff: a patch made from the plain games two files hold.

#include <optional>
#include <string>
#include <vector>

#include "cli/cli_args.h"
#include "cli/cli_commands.h"
#include "cli/cli_support.h"
#include "cli/dat_program.h"
#include "cli/patch_games.h"
#include "cli/terminal_text.h"
#include "patch/ips_patch.h"
#include "patch/patch_format.h"
#include "patch/ups_patch.h"
#include "platform/errors.h"
#include "platform/folders.h"
#include "platform/replacing_file.h"

namespace tarvelo::cli {

namespace {

using patch::PatchFormat;

constexpr OptionRule kDiffOptions[] = {
    {"format", 0, true},
    {"output", 'o', true},
    {"overwrite", 'f', false},
};

std::optional<PatchFormat> FormatOfOption(const std::string& text) {
    if (text == "ips") return PatchFormat::kIps;
    if (text == "bps") return PatchFormat::kBps;
    if (text == "ups") return PatchFormat::kUps;
    return std::nullopt;
}

}  // namespace

int RunDiff(std::span<const std::string> args, const PatchServices& services, BpsMaker makeBps) {
    const ParsedArgs parsed = ParseArgs(args, kDiffOptions);
    const std::string* output = parsed.Value("output");
    if (output == nullptr || output->empty()) throw UsageError("diff: no patch given (-o PATCH)");
    const std::vector<std::string>& operands = parsed.operands();
    if (operands.size() != 2)
        throw UsageError(operands.size() < 2 ? "diff: give the original and the modified game"
                                             : "diff: one original and one modified game only");
    RefuseStandardStreams("diff", std::span(output, 1));
    RefuseStandardStreams("diff", operands);
    std::optional<PatchFormat> format;
    if (const std::string* named = parsed.Value("format")) {
        format = FormatOfOption(*named);
        if (!format) throw UsageError("diff: --format is ips, bps or ups, not '" + *named + "'");
    } else {
        format = patch::FormatOfName(*output);
        if (!format)
            throw UsageError("diff: " + *output +
                             " names no patch format (.ips, .bps, .ups); give --format");
    }
    // Only the program with the DAT library has the BPS encoder and reads archives.
    if (makeBps == nullptr && (*format == PatchFormat::kBps || IsArchivedGameName(operands[0]) ||
                               IsArchivedGameName(operands[1])))
        return HandToDatProgram();
    const bool overwrite = parsed.Has("overwrite");

    std::string blamed = *output;
    try {
        if (!overwrite && StatPath(*output).has_value())
            throw OperationError("exists; -f replaces it");
        blamed = operands[0];
        const LoadedGame original = LoadGame(operands[0], services);
        blamed = operands[1];
        const LoadedGame modified = LoadGame(operands[1], services);
        blamed = *output;
        const auto source = original.PlainGame();
        const auto target = modified.PlainGame();
        std::vector<std::uint8_t> bytes;
        std::string notes;
        switch (*format) {
            case PatchFormat::kIps:
                bytes = patch::MakeIpsPatch(source, target);
                if (std::max(source.size(), target.size()) > patch::kIpsOffsetLimit)
                    notes = ForTerminal(*output) +
                            ": note: a game is larger than 16 MiB, which IPS offsets reach; no "
                            "change lies beyond\n";
                break;
            case PatchFormat::kBps:
                bytes = makeBps(source, target);
                break;
            case PatchFormat::kUps:
                bytes = patch::MakeUpsPatch(source, target);
                break;
        }
        ReplacingFile file(*output);
        file.file().Write(bytes.data(), bytes.size());
        if (overwrite)
            file.Commit();
        else if (!file.CommitIfAbsent())
            throw OperationError("exists; -f replaces it");
        WriteOut(ForTerminal(*output) + ": " + patch::FormatName(*format) + " patch of " +
                 std::to_string(bytes.size()) + " bytes from " + ForTerminal(operands[0]) + " (" +
                 original.Description() + ") to " + ForTerminal(operands[1]) + " (" +
                 modified.Description() + ")\n" + notes);
        return kExitSuccess;
    } catch (...) {
        ReportFileError(CurrentErrorPath(blamed), CurrentErrorText());
        return kExitFailure;
    }
}

}  // namespace tarvelo::cli
