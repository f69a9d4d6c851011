#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/byte_file.h"
#include "rom/rom_layout.h"

namespace tarvelo {

// The decoded header of a plain cartridge image. Strings hold the raw bytes.
struct iBIN_ {
    std::string Platform;
    std::string Copyright;
    std::string DName;
    std::string OName;
    std::string RomType;
    std::string Version;
    std::uint16_t HdrCrc = 0;
    std::uint16_t FileCrc = 0;
    std::string IoDevices;
    std::int32_t RomStart = 0;
    std::int32_t RomEnd = 0;
    std::int32_t RomSize = 0;
    std::int32_t FileSize = 0;
    std::string Modem;
    std::string Memo;
    std::string Country;
    // The file as it stood when it was read: a repair writes only into that one.
    FileIdentity Source;

    bool operator==(const iBIN_&) const = default;
};

// The header of the file, with the sum of its data (FileCrc); throws IoError ("Read beyond end
// of file" for a file too short for the header). A file of 2 GiB or more is refused with "File
// too large" before anything is allocated.
iBIN_ ReadRomHeader(const std::string& path);

// The fields as ReadRomHeader reads them, Source and FileSize included, with the same failures,
// but without the sum of the data: FileCrc is 0. So a window shows a large image's header at
// once and sums it meanwhile with ComputeFileChecksum.
iBIN_ ReadRomHeaderFields(const std::string& path);

// The computed checksum (FileCrc) of the file that `source` describes; OperationError with
// kFileChangedText when the file at `path` is no longer that one. Asks `stop` between chunks
// and gives nullopt once it says so.
std::optional<std::uint16_t> ComputeFileChecksum(const std::string& path,
                                                 const FileIdentity& source,
                                                 const std::function<bool()>& stop);

inline constexpr char kFileChangedText[] = "The file has changed since it was read";
inline constexpr char kOtherOwnerText[] =
    "The file belongs to another user; a file found in a folder is repaired only when it is "
    "the user's own";

// How the file to repair was chosen: a walk through folders may meet links and files that others
// planted there, a name the user gave means that very file.
enum class ChosenBy { kName, kWalk };

// Stores a checksum big-endian in the header of the image that `source` describes (as
// ReadRomHeader recorded it); only those two bytes change. Writes nothing and returns false
// when the file at `path` is no longer that one (another file, or the same one changed or
// resized since), so a checksum computed from other bytes never lands in it; a file too short
// for the field is never extended. Throws IoError when the file cannot be opened for writing.
// A file chosen by a walk through `walkFolder` is never written through a link, at its name or
// on the way from the folder ("Too many levels of links"), and never when another user owns it
// (OperationError with kOtherOwnerText).
bool WriteHeaderChecksum(const std::string& path, std::uint16_t checksum,
                         const FileIdentity& source, ChosenBy chosenBy = ChosenBy::kName,
                         const std::string& walkFolder = {});

// The size that ReadRomHeader would give an open file as its FileSize, with the same
// failures for a file too short for the header or of 2 GiB or more, without reading it.
std::int32_t RomImageSize(const ByteFile& file);

}  // namespace tarvelo
