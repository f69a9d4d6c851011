#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace tarvelo::patch {

// The BPS patch that turns `source` into `target`, made of copies where either holds the bytes
// already: from the source at the same offset or wherever its suffix array finds the longest
// match, and from the target made so far (repeated blocks, runs); the rest is literal bytes.
// An insertion or a moved block therefore costs its own bytes, not the rest of the image.
// Both sizes must be at most kMaxImageSize. Memory beside the two images: the suffix array (four
// bytes a source byte), made only when a stretch of the target is no cheap copy, a filter of the
// source (a quarter byte a source byte) once there is much new data, and a table of the target
// (a quarter byte a target byte).
std::vector<std::uint8_t> MakeBpsPatch(std::span<const std::uint8_t> source,
                                       std::span<const std::uint8_t> target);

}  // namespace tarvelo::patch
