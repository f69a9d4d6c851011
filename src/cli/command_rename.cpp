// rename: gives each image the name its DAT gives it, in its own folder, never replacing a file.

#include <cerrno>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cli_args.h"
#include "cli/cli_commands.h"
#include "cli/cli_support.h"
#include "cli/dat_session.h"
#include "cli/file_walk.h"
#include "cli/terminal_text.h"
#include "dat/image_scan.h"
#include "platform/errors.h"
#include "platform/folders.h"
#include "platform/paths.h"
#include "platform/replacing_file.h"
#include "rom/file_kind.h"

namespace tarvelo::cli {

namespace {

using dat::DatMatch;
using dat::ScannedImage;

constexpr OptionRule kRenameOptions[] = {
    {"dat", 0, true, true}, {"recursive", 'r', false}, {"dry-run", 'n', false}};

// The longest file name the usual file systems take.
constexpr std::size_t kMaxNameBytes = 255;

// The code point of the valid UTF-8 sequence of `length` bytes at text[i].
char32_t CodePointAt(std::string_view text, std::size_t i, std::size_t length) {
    static constexpr unsigned char kLeadBits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    char32_t point = static_cast<unsigned char>(text[i]) & kLeadBits[length];
    for (std::size_t k = 1; k < length; ++k)
        point = (point << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    return point;
}

// Characters that reorder how a name shows (U+202E makes "nib.exe" read "exe.bin").
bool IsBidirectionalControl(char32_t point) {
    return point == 0x061C || point == 0x200E || point == 0x200F ||
           (point >= 0x202A && point <= 0x202E) || (point >= 0x2066 && point <= 0x2069);
}

// Why a name from a DAT cannot be a file name in the image's folder; empty when it can. A DAT
// is untrusted input: its names must not lead anywhere else, nor hide or disguise the file.
std::string UnsafeNameReason(std::string_view name) {
    if (name.empty()) return "is empty";
    if (name.find('/') != std::string_view::npos || name.find('\\') != std::string_view::npos)
        return "holds a path separator";
    if (name.find("..") != std::string_view::npos) return "holds \"..\"";
    for (char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return "holds a control byte";
    for (std::size_t i = 0; i < name.size();) {
        const std::size_t length = Utf8SequenceLength(name, i);
        if (length == 0) return "is no valid UTF-8 (a character cut off, say)";
        const char32_t point = CodePointAt(name, i, length);
        if (point >= 0x80 && point <= 0x9F) return "holds a control character";
        if (IsBidirectionalControl(point))
            return "holds a bidirectional control, which shows the name in another order";
        i += length;
    }
    if (name.front() == '.') return "starts with '.', which hides the file";
    if (name.size() > kMaxNameBytes) return "is longer than 255 bytes";
    return "";
}

// What rename does with one image.
struct Decision {
    bool keep = false;        // ends up with its DAT name as it is
    std::string target;       // the path to rename to; empty when nothing is to be done
    std::string newName;      // its last component
    std::string message;      // the line, where there is nothing to do
    bool isDatImage = false;  // its bytes are the DAT's image, not an SMD or swapped copy
};

class Renamer final {
  public:
    Renamer(const DatSession& session, bool dryRun) : m_session(session), m_dryRun(dryRun) {}

    Decision Decide(const ScannedImage& image) const {
        Decision decision;
        const std::string shown = ForTerminal(image.path);
        if (!image.memberName.empty()) {
            decision.message = shown + ": not renamed: archives are not renamed inside\n";
            return decision;
        }
        const std::vector<DatMatch> matches = m_session.index->Match(image.hashes);
        if (matches.empty()) {
            decision.message = shown + ": UNKNOWN, not renamed\n";
            return decision;
        }
        const DatMatch& best = matches.front();
        const std::string datName = best.RomName();
        if (best.rom->status == dat::DumpStatus::kBadDump) {
            decision.message = shown + ": BAD DUMP " + ForTerminal(best.game->name) + " [" +
                               ForTerminal(datName) + "], not renamed\n";
            return decision;
        }
        const std::string ownName = LastComponent(image.path);
        const std::string newName = NameAfterDat(datName, ownName, image.kind);
        // The message names the name that failed: the new one may differ in its extension.
        std::string reason = UnsafeNameReason(datName);
        std::string checked = "the DAT's name \"" + ForTerminal(datName) + "\"";
        if (reason.empty()) {
            reason = UnsafeNameReason(newName);
            checked = "the new name \"" + ForTerminal(newName) + "\"";
        }
        if (!reason.empty()) {
            decision.message = shown + ": not renamed: " + checked + " " + reason + "\n";
            return decision;
        }
        if (newName == ownName) {
            decision.keep = true;
            decision.message = shown + ": already named as the DAT names it\n";
            return decision;
        }
        decision.newName = newName;
        decision.target = image.path.substr(0, image.path.size() - ownName.size()) + newName;
        decision.isDatImage = image.kind == FileKind::kPlain && best.gameSize == 0;
        return decision;
    }

    // True when the image ends up with its DAT name. `won`: no other file of the run takes
    // the target instead.
    bool Apply(const ScannedImage& image, const Decision& decision, bool won) {
        if (decision.target.empty()) {
            WriteOut(decision.message);
            return decision.keep;
        }
        const std::string shown = ForTerminal(image.path);
        const std::string shownNew = ForTerminal(decision.newName);
        if (!won || StatPath(decision.target).has_value()) {
            WriteOut(shown + ": not renamed: " + shownNew + " is taken\n");
            return false;
        }
        if (m_dryRun) {
            WriteOut(shown + ": would be renamed to " + shownNew + "\n");
            return true;
        }
        try {
            RenameWithoutReplacing(image.path, decision.target);
        } catch (const IoError& error) {
            // A file that took the name since the check above is never replaced either.
            if (error.code() != EEXIST) throw;
            WriteOut(shown + ": not renamed: " + shownNew + " is taken\n");
            return false;
        }
        WriteOut(shown + ": renamed to " + shownNew + "\n");
        return true;
    }

  private:
    const DatSession& m_session;
    bool m_dryRun;
};

// Which image of the run takes each target: the DAT's image itself over an SMD or swapped copy,
// else the first in the walk's order.
std::vector<bool> Winners(const std::vector<Decision>& decisions) {
    std::map<std::string, std::size_t> winner;
    for (std::size_t i = 0; i < decisions.size(); ++i) {
        if (decisions[i].target.empty()) continue;
        const auto [it, first] = winner.emplace(decisions[i].target, i);
        if (!first && decisions[i].isDatImage && !decisions[it->second].isDatImage) it->second = i;
    }
    std::vector<bool> won(decisions.size(), false);
    for (const auto& [target, i] : winner) won[i] = true;
    return won;
}

}  // namespace

int RunRename(std::span<const std::string> args) {
    const ParsedArgs parsed = ParseArgs(args, kRenameOptions);
    DatSession session;
    if (!OpenDats("rename", parsed, session)) return kExitFailure;

    // Archives are not renamed inside, so a walk does not take them.
    const FileList list =
        CollectFiles(parsed.operands(), parsed.Has("recursive"),
                     [](const std::string& path) { return dat::IsImageName(path); });
    Renamer renamer(session, parsed.Has("dry-run"));
    // Every file is hashed before any is renamed, so that the winner of a name does not
    // depend on the walk's order.
    std::vector<ScannedImageOf> scanned;
    ScanFiles(list, session.index->Plan(0),
              [&](ScannedImageOf& piece) { scanned.push_back(std::move(piece)); });
    std::vector<Decision> decisions;
    for (const ScannedImageOf& piece : scanned)
        if (piece.image)
            decisions.push_back(piece.image->failed ? Decision{} : renamer.Decide(*piece.image));
    const std::vector<bool> won = Winners(decisions);

    int status = kExitSuccess;
    std::size_t next = 0;
    for (const ScannedImageOf& piece : scanned) {
        if (!piece.image) {
            ReportFileError(piece.file->path, piece.file->error);
            status = kExitFailure;
            continue;
        }
        const ScannedImage& image = *piece.image;
        const std::size_t i = next++;
        try {
            if (image.failed) {
                ReportFileError(image.path, image.error);
                status = kExitFailure;
            } else if (!renamer.Apply(image, decisions[i], won[i])) {
                status = kExitFailure;
            }
        } catch (...) {
            ReportFileError(image.path, CurrentErrorText());
            status = kExitFailure;
        }
    }
    return status;
}

}  // namespace tarvelo::cli
