#include "dat/dat_index.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>
#include <utility>

namespace tarvelo::dat {

namespace {

std::uint64_t Mixed(std::uint64_t value) {
    value ^= value >> 33;
    value *= 0xFF51AFD7ED558CCDull;
    return value ^ (value >> 33);
}

// A DAT's digests are untrusted: a hash of a part alone would give entries that share it one
// slot and make the table quadratic, so every byte counts.
std::uint64_t DigestHash(const std::uint8_t* digest, std::size_t length) {
    std::uint64_t hash = length;
    for (std::size_t at = 0; at < length; at += sizeof(std::uint64_t)) {
        std::uint64_t word = 0;
        std::memcpy(&word, digest + at, std::min(sizeof word, length - at));
        hash = Mixed(hash ^ word) + 0x9E3779B97F4A7C15ull;
    }
    return hash;
}

std::uint64_t SizeCrcHash(std::uint64_t size, std::uint32_t crc) {
    return Mixed(size * 0x9E3779B97F4A7C15ull ^ crc);
}

// How an entry can match, or nothing where it cannot.
std::optional<MatchStrength> StrengthOf(const DatRom& rom) {
    if (rom.status == DumpStatus::kNoDump) return std::nullopt;
    if (rom.Has(kRomSplit)) return MatchStrength::kParts;
    if (rom.Has(kRomSha1)) return MatchStrength::kSha1;
    if (rom.Has(kRomMd5)) return MatchStrength::kMd5;
    if (rom.Has(kRomCrc32))
        return rom.Has(kRomSize) ? MatchStrength::kSizeCrc32 : MatchStrength::kCrc32;
    return std::nullopt;
}

bool SizeFits(const DatRom& rom, std::uint64_t size) {
    return !rom.Has(kRomSize) || rom.size == size;
}

}  // namespace

void DatIndex::IdTable::Reserve(std::size_t count) {
    if (count == 0) return;
    // At most half full, so that a miss ends after a probe or two.
    const std::size_t slots = std::bit_ceil(std::max<std::size_t>(8, 2 * count));
    m_slots.assign(slots, kEmpty);
    m_mask = slots - 1;
}

DatIndex::DatIndex(const std::vector<DatFile>& dats) : m_dats(dats) {
    m_starts.push_back(0);
    for (const DatFile& dat : dats) m_starts.push_back(m_starts.back() + dat.roms.size());
    m_unmatchable.assign(dats.size(), 0);
    m_next.assign(m_starts.back(), IdTable::kEmpty);

    std::size_t counts[5] = {};
    for (std::size_t d = 0; d < dats.size(); ++d)
        for (const DatRom& rom : dats[d].roms) {
            const std::optional<MatchStrength> strength = StrengthOf(rom);
            if (!strength)
                ++m_unmatchable[d];
            else
                ++counts[static_cast<int>(*strength)];
        }
    m_bySha1.Reserve(counts[static_cast<int>(MatchStrength::kSha1)]);
    m_byMd5.Reserve(counts[static_cast<int>(MatchStrength::kMd5)]);
    m_bySizeCrc.Reserve(counts[static_cast<int>(MatchStrength::kSizeCrc32)]);
    m_byCrc.Reserve(counts[static_cast<int>(MatchStrength::kCrc32)]);

    std::uint32_t id = 0;
    for (const DatFile& dat : dats)
        for (const DatRom& rom : dat.roms) {
            const std::optional<MatchStrength> strength = StrengthOf(rom);
            if (strength) {
                switch (*strength) {
                    case MatchStrength::kSha1:
                        m_bySha1.Insert(
                            DigestHash(rom.digest.data(), rom.digest.size()), id, m_next,
                            [&](std::uint32_t other) { return RomAt(other).digest == rom.digest; });
                        m_needed |= kHashSha1;
                        break;
                    case MatchStrength::kMd5:
                        m_byMd5.Insert(DigestHash(rom.digest.data(), 16), id, m_next,
                                       [&](std::uint32_t other) {
                                           return std::equal(rom.digest.begin(),
                                                             rom.digest.begin() + 16,
                                                             RomAt(other).digest.begin());
                                       });
                        m_needed |= kHashMd5;
                        break;
                    case MatchStrength::kParts:
                        m_splitIds.push_back(id);
                        break;
                    case MatchStrength::kSizeCrc32:
                        m_bySizeCrc.Insert(SizeCrcHash(rom.size, rom.crc32), id, m_next,
                                           [&](std::uint32_t other) {
                                               const DatRom& o = RomAt(other);
                                               return o.size == rom.size && o.crc32 == rom.crc32;
                                           });
                        break;
                    case MatchStrength::kCrc32:
                        m_byCrc.Insert(Mixed(rom.crc32), id, m_next, [&](std::uint32_t other) {
                            return RomAt(other).crc32 == rom.crc32;
                        });
                        break;
                }
                if (rom.Has(kRomSize) && *strength != MatchStrength::kParts)
                    m_sizes.push_back(rom.size);
            }
            ++id;
        }
    std::sort(m_sizes.begin(), m_sizes.end());
    m_sizes.erase(std::unique(m_sizes.begin(), m_sizes.end()), m_sizes.end());
    m_sizes.shrink_to_fit();
}

const DatRom& DatIndex::RomAt(std::size_t romId) const {
    const auto d = static_cast<std::size_t>(
        std::upper_bound(m_starts.begin(), m_starts.end(), romId) - m_starts.begin() - 1);
    return m_dats[d].roms[romId - m_starts[d]];
}

DatMatch DatIndex::Rom(std::size_t romId) const {
    DatMatch match;
    match.datIndex = static_cast<std::size_t>(
        std::upper_bound(m_starts.begin(), m_starts.end(), romId) - m_starts.begin() - 1);
    match.dat = &m_dats[match.datIndex];
    match.romIndex = static_cast<std::uint32_t>(romId - m_starts[match.datIndex]);
    match.rom = &match.dat->roms[match.romIndex];
    match.game = &match.dat->GameOf(*match.rom);
    match.romId = romId;
    match.strength = StrengthOf(*match.rom).value_or(MatchStrength::kSha1);
    return match;
}

HashPlan DatIndex::Plan(unsigned kinds) const {
    HashPlan plan(kinds | m_needed);
    if (!m_splitIds.empty())
        plan.rangesFor = [this](std::uint64_t size) {
            std::vector<ByteRange> ranges;
            for (const std::uint32_t id : m_splitIds) {
                const DatMatch entry = Rom(id);
                if (entry.rom->size != size) continue;
                for (const DatPart& part : entry.dat->Parts(entry.romIndex)) {
                    const ByteRange range{part.offset, part.size};
                    if (std::find(ranges.begin(), ranges.end(), range) == ranges.end())
                        ranges.push_back(range);
                }
            }
            return ranges;
        };
    if (!m_sizes.empty())
        plan.sizesIn = [this](std::uint64_t first, std::uint64_t last) {
            const auto from = std::lower_bound(m_sizes.begin(), m_sizes.end(), first);
            const auto to = std::upper_bound(from, m_sizes.end(), last);
            return std::vector<std::uint64_t>(from, to);
        };
    return plan;
}

bool DatIndex::PartsMatch(const DatRom& rom, std::size_t romId, const ImageHashes& whole) const {
    const DatMatch entry = Rom(romId);
    if (rom.size != whole.size) return false;
    const std::vector<DatPart>& parts = entry.dat->Parts(entry.romIndex);
    if (parts.empty()) return false;
    for (const DatPart& part : parts) {
        const auto range =
            std::find_if(whole.ranges.begin(), whole.ranges.end(), [&](const auto& r) {
                return r.range == ByteRange{part.offset, part.size};
            });
        if (range == whole.ranges.end()) return false;
        if ((part.fields & kRomSha1) != 0) {
            if (!range->digests.Has(kHashSha1) || range->digests.sha1 != part.sha1) return false;
        } else if ((part.fields & kRomCrc32) == 0 || range->digests.crc32 != part.crc32) {
            return false;
        }
    }
    return true;
}

void DatIndex::MatchDigests(const Digests& digests, const ImageHashes& whole,
                            std::vector<std::pair<MatchStrength, std::uint32_t>>& found) const {
    if (digests.Has(kHashSha1))
        m_bySha1.ForEach(
            DigestHash(digests.sha1.data(), digests.sha1.size()), m_next, [&](std::uint32_t id) {
                const DatRom& rom = RomAt(id);
                if (std::equal(digests.sha1.begin(), digests.sha1.end(), rom.digest.begin()) &&
                    SizeFits(rom, digests.size))
                    found.emplace_back(MatchStrength::kSha1, id);
            });
    if (digests.Has(kHashMd5))
        m_byMd5.ForEach(
            DigestHash(digests.md5.data(), digests.md5.size()), m_next, [&](std::uint32_t id) {
                const DatRom& rom = RomAt(id);
                if (std::equal(digests.md5.begin(), digests.md5.end(), rom.digest.begin()) &&
                    SizeFits(rom, digests.size))
                    found.emplace_back(MatchStrength::kMd5, id);
            });
    if (&digests == &whole)
        for (const std::uint32_t id : m_splitIds)
            if (PartsMatch(RomAt(id), id, whole)) found.emplace_back(MatchStrength::kParts, id);
    m_bySizeCrc.ForEach(SizeCrcHash(digests.size, digests.crc32), m_next, [&](std::uint32_t id) {
        const DatRom& rom = RomAt(id);
        if (rom.size == digests.size && rom.crc32 == digests.crc32)
            found.emplace_back(MatchStrength::kSizeCrc32, id);
    });
    m_byCrc.ForEach(Mixed(digests.crc32), m_next, [&](std::uint32_t id) {
        if (RomAt(id).crc32 == digests.crc32) found.emplace_back(MatchStrength::kCrc32, id);
    });
}

std::vector<DatMatch> DatIndex::Match(const ImageHashes& hashes) const {
    std::vector<std::pair<MatchStrength, std::uint32_t>> found;
    std::uint64_t gameSize = 0;
    MatchDigests(hashes, hashes, found);
    for (auto cut = hashes.trimmed.begin(); found.empty() && cut != hashes.trimmed.end(); ++cut) {
        MatchDigests(*cut, hashes, found);
        gameSize = cut->size;
    }
    std::sort(found.begin(), found.end());
    std::vector<DatMatch> matches;
    matches.reserve(found.size());
    for (const auto& [strength, id] : found) {
        DatMatch match = Rom(id);
        match.strength = strength;
        match.gameSize = found.empty() ? 0 : gameSize;
        matches.push_back(match);
    }
    return matches;
}

}  // namespace tarvelo::dat
