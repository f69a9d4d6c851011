#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "patch/patch_bytes.h"
#include "patch/patch_format.h"

namespace tarvelo::patch {

// UPS: "UPS1", the source and target sizes as numbers, then records (a number of bytes to
// skip, then bytes to XOR in, ended by a zero byte that stands for one unchanged byte) up to
// the last twelve bytes: the CRC32s of source, target and patch, little-endian.

// The header and the footer; throws PatchError for a patch too short for them.
PatchHeader ReadUpsHeader(PatchBytes& patch);

// The result of the patch on `source`, which the caller has matched against the header's
// source. The patch's own CRC32 and the result's are checked; a patch that writes past the
// larger of the two sizes, claims a target above kMaxImageSize or ends early is refused,
// all before anything is returned.
std::vector<std::uint8_t> ApplyUps(PatchBytes& patch, const PatchHeader& header,
                                   std::span<const std::uint8_t> source);

// Reads the whole patch and checks its structure and its own CRC32; the number of records.
std::uint64_t CheckUps(PatchBytes& patch, const PatchHeader& header);

std::vector<std::uint8_t> MakeUpsPatch(std::span<const std::uint8_t> source,
                                       std::span<const std::uint8_t> target);

}  // namespace tarvelo::patch
