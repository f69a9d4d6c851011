// verify: each image against the DATs, by the digests of the plain image it holds.

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "cli/cli_args.h"
#include "cli/cli_commands.h"
#include "cli/cli_json.h"
#include "cli/cli_support.h"
#include "cli/dat_session.h"
#include "cli/file_walk.h"
#include "cli/terminal_text.h"
#include "dat/image_hashes.h"
#include "platform/hex_text.h"
#include "rom/file_kind.h"

namespace tarvelo::cli {

namespace {

using dat::DatMatch;
using dat::ScannedImage;

// Turns each scanned image into one result in two forms, a line and a JSON object, and lets Output
// pick the form that appears. ScanFiles hands the pieces to the lambda in RunVerify, which matches
// the hashes, marks the matched roms in `had` and gives the same match list to ResultLine and
// ImageJson. Both treat the first match as the best, so the order of that list matters.
// ReportMissing reads `had` and must follow the scan, and Output::Finish comes last. A failed or
// unmatched image makes the exit status a failure, while a bad dump still counts as matched.
constexpr OptionRule kVerifyOptions[] = {
    {"dat", 0, true, true}, {"recursive", 'r', false}, {"missing", 0, false}, {"json", 0, false}};

// ImageJson indexes its kStatus table with these values, so the order here and there must stay the
// same.
enum class Verdict { kOk, kBadDump, kUnknown };

// The best match decides.
Verdict VerdictOf(const std::vector<DatMatch>& matches) {
    if (matches.empty()) return Verdict::kUnknown;
    return matches.front().rom->status == dat::DumpStatus::kBadDump ? Verdict::kBadDump
                                                                    : Verdict::kOk;
}

std::string VerdictText(const DatMatch& match) {
    return std::string(match.Verdict()) + " " + ForTerminal(match.game->name) + " [" +
           ForTerminal(match.RomName()) + "]";
}

// What a match says beyond its verdict.
void AddMatchNotes(const ScannedImage& image, const DatMatch& match, bool severalDats,
                   std::vector<std::string>& notes) {
    if (match.rom->status == dat::DumpStatus::kVerified) notes.push_back("verified");
    // A SHA-1 match needs no remark; the weaker ways to match say what the verdict rests on.
    switch (match.strength) {
        case dat::MatchStrength::kSha1:
            break;
        case dat::MatchStrength::kMd5:
            notes.push_back("by size and MD5: the DAT gives no SHA-1");
            break;
        case dat::MatchStrength::kParts:
            notes.push_back("by the digests of its " +
                            std::to_string(match.dat->Parts(match.romIndex).size()) + " parts");
            break;
        case dat::MatchStrength::kSizeCrc32:
            notes.push_back("by size and CRC32 only: the DAT gives no SHA-1");
            break;
        case dat::MatchStrength::kCrc32:
            notes.push_back("by CRC32 alone: the DAT gives no size or other digest");
            break;
    }
    if (match.gameSize != 0)
        notes.push_back("the game's " + std::to_string(match.gameSize) +
                        " bytes, the rest of its last block fill");
    // With a single DAT its path would say nothing new.
    if (severalDats) notes.push_back("in " + ForTerminal(match.dat->path));
    if (!NamedAsDat(image, match)) notes.push_back("file name differs");
}

// The leading space is part of the result, so callers append it directly: "verified" and "file
// name differs" give " (verified; file name differs)", and an empty list gives an empty string.
std::string InParentheses(const std::vector<std::string>& notes) {
    std::string text;
    for (const std::string& note : notes) text += (text.empty() ? " (" : "; ") + note;
    return text.empty() ? text : text + ")";
}

// The best match in each DAT that has one, in the DATs' order.
std::vector<const DatMatch*> BestPerDat(const std::vector<DatMatch>& matches) {
    std::vector<const DatMatch*> best;
    // Matches come best first, so the first one seen of a DAT is that DAT's best. The pointers
    // refer into `matches`, which must outlive the result.
    for (const DatMatch& match : matches)
        if (std::none_of(best.begin(), best.end(),
                         [&](const DatMatch* b) { return b->datIndex == match.datIndex; }))
            best.push_back(&match);
    // The overall best stays in front and the rest are sorted: matches from DATs 2, 1, 2, 0 are
    // cut to 2, 1, 0 and end as 2, 0, 1. The test for empty keeps the start from passing end().
    std::stable_sort(
        best.begin() + (best.empty() ? 0 : 1), best.end(),
        [](const DatMatch* a, const DatMatch* b) { return a->datIndex < b->datIndex; });
    return best;
}

// What the line says of the image itself: its kind where it is no plain image, its system where
// it is no Mega Drive game (a disc image's kind says that).
std::vector<std::string> ImageNotes(const ScannedImage& image) {
    std::vector<std::string> notes;
    if (image.kind != FileKind::kPlain) notes.push_back(KindText(image.kind));
    if (image.system != ConsoleSystem::kMegaDrive && image.kind != FileKind::kDisc)
        notes.push_back(SystemText(image.system));
    return notes;
}

// The verdict of the best match, then each other DAT's: one line however many DATs.
std::string ResultLine(const ScannedImage& image, const std::vector<DatMatch>& matches,
                       bool severalDats) {
    std::string line = ForTerminal(image.path) + ": ";
    if (matches.empty()) {
        return line + "UNKNOWN" + InParentheses(ImageNotes(image)) + "\n";
    }
    const std::vector<const DatMatch*> best = BestPerDat(matches);
    for (std::size_t i = 0; i < best.size(); ++i) {
        std::vector<std::string> notes;
        AddMatchNotes(image, *best[i], severalDats, notes);
        // These notes concern the file and not a DAT, so they stand once, with the first verdict.
        if (i == 0)
            for (const std::string& note : ImageNotes(image)) notes.push_back(note);
        line += (i == 0 ? "" : "; ") + VerdictText(*best[i]) + InParentheses(notes);
    }
    return line + "\n";
}

std::string MatchJson(const ScannedImage& image, const DatMatch& match) {
    JsonObject object;
    object.String("dat", match.dat->path);
    object.String("datName", match.dat->name);
    object.String("game", match.game->name);
    object.String("rom", match.RomName());
    object.String("romStatus", dat::DumpStatusName(match.rom->status));
    // Indexed by the value of dat::MatchStrength, so it must follow that enum's order; a new
    // strength needs an entry here and a case in AddMatchNotes.
    static constexpr const char* kMatchedBy[] = {"sha1", "md5", "parts", "crc32", "crc32Alone"};
    object.String("matchedBy", kMatchedBy[static_cast<int>(match.strength)]);
    if (match.gameSize != 0) object.Number("gameSize", match.gameSize);
    object.Boolean("nameDiffers", !NamedAsDat(image, match));
    return object.Finish();
}

std::string ImageJson(const ScannedImage& image, const std::vector<DatMatch>& matches) {
    JsonObject object;
    object.File(image.path);
    // Returns before VerdictOf, which would call the image unknown because a failed one comes with
    // an empty match list.
    if (image.failed) {
        object.String("status", "error");
        object.String("error", image.error);
        return object.Finish();
    }
    static constexpr const char* kStatus[] = {"ok", "badDump", "unknown"};
    object.String("status", kStatus[static_cast<int>(VerdictOf(matches))]);
    object.String("kind", KindName(image.kind));
    object.String("system", SystemText(image.system));
    object.Number("size", image.hashes.size);
    object.String("crc32", HexCrc32(image.hashes.crc32));
    // A digest that was not computed is left out, so a reader of the JSON must not expect the key.
    if (image.hashes.Has(dat::kHashMd5)) object.String("md5", dat::HexDigest(image.hashes.md5));
    if (image.hashes.Has(dat::kHashSha1)) object.String("sha1", dat::HexDigest(image.hashes.sha1));
    std::vector<std::string> list;
    // All matches are listed here, several from one DAT included, where ResultLine shows one per
    // DAT.
    for (const DatMatch& match : matches) list.push_back(MatchJson(image, match));
    object.Member("matches", JsonArray(list));
    return object.Finish();
}

// For a file that yielded no ScannedImage at all; the keys are those ImageJson gives a failed
// image.
std::string FailureJson(const std::string& path, const std::string& error) {
    JsonObject object;
    object.File(path);
    object.String("status", "error");
    object.String("error", error);
    return object.Finish();
}

// The lines, or with --json the same as one array.
class Output final {
  public:
    // Whether m_array holds a writer is the mode itself: present for JSON, absent for text.
    explicit Output(bool json) {
        if (json) m_array.emplace();
    }
    // Callers pass both forms each time. Failures pass an empty text, because ReportFileError has
    // already told of them.
    void Line(const std::string& text, const std::string& json) {
        if (m_array)
            m_array->Add("  " + json);
        else
            WriteOut(text);
    }
    // Destroys the writer. A Line after this would come out as text, so nothing may follow it.
    void Finish() { m_array.reset(); }

  private:
    std::optional<JsonArrayWriter> m_array;
};

// The games of each DAT that no image matched; a game is had when every rom of it that was
// dumped is. A name the DAT lists several times is listed once, with its count.
void ReportMissing(const DatSession& session, const std::vector<bool>& had, Output& out) {
    // It has to advance for each rom, undumped ones and those of skipped games too, or `had` would
    // be read at the wrong place; hence the ++id in the loop header, which `continue` still
    // reaches.
    std::size_t id = 0;  // the index numbers roms in this same order
    for (const dat::DatFile& file : session.dats) {
        std::size_t games = 0, have = 0;
        // Keeps the DAT's order, which the unordered map loses. The views point at names owned by
        // the session.
        std::vector<std::string_view> order;
        std::unordered_map<std::string_view, std::size_t> missingCount;
        for (const dat::DatGame& game : file.games) {
            bool dumped = false, complete = true;
            for (std::uint32_t r = 0; r < game.romCount; ++r, ++id) {
                if (file.roms[game.firstRom + r].status == dat::DumpStatus::kNoDump) continue;
                dumped = true;
                complete = complete && had[id];
            }
            // A game with no dumped rom would otherwise pass as complete, since `complete` starts
            // out true; it is left out of both counts.
            if (!dumped) continue;
            ++games;
            if (complete) {
                ++have;
                continue;
            }
            // Counts go by entry, lines by name: of five games with three had and the other two
            // sharing a name, the report says missing 2 under a single MISSING line, listed 2
            // times.
            if (missingCount[game.name]++ == 0) order.push_back(game.name);
        }
        for (const std::string_view name : order) {
            const std::size_t count = missingCount[name];
            JsonObject missing;
            missing.String("status", "missing");
            missing.String("dat", file.path);
            missing.String("game", std::string(name));
            missing.Number("count", count);
            out.Line(ForTerminal(file.path) + ": MISSING " + ForTerminal(std::string(name)) +
                         (count > 1 ? " (listed " + std::to_string(count) + " times)" : "") + "\n",
                     missing.Finish());
        }
        JsonObject report;
        report.String("status", "report");
        report.String("dat", file.path);
        report.String("datName", file.name);
        report.Number("games", games);
        report.Number("have", have);
        report.Number("missing", games - have);
        // The DAT's index comes from its address within session.dats, so `file` must stay a
        // reference to the element and not become a copy.
        report.Number("unmatchable", session.index->UnmatchableCount(
                                         static_cast<std::size_t>(&file - &session.dats[0])));
        out.Line(ForTerminal(file.path) + ": have " + std::to_string(have) + " of " +
                     std::to_string(games) + " games, missing " + std::to_string(games - have) +
                     "\n",
                 report.Finish());
    }
}

}  // namespace

int RunVerify(std::span<const std::string> args) {
    const ParsedArgs parsed = ParseArgs(args, kVerifyOptions);
    DatSession session;
    if (!OpenDats("verify", parsed, session)) return kExitFailure;

    const FileList list =
        CollectFiles(parsed.operands(), parsed.Has("recursive"), IsImageOrArchive);
    const bool severalDats = session.dats.size() > 1;
    Output out(parsed.Has("json"));
    // One flag per rom of all the DATs, indexed by romId.
    std::vector<bool> had(session.index->RomCount());
    int status = kExitSuccess;
    ScanFiles(list, session.index->Plan(dat::kHashSha1), [&](ScannedImageOf& scanned) {
        if (!scanned.image) {
            ReportFileError(scanned.file->path, scanned.file->error);
            out.Line("", FailureJson(scanned.file->path, scanned.file->error));
            status = kExitFailure;
            return;
        }
        const ScannedImage& image = *scanned.image;
        if (image.failed) {
            ReportFileError(image.path, image.error);
            out.Line("", ImageJson(image, {}));
            status = kExitFailure;
            return;
        }
        const std::vector<DatMatch> matches = session.index->Match(image.hashes);
        // Each match is marked, not just the best, so one image counts in all the DATs and entries
        // that list it.
        for (const DatMatch& match : matches) had[match.romId] = true;
        if (matches.empty()) status = kExitFailure;
        out.Line(ResultLine(image, matches, severalDats), ImageJson(image, matches));
    });
    if (parsed.Has("missing")) ReportMissing(session, had, out);
    out.Finish();
    return status;
}

}  // namespace tarvelo::cli
