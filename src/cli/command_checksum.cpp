// checksum: the stored and the computed checksum of each image, and their repair.

#include <cstdint>
#include <string>

#include "cli/cli_args.h"
#include "cli/cli_commands.h"
#include "cli/cli_json.h"
#include "cli/cli_support.h"
#include "cli/file_walk.h"
#include "cli/terminal_text.h"
#include "platform/errors.h"
#include "platform/hex_text.h"
#include "rom/file_kind.h"
#include "rom/rom_header.h"

namespace tarvelo::cli {

namespace {

constexpr OptionRule kChecksumOptions[] = {
    {"fix", 0, false},
    {"force", 'f', false},
    {"json", 0, false},
    {"recursive", 'r', false},
};

// A folder's files are those the command would take by name.
bool TakesFile(const std::string& path) {
    if (ImageNameOf(path) == ImageName::kNone) return false;
    // A walk takes the plain images, a .smd holding one included; one it cannot read is
    // taken, so that its error is reported.
    try {
        return KindOfFile(path) == FileKind::kPlain;
    } catch (const IoError&) {
        return true;
    }
}

std::string VerdictLine(const std::string& path, const iBIN_& header) {
    return ForTerminal(path) + (header.HdrCrc == header.FileCrc ? ": OK" : ": BAD") + " stored " +
           HexOfNumber(header.HdrCrc, 4) + " computed " + HexOfNumber(header.FileCrc, 4);
}

constexpr char kNoHeaderNotFixedText[] = "no cartridge header: not fixed (give --force to fix it)";

// How one file's check went: its header, and whether the repair was asked for and made.
struct Verdict {
    iBIN_ header;
    bool fixed = false;
    std::string fixError;  // the repair failed with this
};

constexpr char kWalkedLinkText[] =
    "a link met in a folder is read but never written through; not fixed";

Verdict CheckFile(const FoundFile& found, bool fix, bool force) {
    const std::string& path = found.path;
    if (ImageNameOf(path) == ImageName::kNone)
        throw OperationError("not a .bin, .gen, .md or .smd image");
    const FileExamination examination = ExamineFile(path);
    if (const std::string tooShort = ShortFileText(examination.size); !tooShort.empty())
        throw OperationError(tooShort);
    // In an SMD or byte-swapped image the checksum's place holds other bytes: a repair there
    // would damage the game.
    const FileKind kind = examination.kind;
    if (kind != FileKind::kPlain)
        throw OperationError(DescribeKind(kind, path) +
                             ": only a plain image's checksum is checked and repaired");
    Verdict verdict;
    verdict.header = ReadRomHeader(path);
    // A file named .bin that holds no header (a text, say) is no game to write a sum into.
    if (fix && !force && !examination.headerFound &&
        verdict.header.HdrCrc != verdict.header.FileCrc) {
        verdict.fixError = kNoHeaderNotFixedText;
        return verdict;
    }
    if (fix && verdict.header.HdrCrc != verdict.header.FileCrc) {
        if (found.link) {
            verdict.fixError = kWalkedLinkText;
            return verdict;
        }
        try {
            // False when the file is no longer the one read: it is left as it is.
            verdict.fixed = WriteHeaderChecksum(path, verdict.header.FileCrc, verdict.header.Source,
                                                found.walked ? ChosenBy::kWalk : ChosenBy::kName,
                                                found.walkFolder);
            if (!verdict.fixed) verdict.fixError = std::string(kFileChangedText) + "; not fixed";
        } catch (...) {
            verdict.fixError = CurrentErrorText();
        }
    }
    return verdict;
}

// True when the file ends up with a correct checksum.
bool Passed(const Verdict& verdict) {
    return verdict.fixed || verdict.header.HdrCrc == verdict.header.FileCrc;
}

}  // namespace

int RunChecksum(std::span<const std::string> args) {
    const ParsedArgs parsed = ParseArgs(args, kChecksumOptions);
    RequireFiles("checksum", parsed);
    const bool fix = parsed.Has("fix");
    const bool force = parsed.Has("force");
    if (force && !fix) throw UsageError("checksum: --force goes with --fix");
    const FileList files = CollectFiles(parsed.operands(), parsed.Has("recursive"), TakesFile);
    if (!parsed.Has("json")) {
        return ForEachFoundFile(files, [&](const FoundFile& found) {
            const std::string& path = found.path;
            const Verdict verdict = CheckFile(found, fix, force);
            WriteOut(VerdictLine(path, verdict.header) + (verdict.fixed ? ", fixed\n" : "\n"));
            if (!verdict.fixError.empty()) throw OperationError(verdict.fixError);
            return Passed(verdict);
        });
    }
    JsonArrayWriter array;
    return ForEachFoundFile(
        files,
        [&](const FoundFile& found) {
            const std::string& path = found.path;
            const Verdict verdict = CheckFile(found, fix, force);
            array.Add(ChecksumJson(path, verdict.header.HdrCrc, verdict.header.FileCrc,
                                   verdict.fixed, verdict.fixError));
            // The error is in the object already; standard error still gets its line.
            if (!verdict.fixError.empty()) ReportFileError(path, verdict.fixError);
            return Passed(verdict);
        },
        [&](const std::string& path, const std::string& error) {
            array.Add(ErrorJson(path, error));
        });
}

}  // namespace tarvelo::cli
