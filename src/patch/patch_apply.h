#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "patch/ips_patch.h"
#include "patch/patch_bytes.h"
#include "patch/patch_format.h"

namespace tarvelo::patch {

// The header of an IPS, BPS or UPS patch, its format known by its first bytes whatever its
// name. Throws PatchError for anything else or a patch too short for its header, IoError when
// it cannot be read.
PatchHeader ReadPatchHeader(PatchBytes& patch);

// The result of the patch on `source`; for BPS and UPS the caller has matched the source by
// the header (or chosen to apply it anyway). Throws PatchError, and returns nothing, for a
// patch that is damaged, ends early, writes past a limit or claims more than kMaxImageSize,
// and for a result whose CRC32 is not the one the patch states.
std::vector<std::uint8_t> ApplyPatch(PatchBytes& patch, const PatchHeader& header,
                                     std::span<const std::uint8_t> source);

// What `patch --info` shows: the header, and what a pass over the whole patch found.
struct PatchSummary {
    PatchHeader header;
    std::uint64_t records = 0;  // IPS records, BPS actions, UPS records
    IpsSummary ips;             // IPS only
};

// Reads the whole patch and checks it as far as it can without a source (structure, limits,
// its own CRC32); throws PatchError where it is damaged.
PatchSummary DescribePatch(PatchBytes& patch);

}  // namespace tarvelo::patch
