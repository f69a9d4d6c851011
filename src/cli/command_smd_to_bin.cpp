// smd2bin: each SMD image converted to a plain image beside it.

#include <string>

#include "cli/cli_args.h"
#include "cli/cli_commands.h"
#include "cli/cli_support.h"
#include "cli/file_walk.h"
#include "cli/terminal_text.h"
#include "platform/errors.h"
#include "platform/folders.h"
#include "rom/file_kind.h"
#include "rom/smd_convert.h"
#include "rom/smd_header.h"

namespace tarvelo::cli {

namespace {

constexpr OptionRule kSmdToBinOptions[] = {{"force", 'f', false}, {"recursive", 'r', false}};

// A folder's files are those the command would take by name.
bool TakesFile(const std::string& path) {
    if (ImageNameOf(path) != ImageName::kSmd) return false;
    // A walk converts the SMD images; a .smd holding a plain image is no work for it, and one
    // it cannot read is taken, so that its error is reported.
    try {
        return KindOfFile(path) == FileKind::kSmd;
    } catch (const IoError&) {
        return true;
    }
}

}  // namespace

int RunSmdToBin(std::span<const std::string> args) {
    const ParsedArgs parsed = ParseArgs(args, kSmdToBinOptions);
    RequireFiles("smd2bin", parsed);
    const FileList files = CollectFiles(parsed.operands(), parsed.Has("recursive"), TakesFile);
    const bool force = parsed.Has("force");
    return ForEachFound(files, [force](const std::string& path) {
        if (ImageNameOf(path) == ImageName::kNone) throw OperationError("not a .smd image");
        const FileExamination examination = ExamineFile(path);
        if (const std::string tooShort = ShortFileText(examination.size); !tooShort.empty())
            throw OperationError(tooShort);
        const FileKind kind = examination.kind;
        if (kind != FileKind::kSmd)
            throw OperationError(DescribeKind(kind, path) + ": no SMD image to convert");
        if (SmdOutputPath(path) == path)
            throw OperationError(DescribeKind(kind, path) +
                                 ": its plain image would replace it; rename it to .smd first");
        const SmdInfo_ smd = ReadSmdHeader(path);
        const std::string output = SmdOutputPath(path);
        // As cp -n and gzip have it: what stands there is the user's until told otherwise.
        if (!force && EntryExists(output)) {
            if (!ConversionStandsAlready(path, smd.Blocks))
                throw OperationError(output + " exists (give -f to replace it)");
            WriteOut(ForTerminal(path) + " -> " + ForTerminal(output) + " (already converted)\n");
            return true;
        }
        WriteFailure failure;
        try {
            ConvertSmdToBin(path, smd.Blocks, &failure,
                            force ? ExistingOutput::kReplace : ExistingOutput::kKeep);
        } catch (...) {
            ReportFileError(CurrentErrorPath(path), CurrentErrorText());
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
