// check: a lint of each image's header, and the repair of its ROM end and checksum.

#include <string>
#include <vector>

#include "cli/cli_args.h"
#include "cli/cli_commands.h"
#include "cli/cli_json.h"
#include "cli/cli_support.h"
#include "cli/file_walk.h"
#include "cli/terminal_text.h"
#include "platform/errors.h"
#include "rom/console_system.h"
#include "rom/file_kind.h"
#include "rom/header_lint.h"
#include "rom/rom_header.h"

namespace tarvelo::cli {

namespace {

constexpr OptionRule kCheckOptions[] = {
    {"fix-rom-end", 0, false},
    {"json", 0, false},
    {"recursive", 'r', false},
};

// What one file's check found, after the repair when one was asked for and made.
struct Checked {
    ConsoleSystem system = ConsoleSystem::kUnknown;
    std::vector<Finding> findings;
    bool fixed = false;
    std::string fixError;  // the repair was refused or failed with this
};

bool HasError(const Checked& checked) {
    for (const Finding& finding : checked.findings)
        if (finding.severity == Severity::kError) return true;
    return false;
}

FileKind CheckableKind(const std::string& path) {
    if (ImageNameOf(path) == ImageName::kNone)
        throw OperationError("not a .bin, .gen, .md or .smd image");
    const FileKind kind = KindOfFile(path);
    if (kind == FileKind::kDisc) throw OperationError("disc image: it has no cartridge header");
    return kind;
}

std::string RepairError(RepairOutcome outcome) {
    switch (outcome) {
        case RepairOutcome::kFileChanged:
            return std::string(kFileChangedText) + "; not fixed";
        case RepairOutcome::kTooLarge:
            return "larger than 4 MiB and the system text names no mapper: the ROM end is not "
                   "fixed";
        case RepairOutcome::kRepaired:
        case RepairOutcome::kAlreadyRight:
            break;
    }
    return {};
}

Checked CheckFile(const std::string& path, bool fixRomEnd) {
    const FileKind kind = CheckableKind(path);
    ImageFacts facts = ReadImageFacts(path, kind);
    Checked checked;
    checked.system = SystemOfPlainImage(facts.head);
    if (fixRomEnd) {
        try {
            // In an SMD or byte-swapped image the fields' places hold other bytes.
            if (kind != FileKind::kPlain)
                throw OperationError(DescribeKind(kind, path) +
                                     ": only a plain image's ROM end is repaired");
            const RepairOutcome outcome = RepairRomEnd(path, facts);
            checked.fixed = outcome == RepairOutcome::kRepaired;
            checked.fixError = RepairError(outcome);
            // The findings are those of the file as it now stands.
            if (checked.fixed) facts = ReadImageFacts(path, kind);
        } catch (...) {
            checked.fixError = CurrentErrorText();
        }
    }
    checked.findings = LintHeader(facts);
    return checked;
}

std::string FindingLine(const std::string& path, const Finding& finding) {
    return ForTerminal(path) + ": " + SeverityText(finding.severity) + ": " + finding.field + ": " +
           finding.text + "\n";
}

std::string FindingJson(const Finding& finding) {
    JsonObject object;
    object.String("severity", SeverityText(finding.severity));
    object.String("field", finding.field);
    object.String("text", finding.text);
    return object.Finish();
}

// A folder's files are the cartridge images the command would take by name; one it cannot
// read is taken, so that its error is reported.
bool TakesFile(const std::string& path) {
    if (ImageNameOf(path) == ImageName::kNone) return false;
    try {
        return KindOfFile(path) != FileKind::kDisc;
    } catch (const IoError&) {
        return true;
    }
}

}  // namespace

int RunCheck(std::span<const std::string> args) {
    const ParsedArgs parsed = ParseArgs(args, kCheckOptions);
    RequireFiles("check", parsed);
    const bool fix = parsed.Has("fix-rom-end");
    const FileList files = CollectFiles(parsed.operands(), parsed.Has("recursive"), TakesFile);
    if (!parsed.Has("json")) {
        return ForEachFound(files, [&](const std::string& path) {
            const Checked checked = CheckFile(path, fix);
            std::string lines;
            if (checked.fixed) lines += ForTerminal(path) + ": fixed the ROM end and checksum\n";
            for (const Finding& finding : checked.findings) lines += FindingLine(path, finding);
            if (checked.findings.empty()) lines += ForTerminal(path) + ": OK\n";
            WriteOut(lines);
            if (!checked.fixError.empty()) throw OperationError(checked.fixError);
            return !HasError(checked);
        });
    }
    JsonArrayWriter array;
    return ForEachFound(
        files,
        [&](const std::string& path) {
            const Checked checked = CheckFile(path, fix);
            std::vector<std::string> list;
            for (const Finding& finding : checked.findings) list.push_back(FindingJson(finding));
            array.Add(CheckJson(path, SystemText(checked.system), JsonArray(list), checked.fixed,
                                checked.fixError));
            // The error is in the object already; standard error still gets its line.
            if (!checked.fixError.empty()) ReportFileError(path, checked.fixError);
            return !HasError(checked) && checked.fixError.empty();
        },
        [&](const std::string& path, const std::string& error) {
            array.Add(ErrorJson(path, error));
        });
}

}  // namespace tarvelo::cli
