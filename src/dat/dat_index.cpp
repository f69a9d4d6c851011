#include "dat/dat_index.h"

#include <algorithm>
#include <cstring>

namespace tarvelo::dat {

std::size_t DatIndex::Sha1Hash::operator()(const std::array<std::uint8_t, 20>& digest) const {
    // A digest's bytes are already uniform.
    std::size_t value;
    std::memcpy(&value, digest.data(), sizeof value);
    return value;
}

std::size_t DatIndex::SizeCrcHash::operator()(const SizeCrc& key) const {
    return std::hash<std::uint64_t>()(key.size * 0x9E3779B97F4A7C15ull ^ key.crc);
}

DatIndex::DatIndex(const std::vector<DatFile>& dats) {
    for (std::size_t d = 0; d < dats.size(); ++d)
        for (const DatGame& game : dats[d].games)
            for (const DatRom& rom : game.roms) {
                const std::size_t id = m_roms.size();
                m_roms.push_back(DatMatch{d, &dats[d], &game, &rom, id, MatchStrength::kSha1});
                if (rom.status == DumpStatus::kNoDump) continue;
                if (rom.sha1) {
                    m_bySha1.emplace(*rom.sha1, id);
                    m_needed |= kHashSha1;
                } else if (rom.crc32 && rom.size) {
                    m_roms.back().strength = MatchStrength::kCrc32;
                    m_bySizeCrc.emplace(SizeCrc{*rom.size, *rom.crc32}, id);
                }
            }
}

std::vector<DatMatch> DatIndex::Match(const ImageHashes& hashes) const {
    std::vector<std::size_t> ids;
    if (hashes.Has(kHashSha1)) {
        auto [first, last] = m_bySha1.equal_range(hashes.sha1);
        for (auto it = first; it != last; ++it) {
            const DatRom& rom = *m_roms[it->second].rom;
            if (!rom.size || *rom.size == hashes.size) ids.push_back(it->second);
        }
    }
    const std::size_t strong = ids.size();
    auto [first, last] = m_bySizeCrc.equal_range(SizeCrc{hashes.size, hashes.crc32});
    for (auto it = first; it != last; ++it) ids.push_back(it->second);
    // Ids follow the DATs' order; the multimaps do not keep it.
    std::sort(ids.begin(), ids.begin() + static_cast<std::ptrdiff_t>(strong));
    std::sort(ids.begin() + static_cast<std::ptrdiff_t>(strong), ids.end());
    std::vector<DatMatch> matches;
    matches.reserve(ids.size());
    for (std::size_t id : ids) matches.push_back(m_roms[id]);
    return matches;
}

}  // namespace tarvelo::dat
