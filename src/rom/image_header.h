#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "rom/file_kind.h"
#include "rom/rom_header.h"

namespace tarvelo {

// The header of a plain image held in memory, field for field as ReadRomHeader reads a file
// of these bytes; FileSize is the image's length, Source empty. Shorter than 512 bytes: "Read
// beyond end of file", as the file reader fails.
iBIN_ RomHeaderFromImage(std::span<const std::uint8_t> image);

// The header of the plain image that a file of `kind` holds: a plain image (and kNone) is read
// in place by ReadRomHeader; a byte-swapped or SMD image is read whole, turned back into its
// plain form and decoded from there, so its checksum is the one the console computes.
iBIN_ ReadImageHeader(const std::string& path, FileKind kind);

}  // namespace tarvelo
