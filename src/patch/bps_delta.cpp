#include "patch/bps_delta.h"

#include <divsufsort.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <optional>

#include "patch/bps_patch.h"
#include "patch/crc32.h"
#include "patch/patch_format.h"

namespace tarvelo::patch {

namespace {

// Bytes hashed to find earlier places in the target; also the shortest copy from there.
constexpr std::size_t kTargetKey = 8;
// Bytes of the source's filter; a shorter copy from a far place rarely pays for its distance.
constexpr std::size_t kSourceKey = 6;

std::uint64_t KeyAt(const std::uint8_t* at, std::size_t bytes) {
    std::uint64_t key = 0;
    std::memcpy(&key, at, bytes);
    return key * 0x9E3779B97F4A7C15ull;
}

// The length of the common prefix of a and b, at most `limit`.
std::size_t CommonLength(const std::uint8_t* a, const std::uint8_t* b, std::size_t limit) {
    std::size_t n = 0;
    while (n + 8 <= limit) {
        std::uint64_t x = 0;
        std::uint64_t y = 0;
        std::memcpy(&x, a + n, 8);
        std::memcpy(&y, b + n, 8);
        if (x != y) return n + static_cast<std::size_t>(std::countr_zero(x ^ y) / 8);
        n += 8;
    }
    while (n < limit && a[n] == b[n]) ++n;
    return n;
}

struct Match {
    std::size_t from = 0;
    std::size_t length = 0;
};

// The longest match of the pattern among the source's suffixes, by binary search over the
// suffix array; the common prefixes with both bounds are carried along, so that no
// comparison starts again from the pattern's first byte.
class SourceIndex final {
  public:
    explicit SourceIndex(std::span<const std::uint8_t> source)
        : m_source(source), m_suffixes(std::make_unique_for_overwrite<saidx_t[]>(source.size())) {
        if (!source.empty() &&
            divsufsort(source.data(), m_suffixes.get(), static_cast<saidx_t>(source.size())) != 0)
            throw PatchError("the original's suffix array cannot be made");
    }

    Match Longest(const std::uint8_t* pattern, std::size_t length) const {
        const std::size_t n = m_source.size();
        if (n == 0 || length == 0) return {};
        std::size_t low = 0;
        std::size_t high = n;  // the answer lies in [low, high)
        std::size_t lowCommon = Common(0, pattern, length);
        std::size_t highCommon = 0;
        Match best{Position(0), lowCommon};
        // Invariant: suffix low sorts at or before the pattern, or low is 0.
        while (high - low > 1) {
            const std::size_t middle = low + (high - low) / 2;
            const std::size_t skip = std::min(lowCommon, highCommon);
            const std::size_t at = Position(middle);
            const std::size_t limit = std::min(length, n - at);
            const std::size_t common =
                skip + CommonLength(m_source.data() + at + skip, pattern + skip, limit - skip);
            if (common > best.length) best = {at, common};
            if (common == length) break;
            const bool suffixFirst = common == limit || m_source[at + common] < pattern[common];
            if (suffixFirst) {
                low = middle;
                lowCommon = common;
            } else {
                high = middle;
                highCommon = common;
            }
        }
        return best;
    }

  private:
    std::size_t Position(std::size_t rank) const {
        return static_cast<std::size_t>(m_suffixes[rank]);
    }
    std::size_t Common(std::size_t rank, const std::uint8_t* pattern, std::size_t length) const {
        const std::size_t at = Position(rank);
        return CommonLength(m_source.data() + at, pattern, std::min(length, m_source.size() - at));
    }

    std::span<const std::uint8_t> m_source;
    std::unique_ptr<saidx_t[]> m_suffixes;
};

// Which runs of kSourceKey bytes start at every kFilterStep-th place of the source, as bits of
// their hashes: most places of new data have no match, and the filter says so without the
// search's scattered reads. A match of kSourceKey + kFilterStep - 1 bytes or more holds one of
// those runs within its first kFilterStep places.
constexpr std::size_t kFilterStep = 4;
constexpr std::size_t kLiteralsForFilter = 16 * 1024;
constexpr std::size_t kLiteralsForIndex = 16;

class SourceFilter final {
  public:
    explicit SourceFilter(std::span<const std::uint8_t> source)
        : m_bits(std::max(16, static_cast<int>(std::bit_width(source.size())) + 1)),
          m_words((std::size_t{1} << m_bits) / 64) {
        for (std::size_t at = 0; at + kSourceKey <= source.size(); at += kFilterStep) {
            const std::uint64_t key = KeyAt(source.data() + at, kSourceKey);
            for (const std::size_t bit : {First(key), Second(key)})
                m_words[bit / 64] |= std::uint64_t{1} << (bit % 64);
        }
    }

    // False only where no match of kSourceKey + kFilterStep - 1 bytes can start at `at`.
    bool MayMatch(std::span<const std::uint8_t> target, std::size_t at) const {
        if (at + kSourceKey + kFilterStep - 1 > target.size()) return true;
        for (std::size_t d = 0; d < kFilterStep; ++d) {
            const std::uint64_t key = KeyAt(target.data() + at + d, kSourceKey);
            if (Has(First(key)) && Has(Second(key))) return true;
        }
        return false;
    }

  private:
    // Two bits a run, from two parts of its hash, keep false hits rare in a small table.
    std::size_t First(std::uint64_t key) const {
        return static_cast<std::size_t>(key >> (64 - m_bits));
    }
    std::size_t Second(std::uint64_t key) const {
        return static_cast<std::size_t>(key >> (64 - 2 * m_bits)) &
               ((std::size_t{1} << m_bits) - 1);
    }
    bool Has(std::size_t bit) const { return (m_words[bit / 64] >> (bit % 64) & 1) != 0; }

    int m_bits;
    std::vector<std::uint64_t> m_words;
};

// The last place in the target where each hash of kTargetKey bytes was seen.
class TargetIndex final {
  public:
    explicit TargetIndex(std::span<const std::uint8_t> target)
        : m_target(target),
          // Only literal bytes and the starts of copies are entered: a small table does.
          m_bits(std::max(12, static_cast<int>(std::bit_width(target.size() / 16)))),
          m_places(std::size_t{1} << m_bits, kEmpty) {}

    void Add(std::size_t at) {
        if (at + kTargetKey <= m_target.size()) m_places[Slot(at)] = static_cast<std::uint32_t>(at);
    }

    // An earlier place whose bytes match those at `at`, and how far; the copy may overlap.
    Match Find(std::size_t at) const {
        if (at + kTargetKey > m_target.size()) return {};
        const std::uint32_t place = m_places[Slot(at)];
        if (place == kEmpty || place >= at) return {};
        const std::size_t length =
            CommonLength(m_target.data() + place, m_target.data() + at, m_target.size() - at);
        return length >= kTargetKey ? Match{place, length} : Match{};
    }

  private:
    static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;
    std::size_t Slot(std::size_t at) const {
        return static_cast<std::size_t>(KeyAt(m_target.data() + at, kTargetKey) >> (64 - m_bits));
    }

    std::span<const std::uint8_t> m_target;
    int m_bits;
    std::vector<std::uint32_t> m_places;
};

enum class Kind { kSourceRead, kSourceCopy, kTargetCopy };

struct Choice {
    Kind kind = Kind::kSourceRead;
    std::size_t from = 0;
    std::size_t length = 0;
    std::size_t cost = 1;

    long Gain() const { return static_cast<long>(length) - static_cast<long>(cost); }
};

std::size_t DistanceSize(std::size_t from, std::size_t relative) {
    const std::uint64_t magnitude = from >= relative ? from - relative : relative - from;
    return NumberSize(magnitude << 1);
}

}  // namespace

std::vector<std::uint8_t> MakeBpsPatch(std::span<const std::uint8_t> source,
                                       std::span<const std::uint8_t> target) {
    if (source.size() > kMaxImageSize || target.size() > kMaxImageSize)
        throw PatchError("a game larger than 64 MiB cannot be patched");
    // The suffix array is built at the first stretch of kLiteralsForIndex bytes that no cheap
    // copy explains (an insertion, a move, new data), the filter once literal bytes abound:
    // scattered edits pay for neither.
    std::unique_ptr<SourceIndex> sourceIndex;
    std::optional<SourceFilter> sourceFilter;
    std::size_t literals = 0;
    TargetIndex targetIndex(target);
    BpsWriter writer(source.size(), target.size());

    const std::size_t n = source.size();
    const std::size_t m = target.size();
    std::size_t sourceRelative = 0;  // where the writer's next source copy is measured from
    std::size_t targetRelative = 0;
    std::ptrdiff_t sourceShift = 0;  // source offset less target offset of the last copy
    std::size_t literalStart = 0;
    std::size_t at = 0;

    const auto sourceMatch = [&](std::size_t from) {
        return from < n ? CommonLength(source.data() + from, target.data() + at,
                                       std::min(n - from, m - at))
                        : std::size_t{0};
    };
    const auto actionCost = [](std::size_t length) { return NumberSize((length - 1) << 2); };
    const auto flushLiterals = [&] {
        if (at > literalStart) writer.TargetRead(target.data() + literalStart, at - literalStart);
    };

    while (at < m) {
        Choice best;
        best.length = 0;
        const auto consider = [&](Kind kind, std::size_t from, std::size_t length,
                                  std::size_t distanceCost) {
            if (length == 0) return;
            const Choice choice{kind, from, length, actionCost(length) + distanceCost};
            if (best.length == 0 || choice.Gain() > best.Gain()) best = choice;
        };
        consider(Kind::kSourceRead, at, sourceMatch(at), 0);
        const std::ptrdiff_t shifted = static_cast<std::ptrdiff_t>(at) + sourceShift;
        if (sourceShift != 0 && shifted >= 0) {
            const auto from = static_cast<std::size_t>(shifted);
            consider(Kind::kSourceCopy, from, sourceMatch(from),
                     DistanceSize(from, sourceRelative));
        }
        // Searched even after a long cheap copy: a longer one may lie elsewhere.
        if (sourceIndex && (!sourceFilter || sourceFilter->MayMatch(target, at))) {
            const Match found = sourceIndex->Longest(target.data() + at, m - at);
            consider(Kind::kSourceCopy, found.from, found.length,
                     DistanceSize(found.from, sourceRelative));
        }
        const Match earlier = targetIndex.Find(at);
        consider(Kind::kTargetCopy, earlier.from, earlier.length,
                 DistanceSize(earlier.from, targetRelative));
        // A copy between literal bytes costs one more action to go on with them.
        const long needed = at > literalStart ? 2 : 1;
        if (best.length == 0 || best.Gain() < needed) {
            if (!sourceIndex && at - literalStart + 1 == kLiteralsForIndex) {
                // Those bytes are looked at again with the index.
                sourceIndex = std::make_unique<SourceIndex>(source);
                at = literalStart;
                continue;
            }
            if (++literals == kLiteralsForFilter) sourceFilter.emplace(source);
            targetIndex.Add(at);
            ++at;
            continue;
        }
        flushLiterals();
        switch (best.kind) {
            case Kind::kSourceRead:
                writer.SourceRead(best.length);
                sourceShift = 0;
                break;
            case Kind::kSourceCopy:
                writer.SourceCopy(best.from, best.length);
                sourceRelative = best.from + best.length;
                sourceShift =
                    static_cast<std::ptrdiff_t>(best.from) - static_cast<std::ptrdiff_t>(at);
                break;
            case Kind::kTargetCopy:
                writer.TargetCopy(best.from, best.length);
                targetRelative = best.from + best.length;
                break;
        }
        targetIndex.Add(at);
        at += best.length;
        literalStart = at;
    }
    flushLiterals();
    return writer.Finish(Crc32Of(source), Crc32Of(target));
}

}  // namespace tarvelo::patch
