#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "rom/smd_header.h"
#include "rom/write_failure.h"

namespace tarvelo {

namespace smd_layout {
inline constexpr std::size_t kHalfBlockSize = kBlockSize / 2;
static_assert(kHalfBlockSize * 2 == kBlockSize);
}  // namespace smd_layout

// The plain image beside an SMD image: the path less its extension, then ".bin" in lower case
// whatever the case of the input's extension ("a/b.c.SMD" gives "a/b.c.bin", "a/b" "a/b.bin").
std::string SmdOutputPath(const std::string& smdPath);

// One SMD block back in cartridge order: the block's first half holds the odd bytes and its
// second half the even ones, so out[2j] = in[8192 + j] and out[2j + 1] = in[j].
// `in` and `out` are kBlockSize bytes each and must not overlap.
void DeinterleaveSmdBlock(const std::uint8_t* in, std::uint8_t* out);

// What a conversion does with an entry that stands at its output path when it is complete.
enum class ExistingOutput {
    kReplace,
    kKeep,  // the conversion is dropped and OperationError "exists" thrown
};

// Converts the SMD image at smdPath into a plain image at SmdOutputPath(smdPath), replacing a
// file of that name (unless `existing` says kKeep), and returns that path. Exactly `blocks` blocks
// (none when blocks <= 0) are read from offset 512 on, one block at a time; later input bytes are
// ignored and no checksum is written. A file that stood at the output path is replaced only by a
// complete conversion. Throws IoError for the file that failed, and fills `failure` when given:
// - before anything is read: the input cannot be opened, the output cannot be written
//   ("File access denied", io_code::kAccessDenied, also when it would be the input itself);
// - the input ends or fails within the declared blocks: where no file stood at the output path,
//   the complete blocks converted before it are put there; the read's error follows ("Read
//   beyond end of file", io_code::kReadBeyondEnd);
// - a write fails (a full disk): nothing is left at the output path but what stood there before.
std::string ConvertSmdToBin(const std::string& smdPath, std::int32_t blocks,
                            WriteFailure* failure = nullptr,
                            ExistingOutput existing = ExistingOutput::kReplace);

// A file stands at SmdOutputPath(smdPath) that holds exactly what converting `blocks` blocks
// gives, so a conversion would change nothing; false when either file cannot be read.
bool ConversionStandsAlready(const std::string& smdPath, std::int32_t blocks);

}  // namespace tarvelo
