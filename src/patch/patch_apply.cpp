#include "patch/patch_apply.h"

#include <algorithm>

#include "patch/bps_patch.h"
#include "patch/ups_patch.h"

namespace tarvelo::patch {

PatchHeader ReadPatchHeader(PatchBytes& patch) {
    std::uint8_t head[kMagicSize] = {};
    const std::size_t got =
        static_cast<std::size_t>(std::min<std::uint64_t>(patch.size(), kMagicSize));
    patch.ReadAt(0, head, got);
    const std::optional<PatchFormat> format = FormatOfMagic(std::span(head, got));
    if (!format) throw PatchError("not a patch: no IPS, BPS or UPS mark at its start");
    switch (*format) {
        case PatchFormat::kBps:
            return ReadBpsHeader(patch);
        case PatchFormat::kUps:
            return ReadUpsHeader(patch);
        case PatchFormat::kIps:
            break;
    }
    PatchHeader header;
    header.format = PatchFormat::kIps;
    header.patchSize = patch.size();
    return header;
}

std::vector<std::uint8_t> ApplyPatch(PatchBytes& patch, const PatchHeader& header,
                                     std::span<const std::uint8_t> source) {
    switch (header.format) {
        case PatchFormat::kBps:
            return ApplyBps(patch, header, source);
        case PatchFormat::kUps:
            return ApplyUps(patch, header, source);
        case PatchFormat::kIps:
            break;
    }
    return ApplyIps(patch, source);
}

PatchSummary DescribePatch(PatchBytes& patch) {
    PatchSummary summary;
    summary.header = ReadPatchHeader(patch);
    switch (summary.header.format) {
        case PatchFormat::kBps:
            summary.records = CheckBps(patch, summary.header);
            break;
        case PatchFormat::kUps:
            summary.records = CheckUps(patch, summary.header);
            break;
        case PatchFormat::kIps:
            summary.ips = DescribeIps(patch);
            summary.records = summary.ips.records;
            break;
    }
    return summary;
}

}  // namespace tarvelo::patch
