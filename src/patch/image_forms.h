#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "rom/file_kind.h"

namespace tarvelo::patch {

// The plain game that the bytes of a file of `kind` hold: an SMD image's blocks de-interleaved
// (as many as its header counts; a file that ends within them is "Read beyond end of file"),
// a byte-swapped image swapped back, anything else as it is.
std::vector<std::uint8_t> PlainFromBytes(std::span<const std::uint8_t> bytes, FileKind kind);

// A plain game in the form of the file it came from. An SMD image gets `smdHeader` (the
// original's 512 bytes) with its block count set for the new size, and whole blocks: a game
// whose size is no multiple of 16 KiB is padded with zero bytes, which leave its checksum as
// it is; `padding` receives how many. A byte-swapped image gets every pair exchanged.
std::vector<std::uint8_t> BytesInForm(std::vector<std::uint8_t> plain, FileKind kind,
                                      std::span<const std::uint8_t> smdHeader,
                                      std::size_t* padding = nullptr);

}  // namespace tarvelo::patch
