#include "dat/plain_image.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "rom/smd_convert.h"
#include "rom/smd_header.h"

namespace tarvelo::dat {

namespace {

constexpr std::size_t kBlock = smd_layout::kBlockSize;
constexpr std::size_t kSmdHeader = smd_layout::kHeaderSize;
constexpr std::size_t kChunk = 16 * kBlock;
static_assert(kChunk >= kKindProbeSize && kChunk % 2 == 0 && kKindProbeSize % 2 == 0);

void SwapPairs(std::uint8_t* data, std::size_t count) {
    for (std::size_t i = 0; i + 1 < count; i += 2) std::swap(data[i], data[i + 1]);
}

// The hashing of one plain image as a plan asks: the whole, the ranges of an image of its size,
// and for an SMD image the game cut inside its last block. That last block is held back from
// the whole's hasher until the end, so that each cut goes on from one copy of its state.
class PlanHasher final {
  public:
    // `size`: the plain image's size where it is known before its bytes; ranges need it.
    PlanHasher(const HashPlan& plan, std::optional<std::uint64_t> size, bool trim)
        : m_plan(plan), m_whole(plan.kinds), m_trim(trim && plan.sizesIn) {
        if (size && plan.rangesFor)
            for (const ByteRange& range : plan.rangesFor(*size))
                m_ranges.push_back({range, std::make_unique<ImageHasher>(kHashSha1)});
        if (m_trim) m_tail.reserve(kBlock);
    }

    void Update(const std::uint8_t* data, std::size_t count) {
        const std::size_t keep = std::min(count, kSystemProbeSize - m_head.size());
        m_head.insert(m_head.end(), data, data + keep);
        for (Range& range : m_ranges) {
            const std::uint64_t from = std::max(range.range.offset, m_fed);
            const std::uint64_t to = std::min(range.range.offset + range.range.size, m_fed + count);
            if (from < to) range.hasher->Update(data + (from - m_fed), to - from);
        }
        m_fed += count;
        if (!m_trim) return m_whole.Update(data, count);
        if (count >= kBlock) {
            m_whole.Update(m_tail.data(), m_tail.size());
            m_whole.Update(data, count - kBlock);
            m_tail.assign(data + count - kBlock, data + count);
            return;
        }
        const std::size_t over =
            m_tail.size() + count > kBlock ? m_tail.size() + count - kBlock : 0;
        m_whole.Update(m_tail.data(), over);
        m_tail.erase(m_tail.begin(), m_tail.begin() + static_cast<std::ptrdiff_t>(over));
        m_tail.insert(m_tail.end(), data, data + count);
    }

    // The system of the image, from its first bytes.
    ConsoleSystem System(FileKind kind) const {
        return kind == FileKind::kDisc ? ConsoleSystem::kMegaCdDisc : SystemOfPlainImage(m_head);
    }

    ImageHashes Finish() {
        ImageHashes result;
        if (m_trim) AddTrims(result);
        m_whole.Update(m_tail.data(), m_tail.size());
        static_cast<Digests&>(result) = m_whole.Finish();
        for (Range& range : m_ranges)
            if (range.range.offset + range.range.size <= m_fed)
                result.ranges.push_back({range.range, range.hasher->Finish()});
        return result;
    }

  private:
    struct Range {
        ByteRange range;
        std::unique_ptr<ImageHasher> hasher;
    };

    // A game of a size inside the last block, followed there only by the fill (the last
    // byte's value).
    void AddTrims(ImageHashes& result) {
        if (m_tail.empty()) return;
        const std::uint64_t base = m_fed - m_tail.size();
        std::size_t fillFrom = m_tail.size() - 1;
        while (fillFrom > 0 && m_tail[fillFrom - 1] == m_tail.back()) --fillFrom;
        for (const std::uint64_t size : m_plan.sizesIn(base + fillFrom, m_fed - 1)) {
            const std::unique_ptr<ImageHasher> cut = m_whole.Clone();
            cut->Update(m_tail.data(), static_cast<std::size_t>(size - base));
            result.trimmed.push_back(cut->Finish());
        }
    }

    const HashPlan& m_plan;
    ImageHasher m_whole;
    bool m_trim;
    std::vector<std::uint8_t> m_tail;
    std::vector<Range> m_ranges;
    std::uint64_t m_fed = 0;
    std::vector<std::uint8_t> m_head;  // the first kSystemProbeSize bytes
};

}  // namespace

HashedImage HashPlainImageFile(const std::string& path, const HashPlan& plan) {
    HashedImage result;
    result.kind = KindOfFile(path);
    PlainImageReader reader(path, result.kind);
    const auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(kChunk);
    PlanHasher hasher(plan, static_cast<std::uint64_t>(reader.size()),
                      result.kind == FileKind::kSmd);
    while (const std::size_t got = reader.Read(buffer.get(), kChunk))
        hasher.Update(buffer.get(), got);
    result.system = hasher.System(result.kind);
    result.hashes = hasher.Finish();
    return result;
}

HashedImage HashPlainImage(ByteSource& source, const std::string& name, const HashPlan& plan) {
    // Not cleared: only what a stream fills is ever read, and a short one touches few pages.
    const auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(2 * kChunk);
    std::uint8_t* in = buffer.get();
    std::uint8_t* out = buffer.get() + kChunk;
    HashedImage result;

    std::size_t got = ReadFully(source, in, kKindProbeSize);
    result.kind = KindOfBytes(std::span<const std::uint8_t>(in, got), ImageNameOf(name));
    // A stream has no size to know its ranges by before its end.
    PlanHasher hasher(plan, std::nullopt, result.kind == FileKind::kSmd);
    switch (result.kind) {
        case FileKind::kPlain:
        case FileKind::kDisc:
        case FileKind::kNone:
            while (got != 0) {
                hasher.Update(in, got);
                got = source.Read(in, kChunk);
            }
            break;
        case FileKind::kSwapped:
            // Chunks of even length keep every pair inside one chunk.
            while (got != 0) {
                SwapPairs(in, got);
                hasher.Update(in, got);
                got = ReadFully(source, in, kChunk);
            }
            break;
        case FileKind::kSmd: {
            got = got > kSmdHeader ? got - kSmdHeader : 0;
            std::memmove(in, in + kSmdHeader, got);
            got += ReadFully(source, in + got, kChunk - got);
            while (got >= kBlock) {
                const std::size_t blocks = got / kBlock;
                for (std::size_t b = 0; b < blocks; ++b)
                    DeinterleaveSmdBlock(in + b * kBlock, out + b * kBlock);
                hasher.Update(out, blocks * kBlock);
                if (got < kChunk) break;
                got = ReadFully(source, in, kChunk);
            }
            // Read the rest, so that a failing source is still reported.
            while (source.Read(in, kChunk) != 0) {
            }
            break;
        }
    }
    result.system = hasher.System(result.kind);
    result.hashes = hasher.Finish();
    return result;
}

}  // namespace tarvelo::dat
