// info: the information panel's text, or every header field as JSON.

#include <string>
#include <vector>

#include "cli/cli_args.h"
#include "cli/cli_commands.h"
#include "cli/cli_json.h"
#include "cli/cli_support.h"
#include "cli/dat_program.h"
#include "cli/file_walk.h"
#include "cli/terminal_text.h"
#include "platform/byte_file.h"
#include "platform/errors.h"
#include "rom/console_system.h"
#include "rom/file_kind.h"
#include "rom/header_text.h"
#include "rom/image_header.h"
#include "rom/rom_header.h"
#include "rom/smd_header.h"

namespace tarvelo::cli {

namespace {

constexpr OptionRule kInfoOptions[] = {{"json", 0, false}, {"recursive", 'r', false}};

constexpr char kNotAnImageText[] = "not a .bin, .gen, .md or .smd image";

// What a file turned out to be, with the header that describes it.
struct Described {
    FileKind kind = FileKind::kNone;
    bool headerFound = false;
    ConsoleSystem system = ConsoleSystem::kUnknown;
    iBIN_ header;               // plain and byte-swapped images
    SmdInfo_ smd;               // SMD images
    std::int64_t discSize = 0;  // disc images: no header of a cartridge to read
};

// Reads the image as its bytes and name say; throws what the header readers throw.
Described Describe(const std::string& path) {
    if (ImageNameOf(path) == ImageName::kNone) throw OperationError(kNotAnImageText);
    const FileExamination examination = ExamineFile(path);
    if (const std::string tooShort = ShortFileText(examination.size); !tooShort.empty())
        throw OperationError(tooShort);
    Described described;
    described.kind = examination.kind;
    described.headerFound = examination.headerFound;
    described.system = SystemOfFile(path, described.kind);
    if (described.kind == FileKind::kDisc)
        described.discSize = ByteFile::OpenRead(path).Size();
    else if (described.kind == FileKind::kSmd)
        described.smd = ReadSmdHeader(path);
    else
        described.header = ReadImageHeader(path, described.kind);
    return described;
}

// A header field's text for the terminal: the panel keeps a CR LF in a field as a line break, but
// here each field stays on its line, escaped as names are.
std::string FieldForTerminal(const std::string& readable) {
    std::string out;
    for (std::size_t i = 0; i < readable.size(); ++i) {
        if (readable[i] == '\\') {
            out += "\\\\";
        } else if (readable.compare(i, 2, "\r\n") == 0) {
            out += "\\r\\n";
            ++i;
        } else {
            out += readable[i];
        }
    }
    return out;
}

std::string PanelText(const std::string& path) {
    const Described described = Describe(path);
    // The text still shows what the bytes hold; the warning stays out of a script's pipe.
    if (!described.headerFound) ReportFileError(path, kNoHeaderText);
    std::vector<TextPiece> pieces = {{SystemNoteLine(described.system) +
                                          KindNoteLine(described.kind, path, described.headerFound),
                                      false}};
    if (described.kind == FileKind::kDisc) {
        pieces.push_back({FormatDiscText(described.discSize), false});
    } else if (described.kind == FileKind::kSmd) {
        pieces.push_back({FormatSmdText(described.smd), false});
    } else {
        const std::vector<TextPiece> header = HeaderTextPieces(described.header);
        pieces.insert(pieces.end(), header.begin(), header.end());
    }
    std::string text;
    for (const TextPiece& piece : pieces) {
        const std::string readable = ReadableText({piece});
        text += piece.fromHeader ? FieldForTerminal(readable) : readable;
    }
    return text;
}

// The first bytes of the plain image a file holds, for the fields no record keeps; empty
// when the image is too short to hold its header.
std::vector<std::uint8_t> PlainHead(const std::string& path, FileKind kind) {
    std::vector<std::uint8_t> head(0x200);
    try {
        PlainImageReader reader(path, kind);
        head.resize(reader.Read(head.data(), head.size()));
    } catch (const IoError&) {
        head.clear();  // an SMD image without its first block
    }
    if (head.size() < 0x200) head.clear();
    return head;
}

std::string FieldsJson(const std::string& path, InfoDigests digests) {
    const Described described = Describe(path);
    const char* system = SystemText(described.system);
    if (described.kind == FileKind::kDisc)
        return DiscJson(path, system, described.discSize, digests(path));
    const std::vector<std::uint8_t> head = PlainHead(path, described.kind);
    if (described.kind == FileKind::kSmd) {
        const std::uint8_t countByte = ByteFile::OpenRead(path).ReadByte();
        return SmdJson(path, system, described.smd, countByte, head, digests(path));
    }
    return HeaderJson(path, described.kind, system, described.header, head, digests(path));
}

// A folder's files are those the command would take by name.
bool TakesFile(const std::string& path) {
    return ImageNameOf(path) != ImageName::kNone;
}

int PrintTexts(const FileList& files) {
    const bool titled = files.files.size() > 1;
    bool first = true;
    return ForEachFound(files, [&](const std::string& path) {
        // Read before printing anything, so a failing file leaves no title behind.
        const std::string text = WithLfLineEnds(PanelText(path));
        if (titled) WriteOut((first ? "==> " : "\n==> ") + ForTerminal(path) + " <==\n");
        first = false;
        WriteOut(text);
        WriteOut("\n");
        return true;
    });
}

int PrintJson(const FileList& files, InfoDigests digests) {
    JsonArrayWriter array;
    return ForEachFound(
        files,
        [&](const std::string& path) {
            array.Add(FieldsJson(path, digests));
            return true;
        },
        [&](const std::string& path, const std::string& error) {
            array.Add(ErrorJson(path, error));
        });
}

}  // namespace

int RunInfo(std::span<const std::string> args, InfoDigests digests) {
    const ParsedArgs parsed = ParseArgs(args, kInfoOptions);
    RequireFiles("info", parsed);
    if (parsed.Has("json") && digests == nullptr) return HandToDatProgram();
    const FileList files = CollectFiles(parsed.operands(), parsed.Has("recursive"), TakesFile);
    return parsed.Has("json") ? PrintJson(files, digests) : PrintTexts(files);
}

}  // namespace tarvelo::cli
