#include "patch/bps_patch.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "patch/crc32.h"
#include "patch/patch_checks.h"

namespace tarvelo::patch {

namespace {

using detail::kFooterSize;

constexpr char kMagic[] = "BPS1";  // four bytes in the file, without the NUL
constexpr std::uint64_t kShortest = 4 + 3 + kFooterSize;

PatchReader OpenActions(PatchBytes& patch, PatchHeader& header) {
    PatchReader in = detail::OpenSizedPatch(patch, kShortest, kMagic, PatchFormat::kBps, header);
    header.metadataSize = in.Number();
    if (header.metadataSize > in.left())
        throw PatchError("the patch ends early, at byte " + std::to_string(patch.size()) +
                         ", inside its metadata");
    const auto shown =
        static_cast<std::size_t>(std::min<std::uint64_t>(header.metadataSize, kMetadataShown));
    header.metadata.resize(shown);
    in.Read(reinterpret_cast<std::uint8_t*>(header.metadata.data()), shown);
    in.Skip(header.metadataSize - shown);
    return in;
}

PatchError Outside(const char* what, std::uint64_t at) {
    return PatchError(std::string("an action of the patch ") + what + ", at byte " +
                      std::to_string(at));
}

// Walks the actions, checking each against the sizes; `act` gets each checked action with the
// offset it writes at and, for the copies, the offset it reads from.
template <typename Act>
std::uint64_t WalkActions(PatchReader& in, const PatchHeader& header, Act act) {
    const std::uint64_t actionsEnd = header.patchSize - kFooterSize;
    if (in.position() > actionsEnd)
        throw PatchError("the patch ends early, at byte " + std::to_string(header.patchSize));
    std::uint64_t output = 0;
    std::uint64_t sourceRelative = 0;
    std::uint64_t targetRelative = 0;
    std::uint64_t actions = 0;
    const auto distance = [&](std::uint64_t& relative, std::uint64_t limit, const char* what) {
        const std::uint64_t coded = in.Number();
        const std::uint64_t magnitude = coded >> 1;
        if (coded & 1) {
            if (magnitude > relative) throw Outside(what, in.position());
            relative -= magnitude;
        } else {
            if (magnitude > limit - std::min(limit, relative)) throw Outside(what, in.position());
            relative += magnitude;
        }
    };
    while (in.position() < actionsEnd) {
        const std::uint64_t coded = in.Number();
        const auto action = static_cast<BpsAction>(coded & 3);
        const std::uint64_t length = (coded >> 2) + 1;
        if (length > header.targetSize - output)
            throw Outside("writes past the end of the target", in.position());
        ++actions;
        std::uint64_t from = 0;
        switch (action) {
            case BpsAction::kSourceRead:
                if (output + length > header.sourceSize)
                    throw Outside("reads past the end of the source", in.position());
                from = output;
                break;
            case BpsAction::kTargetRead:
                if (length > actionsEnd - std::min(actionsEnd, in.position()))
                    throw PatchError("the patch ends early, inside an action's bytes, at byte " +
                                     std::to_string(actionsEnd));
                break;
            case BpsAction::kSourceCopy:
                distance(sourceRelative, header.sourceSize, "copies from outside the source");
                if (length > header.sourceSize - sourceRelative)
                    throw Outside("copies from past the end of the source", in.position());
                from = sourceRelative;
                sourceRelative += length;
                break;
            case BpsAction::kTargetCopy:
                distance(targetRelative, output, "copies from outside the target made so far");
                if (targetRelative >= output)
                    throw Outside("copies from outside the target made so far", in.position());
                from = targetRelative;
                targetRelative += length;
                break;
        }
        act(action, output, from, length);
        output += length;
    }
    if (in.position() != actionsEnd)
        throw PatchError("the patch's last action runs into its CRC32s");
    if (output != header.targetSize)
        throw PatchError("the patch ends early: its actions make " + std::to_string(output) +
                         " of the " + std::to_string(header.targetSize) + " bytes it states");
    return actions;
}

}  // namespace

PatchHeader ReadBpsHeader(PatchBytes& patch) {
    PatchHeader header;
    OpenActions(patch, header);
    return header;
}

std::uint64_t CheckBps(PatchBytes& patch, const PatchHeader& stated) {
    PatchHeader header = stated;
    PatchReader in = OpenActions(patch, header);
    const std::uint64_t actions = WalkActions(
        in, header, [&](BpsAction action, std::uint64_t, std::uint64_t, std::uint64_t length) {
            if (action == BpsAction::kTargetRead) in.Skip(length);
        });
    detail::CheckPatchCrc(in, header);
    return actions;
}

std::vector<std::uint8_t> ApplyBps(PatchBytes& patch, const PatchHeader& stated,
                                   std::span<const std::uint8_t> source) {
    PatchHeader header = stated;
    PatchReader in = OpenActions(patch, header);
    detail::CheckTargetSize(header);
    if (source.size() != header.sourceSize)
        throw PatchError("the patch is for an image of " + std::to_string(header.sourceSize) +
                         " bytes, this one has " + std::to_string(source.size()));
    std::vector<std::uint8_t> target(header.targetSize);
    std::uint8_t* const out = target.data();
    WalkActions(in, header,
                [&](BpsAction action, std::uint64_t at, std::uint64_t from, std::uint64_t length) {
                    switch (action) {
                        case BpsAction::kSourceRead:
                        case BpsAction::kSourceCopy:
                            std::memcpy(out + at, source.data() + from, length);
                            break;
                        case BpsAction::kTargetRead:
                            in.Read(out + at, length);
                            break;
                        case BpsAction::kTargetCopy:
                            // The copy may overlap what it makes: a run repeats its start.
                            if (at - from >= length) {
                                std::memcpy(out + at, out + from, length);
                            } else {
                                for (std::uint64_t i = 0; i < length; ++i)
                                    out[at + i] = out[from + i];
                            }
                            break;
                    }
                });
    detail::CheckPatchCrc(in, header);
    detail::CheckTarget(target, header);
    return target;
}

std::size_t NumberSize(std::uint64_t value) {
    std::size_t size = 1;
    while ((value >>= 7) != 0) {
        --value;
        ++size;
    }
    return size;
}

BpsWriter::BpsWriter(std::uint64_t sourceSize, std::uint64_t targetSize)
    : m_out(kMagic, kMagic + 4) {
    AppendNumber(m_out, sourceSize);
    AppendNumber(m_out, targetSize);
    AppendNumber(m_out, 0);  // no metadata
}

void BpsWriter::Action(BpsAction action, std::uint64_t length) {
    AppendNumber(m_out, (length - 1) << 2 | static_cast<std::uint64_t>(action));
}

void BpsWriter::Distance(std::int64_t distance) {
    const std::uint64_t magnitude =
        distance < 0 ? static_cast<std::uint64_t>(-distance) : static_cast<std::uint64_t>(distance);
    AppendNumber(m_out, magnitude << 1 | (distance < 0 ? 1 : 0));
}

void BpsWriter::SourceRead(std::uint64_t length) {
    Action(BpsAction::kSourceRead, length);
}

void BpsWriter::TargetRead(const std::uint8_t* bytes, std::uint64_t length) {
    Action(BpsAction::kTargetRead, length);
    m_out.insert(m_out.end(), bytes, bytes + length);
}

void BpsWriter::SourceCopy(std::uint64_t from, std::uint64_t length) {
    Action(BpsAction::kSourceCopy, length);
    Distance(static_cast<std::int64_t>(from) - static_cast<std::int64_t>(m_sourceRelative));
    m_sourceRelative = from + length;
}

void BpsWriter::TargetCopy(std::uint64_t from, std::uint64_t length) {
    Action(BpsAction::kTargetCopy, length);
    Distance(static_cast<std::int64_t>(from) - static_cast<std::int64_t>(m_targetRelative));
    m_targetRelative = from + length;
}

std::vector<std::uint8_t> BpsWriter::Finish(std::uint32_t sourceCrc, std::uint32_t targetCrc) {
    AppendLittleEndian32(m_out, sourceCrc);
    AppendLittleEndian32(m_out, targetCrc);
    AppendLittleEndian32(m_out, Crc32Of(m_out));
    return std::move(m_out);
}

}  // namespace tarvelo::patch
