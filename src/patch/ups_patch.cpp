#include "patch/ups_patch.h"

#include <algorithm>
#include <string>

#include "patch/crc32.h"
#include "patch/patch_checks.h"

namespace tarvelo::patch {

namespace {

using detail::kFooterSize;

constexpr char kMagic[] = "UPS1";  // four bytes in the file, without the NUL
constexpr std::uint64_t kShortest = 4 + 2 + kFooterSize;

// The reader at the first record, past the magic and the sizes.
PatchReader OpenRecords(PatchBytes& patch, PatchHeader& header) {
    return detail::OpenSizedPatch(patch, kShortest, kMagic, PatchFormat::kUps, header);
}

// Walks the records; `xorAt(position, byte)` gets every byte to XOR in, each position below
// the larger size. Returns the number of records.
template <typename XorAt>
std::uint64_t WalkRecords(PatchReader& in, const PatchHeader& header, XorAt xorAt) {
    const std::uint64_t recordsEnd = header.patchSize - kFooterSize;
    if (in.position() > recordsEnd)
        throw PatchError("the patch ends early, at byte " + std::to_string(header.patchSize));
    const std::uint64_t limit = std::max(header.sourceSize, header.targetSize);
    std::uint64_t position = 0;
    std::uint64_t records = 0;
    while (in.position() < recordsEnd) {
        const std::uint64_t skip = in.Number();
        if (skip > limit - std::min(limit, position))
            throw PatchError("a record of the patch writes past the end of the image, at byte " +
                             std::to_string(in.position()));
        position += skip;
        ++records;
        for (;;) {
            if (in.position() >= recordsEnd)
                throw PatchError("the patch ends early, inside a record, at byte " +
                                 std::to_string(recordsEnd));
            const std::uint8_t byte = in.Byte();
            if (byte == 0) break;
            if (position >= limit)
                throw PatchError(
                    "a record of the patch writes past the end of the image, at "
                    "byte " +
                    std::to_string(in.position()));
            xorAt(position, byte);
            ++position;
        }
        ++position;  // the zero stands for one unchanged byte
    }
    if (in.position() != recordsEnd)
        throw PatchError("the patch's last record runs into its CRC32s");
    return records;
}

}  // namespace

PatchHeader ReadUpsHeader(PatchBytes& patch) {
    PatchHeader header;
    OpenRecords(patch, header);
    return header;
}

std::uint64_t CheckUps(PatchBytes& patch, const PatchHeader& stated) {
    PatchHeader header = stated;
    PatchReader in = OpenRecords(patch, header);
    const std::uint64_t records = WalkRecords(in, header, [](std::uint64_t, std::uint8_t) {});
    detail::CheckPatchCrc(in, header);
    return records;
}

std::vector<std::uint8_t> ApplyUps(PatchBytes& patch, const PatchHeader& stated,
                                   std::span<const std::uint8_t> source) {
    PatchHeader header = stated;
    PatchReader in = OpenRecords(patch, header);
    detail::CheckTargetSize(header);
    if (source.size() != header.sourceSize)
        throw PatchError("the patch is for an image of " + std::to_string(header.sourceSize) +
                         " bytes, this one has " + std::to_string(source.size()));
    std::vector<std::uint8_t> target(header.targetSize, 0);
    std::copy_n(source.begin(), std::min<std::size_t>(source.size(), target.size()),
                target.begin());
    WalkRecords(in, header, [&](std::uint64_t position, std::uint8_t byte) {
        // Bytes past the target restore a longer source when the patch is undone.
        if (position < target.size()) target[position] ^= byte;
    });
    detail::CheckPatchCrc(in, header);
    detail::CheckTarget(target, header);
    return target;
}

std::vector<std::uint8_t> MakeUpsPatch(std::span<const std::uint8_t> source,
                                       std::span<const std::uint8_t> target) {
    std::vector<std::uint8_t> out(kMagic, kMagic + 4);
    AppendNumber(out, source.size());
    AppendNumber(out, target.size());
    const std::size_t limit = std::max(source.size(), target.size());
    const auto at = [](std::span<const std::uint8_t> bytes, std::size_t i) -> std::uint8_t {
        return i < bytes.size() ? bytes[i] : 0;
    };
    std::size_t last = 0;  // the position after the previous record
    for (std::size_t i = 0; i < limit;) {
        if (at(source, i) == at(target, i)) {
            ++i;
            continue;
        }
        AppendNumber(out, i - last);
        while (i < limit && at(source, i) != at(target, i)) {
            out.push_back(at(source, i) ^ at(target, i));
            ++i;
        }
        out.push_back(0);
        last = ++i;
    }
    AppendLittleEndian32(out, Crc32Of(source));
    AppendLittleEndian32(out, Crc32Of(target));
    AppendLittleEndian32(out, Crc32Of(out));
    return out;
}

}  // namespace tarvelo::patch
