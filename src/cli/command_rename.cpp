// rename: gives each image the name its DAT gives it, in its own folder, never replacing a file.

#include <cerrno>
#include <set>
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

// Why a name from a DAT cannot be a file name in the image's folder; empty when it can. A DAT
// is untrusted input: its names must not lead anywhere else.
std::string UnsafeNameReason(std::string_view name) {
    if (name.empty()) return "is empty";
    if (name.find('/') != std::string_view::npos || name.find('\\') != std::string_view::npos)
        return "holds a path separator";
    if (name.find("..") != std::string_view::npos) return "holds \"..\"";
    for (char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return "holds a control byte";
    if (name.size() > kMaxNameBytes) return "is longer than 255 bytes";
    return "";
}

// The DAT's name, with the extension that says what the file holds: the image's own where it
// names the file's kind (a ".bin" stays ".bin" where the DAT says ".md"), else the DAT's where
// that does, else ".smd" for an SMD image.
std::string NewName(const std::string& datName, const std::string& ownName, FileKind fileKind) {
    const ImageName kind = fileKind == FileKind::kSmd ? ImageName::kSmd : ImageName::kPlain;
    auto nameKind = [](const std::string& name) {
        return ImageNameOf(name, NameRules::kCommandLine);
    };
    if (nameKind(ownName) == kind) return WithoutExtension(datName) + ExtensionOf(ownName);
    if (nameKind(datName) == kind || kind == ImageName::kPlain) return datName;
    return WithoutExtension(datName) + ".smd";
}

class Renamer final {
  public:
    Renamer(const DatSession& session, bool dryRun) : m_session(session), m_dryRun(dryRun) {}

    // True when the image ends up with its DAT name.
    bool Rename(const ScannedImage& image) {
        const std::string shown = ForTerminal(image.path);
        if (!image.memberName.empty()) {
            WriteOut(shown + ": not renamed: archives are not renamed inside\n");
            return false;
        }
        const std::vector<DatMatch> matches = m_session.index->Match(image.hashes);
        if (matches.empty()) {
            WriteOut(shown + ": UNKNOWN, not renamed\n");
            return false;
        }
        const DatMatch& best = matches.front();
        const std::string datName = best.rom->name;
        if (best.rom->status == dat::DumpStatus::kBadDump) {
            WriteOut(shown + ": BAD DUMP " + ForTerminal(best.game->name) + " [" +
                     ForTerminal(datName) + "], not renamed\n");
            return false;
        }
        const std::string ownName = LastComponent(image.path);
        const std::string newName = NewName(datName, ownName, image.kind);
        std::string reason = UnsafeNameReason(datName);
        if (reason.empty()) reason = UnsafeNameReason(newName);
        if (!reason.empty()) {
            WriteOut(shown + ": not renamed: the DAT's name \"" + ForTerminal(datName) + "\" " +
                     reason + "\n");
            return false;
        }
        if (newName == ownName) {
            WriteOut(shown + ": already named as the DAT names it\n");
            return true;
        }
        const std::string target =
            image.path.substr(0, image.path.size() - ownName.size()) + newName;
        const std::string shownNew = ForTerminal(newName);
        // Two images of one game in a folder: the first takes the name, also in a dry run.
        if (!m_claimed.insert(target).second || GetAttributes(target) != attr::kFailure) {
            WriteOut(shown + ": not renamed: " + shownNew + " is taken\n");
            return false;
        }
        if (m_dryRun) {
            WriteOut(shown + ": would be renamed to " + shownNew + "\n");
            return true;
        }
        try {
            RenameWithoutReplacing(image.path, target);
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
    std::set<std::string> m_claimed;
};

}  // namespace

int RunRename(std::span<const std::string> args) {
    const ParsedArgs parsed = ParseArgs(args, kRenameOptions);
    if (parsed.Values("dat").empty()) throw UsageError("rename: no DAT given (--dat FILE)");
    if (parsed.operands().empty()) throw UsageError("rename: no file given");
    RefuseStandardStreams("rename", parsed.operands());
    DatSession session;
    if (!LoadDats(parsed.Values("dat"), session)) return kExitFailure;

    // Archives are not renamed inside, so a walk does not take them.
    const FileList list =
        CollectFiles(parsed.operands(), parsed.Has("recursive"),
                     [](const std::string& path) { return dat::IsImageName(path); });
    Renamer renamer(session, parsed.Has("dry-run"));
    int status = kExitSuccess;
    ScanFiles(list, session.index->NeededHashes(), [&](ScannedFile& scanned) {
        if (!scanned.file->error.empty()) {
            ReportFileError(scanned.file->path, scanned.file->error);
            status = kExitFailure;
            return;
        }
        for (const ScannedImage& image : scanned.images) {
            try {
                if (image.failed) {
                    ReportFileError(image.path, image.error);
                    status = kExitFailure;
                } else if (!renamer.Rename(image)) {
                    status = kExitFailure;
                }
            } catch (...) {
                ReportFileError(image.path, CurrentErrorText());
                status = kExitFailure;
            }
        }
    });
    return status;
}

}  // namespace tarvelo::cli
