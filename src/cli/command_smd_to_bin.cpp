// smd2bin: each SMD image converted to a plain image beside it.

#include <string>

#include "cli/cli_args.h"
#include "cli/cli_commands.h"
#include "cli/cli_support.h"
#include "cli/file_walk.h"
#include "cli/terminal_text.h"
#include "platform/errors.h"
#include "rom/file_kind.h"
#include "rom/smd_convert.h"
#include "rom/smd_header.h"

namespace tarvelo::cli {

namespace {

constexpr OptionRule kSmdToBinOptions[] = {{"recursive", 'r', false}};

// A folder's files are those the command would take by name.
bool TakesFile(const std::string& path) {
    return ImageNameOf(path) == ImageName::kSmd;
}

}  // namespace

int RunSmdToBin(std::span<const std::string> args) {
    const ParsedArgs parsed = ParseArgs(args, kSmdToBinOptions);
    if (parsed.operands().empty()) throw UsageError("smd2bin: no file given");
    RefuseStandardStreams("smd2bin", parsed.operands());
    const FileList files = CollectFiles(parsed.operands(), parsed.Has("recursive"), TakesFile);
    return ForEachFound(files, [](const std::string& path) {
        // The output path is derived from a .smd name only, so it never is the input itself.
        if (ImageNameOf(path) != ImageName::kSmd) throw OperationError("not a .smd image");
        SmdInfo_ smd;
        ReadSmdHeaderInto(path, smd);
        WriteFailure failure;
        std::string output;
        try {
            output = ConvertSmdToBin(path, smd.Blocks, &failure);
        } catch (...) {
            ReportFileError(failure.failedPath.empty() ? path : failure.failedPath,
                            CurrentErrorText());
            if (failure.incompleteKept)
                ReportFileError(SmdOutputPath(path),
                                "incomplete: holds the blocks converted before the failure");
            return false;
        }
        WriteOut(ForTerminal(path) + " -> " + ForTerminal(output) + "\n");
        return true;
    });
}

}  // namespace tarvelo::cli
