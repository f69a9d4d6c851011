#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "patch/patch_bytes.h"
#include "patch/patch_format.h"

namespace tarvelo::patch {

// BPS: "BPS1", the source size, target size and metadata size as numbers, the metadata, then
// actions (a number holding the action in its two low bits and the length less one above
// them) up to the last twelve bytes: the CRC32s of source, target and patch, little-endian.
// The actions: read from the source at the same offset; read bytes from the patch; copy from
// the source at a signed distance from the last such copy; copy from the target made so far,
// likewise.
enum class BpsAction : std::uint8_t { kSourceRead, kTargetRead, kSourceCopy, kTargetCopy };

// The header and the footer; throws PatchError for a patch too short for them.
PatchHeader ReadBpsHeader(PatchBytes& patch);

// The result of the patch on `source`, which the caller has matched against the header's
// source. A patch that claims a target above kMaxImageSize, writes past its target, reads
// outside the source or the target made so far, or ends early is refused; the patch's own
// CRC32 and the result's are checked; all before anything is returned.
std::vector<std::uint8_t> ApplyBps(PatchBytes& patch, const PatchHeader& header,
                                   std::span<const std::uint8_t> source);

// Reads the whole patch and checks its actions against the sizes it states and its own CRC32;
// the number of actions.
std::uint64_t CheckBps(PatchBytes& patch, const PatchHeader& header);

// Writes BPS patches: the header, then actions, then Finish for the footer.
class BpsWriter final {
  public:
    BpsWriter(std::uint64_t sourceSize, std::uint64_t targetSize);
    void SourceRead(std::uint64_t length);
    void TargetRead(const std::uint8_t* bytes, std::uint64_t length);
    // `from` is the offset the copy starts at; the writer keeps the relative offsets.
    void SourceCopy(std::uint64_t from, std::uint64_t length);
    void TargetCopy(std::uint64_t from, std::uint64_t length);
    std::vector<std::uint8_t> Finish(std::uint32_t sourceCrc, std::uint32_t targetCrc);

  private:
    void Action(BpsAction action, std::uint64_t length);
    void Distance(std::int64_t distance);

    std::vector<std::uint8_t> m_out;
    std::uint64_t m_sourceRelative = 0;
    std::uint64_t m_targetRelative = 0;
};

// The number of bytes an action's number, or a copy's distance, takes in a patch.
std::size_t NumberSize(std::uint64_t value);

}  // namespace tarvelo::patch
