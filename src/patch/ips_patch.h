#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "patch/patch_bytes.h"

namespace tarvelo::patch {

// IPS: "PATCH", then records of a three-byte offset and a two-byte length followed by that
// many bytes, or by a two-byte count and one byte to repeat when the length is 0 (a run);
// "EOF" ends them. Three bytes after "EOF" are the size the result is cut to (the truncation
// extension); anything else there is refused.
struct IpsSummary {
    std::uint64_t records = 0;
    std::uint64_t runs = 0;  // of the records, those that repeat one byte
    std::uint64_t end = 0;   // the end of the highest byte a record writes
    bool truncates = false;
    std::uint64_t truncatedSize = 0;
};

// Reads the whole patch and checks its structure.
IpsSummary DescribeIps(PatchBytes& patch);

// The result of the patch on `source`. Bytes between the source's end and a record beyond it
// are zeros. Throws PatchError for a patch that ends early, has bytes after its end marker or
// cuts the result to more than its size.
std::vector<std::uint8_t> ApplyIps(PatchBytes& patch, std::span<const std::uint8_t> source);

// The IPS patch that makes `target` of `source`. Throws PatchError when a byte that differs
// lies at 16 MiB or later, where no record can start.
std::vector<std::uint8_t> MakeIpsPatch(std::span<const std::uint8_t> source,
                                       std::span<const std::uint8_t> target);

}  // namespace tarvelo::patch
