#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform/errors.h"

namespace tarvelo::patch {

// A patch that cannot be read or applied, or a patch that cannot be made; what() says why.
class PatchError final : public TarveloError {
  public:
    using TarveloError::TarveloError;
};

enum class PatchFormat { kIps, kBps, kUps };

// "IPS", "BPS", "UPS".
const char* FormatName(PatchFormat format);

// The format its first bytes announce ("PATCH", "BPS1", "UPS1"); none for anything else.
inline constexpr std::size_t kMagicSize = 5;
std::optional<PatchFormat> FormatOfMagic(std::span<const std::uint8_t> head);

// The format a file name's extension names (.ips, .bps, .ups, any case); none for others.
std::optional<PatchFormat> FormatOfName(const std::string& path);

// The largest image a patch is applied to or made from, and the largest result a patch may
// ask for: far above any cartridge, and a bound on what a patch can make the program allocate.
inline constexpr std::uint64_t kMaxImageSize = std::uint64_t{64} << 20;

// IPS offsets have three bytes: no record starts at 16 MiB or later.
inline constexpr std::uint64_t kIpsOffsetLimit = std::uint64_t{1} << 24;

// What a patch says about itself, read from its start and (BPS, UPS) its last twelve bytes.
struct PatchHeader {
    PatchFormat format = PatchFormat::kIps;
    std::uint64_t patchSize = 0;
    // BPS and UPS only.
    std::uint64_t sourceSize = 0;
    std::uint64_t targetSize = 0;
    std::uint32_t sourceCrc = 0;
    std::uint32_t targetCrc = 0;
    std::uint32_t patchCrc = 0;  // as stored; the patch's own bytes are checked when applied
    std::string metadata;        // BPS only: as stored, cut at kMetadataShown bytes
    std::uint64_t metadataSize = 0;

    bool HasCrcs() const { return format != PatchFormat::kIps; }
};

inline constexpr std::size_t kMetadataShown = 64 * 1024;

}  // namespace tarvelo::patch
