// checksum: the stored and the computed checksum of each image, and their repair.

#include <cstdint>
#include <cstdio>
#include <string>

#include "cli/cli_args.h"
#include "cli/cli_commands.h"
#include "cli/cli_support.h"
#include "platform/errors.h"
#include "rom/file_kind.h"
#include "rom/rom_header.h"

namespace tarvelo::cli {

namespace {

constexpr OptionRule kChecksumOptions[] = {{"fix", 0, false}};

std::string VerdictLine(const std::string& path, const iBIN_& header) {
    char values[48];
    std::snprintf(values, sizeof values, " stored %04X computed %04X",
                  static_cast<unsigned>(header.HdrCrc), static_cast<unsigned>(header.FileCrc));
    return path + (header.HdrCrc == header.FileCrc ? ": OK" : ": BAD") + values;
}

// True when the file ends up with a correct checksum.
bool CheckFile(const std::string& path, bool fix) {
    // An SMD image's header bytes are game data; the window repairs plain images only.
    if (ImageNameOf(path) != ImageName::kPlain) throw OperationError("not a .bin or .gen image");
    iBIN_ header;
    ReadRomHeaderInto(path, header);
    const std::string line = VerdictLine(path, header);
    if (header.HdrCrc == header.FileCrc || !fix) {
        WriteOut(line + "\n");
        return header.HdrCrc == header.FileCrc;
    }
    bool fixed = false;
    try {
        fixed = WriteHeaderChecksum(path, header.FileCrc, header.Source);
    } catch (...) {
        WriteOut(line + "\n");
        throw;
    }
    if (!fixed) {
        WriteOut(line + "\n");
        throw OperationError(std::string(kFileChangedText) + "; not fixed");
    }
    WriteOut(line + ", fixed\n");
    return true;
}

}  // namespace

int RunChecksum(std::span<const std::string> args) {
    const ParsedArgs parsed = ParseArgs(args, kChecksumOptions);
    if (parsed.operands().empty()) throw UsageError("checksum: no file given");
    const bool fix = parsed.Has("fix");
    return ForEachFile(parsed.operands(),
                       [&](const std::string& path) { return CheckFile(path, fix); });
}

}  // namespace tarvelo::cli
