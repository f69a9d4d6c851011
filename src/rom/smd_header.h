#pragma once

#include <cstdint>
#include <string>

namespace tarvelo {

// An SMD copier image: a 512-byte header and interleaved blocks of 16 KiB.
namespace smd_layout {
inline constexpr std::int64_t kHeaderSize = 512;
inline constexpr std::int64_t kBlockSize = 16384;
inline constexpr std::int64_t kBlockCountOffset = 0;
inline constexpr std::int64_t kSplitFlagOffset = 2;
inline constexpr std::uint8_t kSplitFlagSet = 0xFF;
}  // namespace smd_layout

// Byte 0 holds only the low 8 bits of the block count. With N the whole blocks the file holds
// after its header: N when N is at least 1 and N mod 256 equals byte 0 (a 5 MiB image: byte 0
// is 64, N 320); otherwise byte 0, 0 standing for 256. A negative or unknown size counts as 0.
std::int32_t SmdBlockCount(std::uint8_t countByte, std::int64_t fileSize);

struct SmdInfo_ {
    std::int32_t Blocks = 0;  // as SmdBlockCount gives it
    bool Split = false;
    std::int32_t RomSize = 0;   // Blocks * 16384 + 512
    std::int32_t FileSize = 0;  // the real size of the file

    bool operator==(const SmdInfo_&) const = default;
};

// The header of the file; throws IoError ("Read beyond end of file" for a file too short for
// the split flag, "File too large" for one of 2 GiB or more).
SmdInfo_ ReadSmdHeader(const std::string& path);

}  // namespace tarvelo
