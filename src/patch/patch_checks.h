#pragma once

#include <cstdint>
#include <string>

#include "patch/patch_bytes.h"
#include "patch/patch_format.h"

// What the BPS and UPS readers share: their footer and the checks on it.
namespace tarvelo::patch::detail {

inline constexpr std::uint64_t kFooterSize = 12;

// Reads the three CRC32s at the end into `header`; a patch shorter than `minimum` bytes is
// refused as ending early.
void ReadFooter(PatchBytes& patch, std::uint64_t minimum, PatchHeader& header);

// The reader past the magic and the two sizes, which go into `header` with the footer's CRC32s
// and `format`: the opening both formats share. `magic` is four characters ("BPS1"), the first
// three the format's name in the error of a patch that does not start with it; a patch shorter
// than `minimum` bytes is refused as ending early.
PatchReader OpenSizedPatch(PatchBytes& patch, std::uint64_t minimum, const char (&magic)[5],
                           PatchFormat format, PatchHeader& header);

// After the records: `in` stands at the footer. Checks the patch's own CRC32.
void CheckPatchCrc(PatchReader& in, const PatchHeader& header);

// The result's size and CRC32 against the header's; PatchError when they differ.
void CheckTarget(std::span<const std::uint8_t> target, const PatchHeader& header);

// Refuses a target larger than kMaxImageSize before it is allocated.
void CheckTargetSize(const PatchHeader& header);

}  // namespace tarvelo::patch::detail
