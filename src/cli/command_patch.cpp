// patch: an IPS, BPS or UPS patch applied to the game a file holds; --info describes patches.

#include <string>
#include <vector>

#include "cli/cli_args.h"
#include "cli/cli_commands.h"
#include "cli/cli_support.h"
#include "cli/dat_program.h"
#include "cli/patch_games.h"
#include "cli/terminal_text.h"
#include "patch/image_forms.h"
#include "patch/patch_apply.h"
#include "platform/errors.h"
#include "platform/folders.h"
#include "platform/hex_text.h"
#include "platform/paths.h"
#include "platform/replacing_file.h"
#include "rom/byte_order.h"
#include "rom/image_header.h"
#include "rom/rom_layout.h"
#include "rom/smd_header.h"

namespace tarvelo::cli {

namespace {

using patch::PatchFormat;
using patch::PatchHeader;

// Lets the patch header decide the rest: its source size and CRC32 choose which bytes of the game
// are patched, and that choice fixes the form of the file written. RunPatch checks the options,
// then either sends each operand to DescribeOne or fills one PatchRequest for ApplyOne. NameSource
// serves both and asks the DATs through PatchServices, whose gamesByCrc may be null; RunPatch
// hands over to the DAT program before that could matter. ApplyOne throws its refusals and catches
// them at its own end, so a failure becomes one reported error and a false result.
constexpr OptionRule kPatchOptions[] = {
    {"output", 'o', true},     {"fix-checksum", 0, false}, {"force", 0, false},
    {"overwrite", 'f', false}, {"dat", 0, true, true},     {"info", 0, false},
};

std::string Hex16(std::uint16_t value) {
    return HexOfNumber(value, 4);
}

std::string Bytes(std::uint64_t count) {
    return std::to_string(count) + (count == 1 ? " byte" : " bytes");
}

// "this patch is for: ..." lines for the patch's source, from the DATs.
void NameSource(const PatchHeader& header, const std::vector<std::string>& dats,
                const PatchServices& services, const std::string& patchPath) {
    // This return also keeps gamesByCrc from being called while null: RunPatch lets a null one
    // through just when there are no DATs.
    if (dats.empty()) return;
    const std::string lead = ForTerminal(patchPath) + ": this patch is for: ";
    // Without a size and CRC32 there is nothing to look up, so the line says so instead of leaving
    // the user with silence.
    if (!header.HasCrcs()) {
        WriteOut(lead + "(an IPS patch names no source)\n");
        return;
    }
    const std::vector<std::string> games =
        services.gamesByCrc(dats, header.sourceSize, header.sourceCrc);
    if (games.empty())
        WriteOut(lead + "no game of the DATs (" + Bytes(header.sourceSize) + ", CRC32 " +
                 HexCrc32(header.sourceCrc) + ")\n");
    for (const std::string& game : games) WriteOut(lead + ForTerminal(game) + "\n");
}

// Success is the sole return value; a patch that cannot be read leaves as an exception.
// DescribePatch runs before any text is written, so such a patch prints no half description.
bool DescribeOne(const std::string& path, const std::vector<std::string>& dats,
                 const PatchServices& services) {
    patch::FilePatchBytes bytes(path);
    const patch::PatchSummary summary = patch::DescribePatch(bytes);
    const PatchHeader& header = summary.header;
    std::string text = ForTerminal(path) + ": " + patch::FormatName(header.format) + " patch, " +
                       Bytes(header.patchSize) + ", ";
    if (header.format == PatchFormat::kIps) {
        text += std::to_string(summary.records) + " records (" + std::to_string(summary.ips.runs) +
                " of them runs)\n";
        text += "  writes up to byte " + std::to_string(summary.ips.end) + "\n";
        if (summary.ips.truncates)
            text += "  cuts the result to " + Bytes(summary.ips.truncatedSize) + "\n";
    } else {
        text += std::to_string(summary.records) +
                (header.format == PatchFormat::kBps ? " actions\n" : " records\n");
        text += "  source: " + Bytes(header.sourceSize) + ", CRC32 " + HexCrc32(header.sourceCrc) +
                "\n";
        text += "  target: " + Bytes(header.targetSize) + ", CRC32 " + HexCrc32(header.targetCrc) +
                "\n";
        text += "  patch CRC32: " + HexCrc32(header.patchCrc) + ", correct\n";
        if (header.format == PatchFormat::kBps) {
            // The size is shown even when it is zero; the text after it is free content from the
            // patch, hence ForTerminal.
            text += "  metadata: " + Bytes(header.metadataSize);
            if (!header.metadata.empty()) text += ": " + ForTerminal(header.metadata);
            text += "\n";
        }
    }
    WriteOut(text);
    NameSource(header, dats, services, path);
    return true;
}

// The result's name without -o: the patch's, with the extension of the image it came from.
std::string DefaultOutput(const std::string& patchPath, const LoadedGame& game, FileKind written) {
    std::string extension = ExtensionOf(LastComponent(game.imageName()));
    // The extension has to fit the form written. With hack.ips and game.gen the name is hack.gen;
    // with game.smd written as a plain image it is hack.bin, because .smd would misname it. An
    // image without an extension gives .bin too.
    if (extension.empty() || (written != FileKind::kSmd && UpperAscii(extension) == ".SMD"))
        extension = ".bin";
    return WithoutExtension(patchPath) + extension;
}

std::string SourceMismatch(const PatchHeader& header, const LoadedGame& game) {
    std::string text = "the patch is for an image of " + Bytes(header.sourceSize) + " with CRC32 " +
                       HexCrc32(header.sourceCrc) + "; ";
    const std::string what = game.archived() ? "the member's" : "the file's";
    // A plain game has one set of figures to give. Other kinds get two, the stored bytes and the
    // plain image inside, since ApplyOne compared both with the patch before it gave up.
    if (game.kind == FileKind::kPlain) {
        text +=
            what + " has " + Bytes(game.stored.size()) + " with CRC32 " + HexCrc32(game.storedCrc);
    } else {
        text += what + " own bytes have CRC32 " + HexCrc32(game.storedCrc) + " (" +
                Bytes(game.stored.size()) + ") and the plain image the " + KindText(game.kind) +
                " holds " + HexCrc32(game.plainCrc) + " (" + Bytes(game.PlainGame().size()) + ")";
    }
    return text + ": not applied (--force applies it to the plain image)";
}

// The checksum of a plain result, repaired when asked; the lines that say what was done.
std::string CheckChecksum(std::vector<std::uint8_t>& plain, bool fix, const std::string& shown) {
    // An image that ends before kDataOffset has no whole header to read. ApplyOne counts on this
    // when it passes an empty vector for a result it could not turn into a plain image.
    if (plain.size() < static_cast<std::size_t>(rom_layout::kDataOffset)) return {};
    const iBIN_ header = RomHeaderFromImage(plain);
    // Empty text also tells ApplyOne that no byte was changed.
    if (header.HdrCrc == header.FileCrc) return {};
    if (!fix)
        return shown + ": note: stored checksum " + Hex16(header.HdrCrc) + ", computed " +
               Hex16(header.FileCrc) + " (--fix-checksum repairs it)\n";
    // The repair is made in place in the caller's vector, and big-endian, as the Mega Drive stores
    // its words. Both values in the text below were read before this write.
    WriteBigEndian16(plain.data() + rom_layout::kHdrCrcOffset, header.FileCrc);
    return shown + ": checksum repaired: stored " + Hex16(header.HdrCrc) + ", now " +
           Hex16(header.FileCrc) + "\n";
}

struct PatchRequest {
    std::string image;
    std::string patchPath;
    // Null means no -o was given, and DefaultOutput then makes the name. The string is borrowed,
    // so the parsed arguments must outlive the request.
    const std::string* output = nullptr;
    bool fixChecksum = false;
    bool force = false;
    bool overwrite = false;
    std::vector<std::string> dats;
};

// The order matters: the header is read first, then the game, and the output name is checked
// before ApplyPatch runs, so a refused name costs no patching and leaves the disk as it was.
// `blamed` moves along with these steps.
bool ApplyOne(const PatchRequest& request, const PatchServices& services) {
    std::string blamed = request.patchPath;  // whose name an error is reported with
    try {
        patch::FilePatchBytes patchBytes(request.patchPath);
        const PatchHeader header = patch::ReadPatchHeader(patchBytes);
        // Done before the image is loaded, so the user learns which game the patch wants even when
        // the load or the match below fails.
        NameSource(header, request.dats, services, request.patchPath);

        blamed = request.image;
        const LoadedGame game =
            LoadGame(request.image, services, header.HasCrcs() ? &header.sourceCrc : nullptr);

        // The bytes the patch goes to: the file's own where they are its source, else the game.
        bool toStored = false;
        std::string forcedNote;
        // An IPS patch skips this whole block: with nothing to compare, it goes to the plain image
        // and --force makes no difference.
        if (header.HasCrcs()) {
            // Size and CRC32 must both agree; `source` picks the pair of the patch's source or of
            // its target.
            const auto matches = [&](std::size_t size, std::uint32_t crc, bool source) {
                return size == (source ? header.sourceSize : header.targetSize) &&
                       crc == (source ? header.sourceCrc : header.targetCrc);
            };
            const std::size_t plainSize = game.PlainGame().size();
            if (matches(game.stored.size(), game.storedCrc, true)) {
                // The file's own bytes are tried first. An SMD file whose stored size and CRC32
                // match is patched as it stands, still in its SMD form; for a plain file the flag
                // stays false and the ordinary path below serves.
                toStored = game.kind != FileKind::kPlain;
            } else if (!matches(plainSize, game.plainCrc, true)) {
                // Asked before --force is looked at, so force does not apply a patch to its own
                // result.
                if (matches(plainSize, game.plainCrc, false) ||
                    matches(game.stored.size(), game.storedCrc, false))
                    throw OperationError("already patched: it holds the patch's result (CRC32 " +
                                         HexCrc32(header.targetCrc) + ")");
                if (!request.force) throw OperationError(SourceMismatch(header, game));
                forcedNote = "note: applied with --force to a plain image of CRC32 " +
                             HexCrc32(game.plainCrc) + ", not the patch's source " +
                             HexCrc32(header.sourceCrc);
            }
        }
        // An archive's game is written as a plain image; a file's keeps its form.
        const FileKind written = game.archived() && !toStored ? FileKind::kPlain : game.kind;
        const std::string output = request.output != nullptr
                                       ? *request.output
                                       : DefaultOutput(request.patchPath, game, written);
        const std::string shown = ForTerminal(output);
        blamed = output;
        // A name nobody chose never replaces the image or the patch, -f or not.
        if (request.output == nullptr &&
            (IsSameFile(output, request.image) || IsSameFile(output, request.patchPath)))
            throw OperationError(
                "the result would replace " +
                ForTerminal(IsSameFile(output, request.image) ? request.image : request.patchPath) +
                "; name it with -o");
        // An early answer that saves the work of patching; CommitIfAbsent below asks again at the
        // moment of writing.
        if (!request.overwrite && StatPath(output).has_value())
            throw OperationError("exists; -f replaces it");

        // From here to the end of ApplyPatch an error concerns the patch, not the output.
        blamed = request.patchPath;
        std::vector<std::uint8_t> result = patch::ApplyPatch(
            patchBytes, header, toStored ? std::span(game.stored) : game.PlainGame());

        blamed = output;
        std::string notes;
        if (!forcedNote.empty()) notes += shown + ": " + forcedNote + "\n";
        std::vector<std::uint8_t> bytes;
        if (toStored) {
            // The patch made the file as it is to be; its game is looked at for the checksum.
            std::vector<std::uint8_t> plain;
            // The patched bytes may no longer read as the kind the file had. That is no failure:
            // the file is still written, and just the checksum step is passed over.
            try {
                plain = patch::PlainFromBytes(result, game.kind);
            } catch (const IoError&) {
                plain.clear();
            }
            const std::string said = CheckChecksum(plain, request.fixChecksum, shown);
            notes += said;
            // The file is rebuilt from its plain image only if a repair changed that image;
            // otherwise the patched bytes go out exactly as the patch made them.
            bytes = request.fixChecksum && !said.empty()
                        ? patch::BytesInForm(std::move(plain), game.kind, result)
                        : std::move(result);
        } else {
            // Must come before BytesInForm, since the header is read at its plain offsets and
            // `result` is moved away in the next step.
            notes += CheckChecksum(result, request.fixChecksum, shown);
            std::size_t padding = 0;
            bytes = patch::BytesInForm(std::move(result), written, game.stored, &padding);
            // SMD data comes in whole blocks of 16,384 bytes: a plain result of 40,000 bytes needs
            // three, 49,152 bytes, so 9,152 zeros are added and reported.
            if (padding != 0)
                notes += shown + ": note: padded with " + Bytes(padding) +
                         " of zeros to whole 16 KiB SMD blocks\n";
        }

        ReplacingFile file(output);
        file.file().Write(bytes.data(), bytes.size());
        // Without -f a file that took the name since the check above is kept, and the same message
        // is given.
        if (request.overwrite)
            file.Commit();
        else if (!file.CommitIfAbsent())
            throw OperationError("exists; -f replaces it");

        const std::string line = ForTerminal(request.image) + " + " +
                                 ForTerminal(request.patchPath) + " -> " + shown + " (" +
                                 patch::FormatName(header.format) + " applied to the " +
                                 (toStored ? std::string("file's own bytes") : "plain image") +
                                 ", written as " + (written == FileKind::kSmd ? "an " : "a ") +
                                 KindText(written) + ", " + Bytes(bytes.size()) + ")\n";
        // Printed after the commit, so a repair or padding is not announced for a file that was
        // never put in place.
        WriteOut(line + notes);
        return true;
    } catch (...) {
        ReportFileError(CurrentErrorPath(blamed), CurrentErrorText());
        return false;
    }
}

// DATs to look in, or a game inside an archive: only the program with the DAT library reads
// those.
bool NeedsDatLibrary(const ParsedArgs& parsed) {
    if (!parsed.Values("dat").empty()) return true;
    const std::vector<std::string>& operands = parsed.operands();
    // With --info the operands are patches, so the archive test applies just to an apply run,
    // where the first operand is the image.
    return !parsed.Has("info") && !operands.empty() && IsArchivedGameName(operands[0]);
}

}  // namespace

int RunPatch(std::span<const std::string> args, const PatchServices& services) {
    const ParsedArgs parsed = ParseArgs(args, kPatchOptions);
    const std::vector<std::string>& operands = parsed.operands();
    const std::vector<std::string>& dats = parsed.Values("dat");
    // Handed over before the checks below, which this program then does not make.
    if (services.gamesByCrc == nullptr && NeedsDatLibrary(parsed)) return HandToDatProgram();
    RefuseStandardStreams("patch", operands);
    RefuseStandardStreams("patch", dats);
    if (parsed.Has("info")) {
        // These options shape a written result, and --info writes none, so they are refused rather
        // than ignored.
        for (const char* option : {"output", "fix-checksum", "force", "overwrite"})
            if (parsed.Has(option))
                throw UsageError(std::string("patch: --info takes no --") + option);
        if (operands.empty()) throw UsageError("patch: no patch given");
        return ForEachFile(
            operands, [&](const std::string& path) { return DescribeOne(path, dats, services); });
    }
    if (operands.size() != 2)
        throw UsageError(operands.size() < 2 ? "patch: give the image and the patch"
                                             : "patch: one image and one patch only");
    PatchRequest request;
    request.image = operands[0];
    request.patchPath = operands[1];
    request.output = parsed.Value("output");
    if (request.output != nullptr) {
        // An empty name is not the same as no -o: a null pointer asks for the default name, an
        // empty string is a usage error.
        if (request.output->empty()) throw UsageError("patch: -o needs a file name");
        RefuseStandardStreams("patch", std::span(request.output, 1));
    }
    request.fixChecksum = parsed.Has("fix-checksum");
    request.force = parsed.Has("force");
    request.overwrite = parsed.Has("overwrite");
    request.dats = dats;
    return ApplyOne(request, services) ? kExitSuccess : kExitFailure;
}

}  // namespace tarvelo::cli
