#include "patch/patch_checks.h"

#include <cstring>
#include <string>

#include "patch/crc32.h"
#include "platform/hex_text.h"

namespace tarvelo::patch::detail {

namespace {

std::uint32_t LittleEndian32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
           std::uint32_t{p[3]} << 24;
}

}  // namespace

void ReadFooter(PatchBytes& patch, std::uint64_t minimum, PatchHeader& header) {
    header.patchSize = patch.size();
    if (patch.size() < minimum)
        throw PatchError("the patch ends early, at byte " + std::to_string(patch.size()) +
                         ", before its CRC32s");
    std::uint8_t footer[kFooterSize];
    patch.ReadAt(patch.size() - kFooterSize, footer, sizeof footer);
    header.sourceCrc = LittleEndian32(footer);
    header.targetCrc = LittleEndian32(footer + 4);
    header.patchCrc = LittleEndian32(footer + 8);
}

PatchReader OpenSizedPatch(PatchBytes& patch, std::uint64_t minimum, const char (&magic)[5],
                           PatchFormat format, PatchHeader& header) {
    ReadFooter(patch, minimum, header);
    PatchReader in(patch, patch.size() - 4);
    std::uint8_t start[4];
    in.Read(start, sizeof start);
    if (std::memcmp(start, magic, sizeof start) != 0)
        throw PatchError("not a " + std::string(magic, 3) + " patch: it does not start with \"" +
                         magic + "\"");
    header.format = format;
    header.sourceSize = in.Number();
    header.targetSize = in.Number();
    return in;
}

void CheckPatchCrc(PatchReader& in, const PatchHeader& header) {
    in.Skip(kFooterSize - 4);
    const std::uint32_t actual = in.Crc();
    if (actual != header.patchCrc)
        throw PatchError("the patch is damaged: its bytes have CRC32 " + HexCrc32(actual) +
                         ", it states " + HexCrc32(header.patchCrc));
}

void CheckTargetSize(const PatchHeader& header) {
    if (header.targetSize > kMaxImageSize)
        throw PatchError("the patch claims a result of " + std::to_string(header.targetSize) +
                         " bytes, more than the " + std::to_string(kMaxImageSize >> 20) +
                         " MiB this program makes");
}

void CheckTarget(std::span<const std::uint8_t> target, const PatchHeader& header) {
    const std::uint32_t crc = Crc32Of(target);
    if (crc != header.targetCrc)
        throw PatchError("the result has CRC32 " + HexCrc32(crc) + ", the patch expects " +
                         HexCrc32(header.targetCrc) + ": not written");
}

}  // namespace tarvelo::patch::detail
