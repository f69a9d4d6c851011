#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "dat/dat_file.h"
#include "dat/image_hashes.h"

namespace tarvelo::dat {

// How an image was found in a DAT: by size and SHA-1, or only by size and CRC32 because the
// DAT gives no SHA-1 for the entry (a weaker match).
enum class MatchStrength { kSha1, kCrc32 };

struct DatMatch {
    std::size_t datIndex = 0;  // in the list the index was built from
    const DatFile* dat = nullptr;
    const DatGame* game = nullptr;
    const DatRom* rom = nullptr;
    std::size_t romId = 0;  // 0 to RomCount() - 1, the same for the same entry in every call
    MatchStrength strength = MatchStrength::kSha1;
};

// The entries of any number of DATs, found by their digests. The DATs must outlive it.
class DatIndex final {
  public:
    explicit DatIndex(const std::vector<DatFile>& dats);

    // The digests Match needs beside the size and CRC32 (none when no entry gives a SHA-1).
    unsigned NeededHashes() const { return m_needed; }

    // Every entry the image matches, SHA-1 matches first, each group in the order of the DATs
    // and their games. An entry with a SHA-1 matches only by it (and the size when it gives
    // one); one without matches by size and CRC32. A "nodump" entry matches nothing.
    std::vector<DatMatch> Match(const ImageHashes& hashes) const;

    std::size_t RomCount() const { return m_roms.size(); }
    const DatMatch& Rom(std::size_t romId) const { return m_roms[romId]; }

  private:
    struct Sha1Hash {
        std::size_t operator()(const std::array<std::uint8_t, 20>& digest) const;
    };
    struct SizeCrc {
        std::uint64_t size;
        std::uint32_t crc;
        bool operator==(const SizeCrc&) const = default;
    };
    struct SizeCrcHash {
        std::size_t operator()(const SizeCrc& key) const;
    };

    std::vector<DatMatch> m_roms;
    std::unordered_multimap<std::array<std::uint8_t, 20>, std::size_t, Sha1Hash> m_bySha1;
    std::unordered_multimap<SizeCrc, std::size_t, SizeCrcHash> m_bySizeCrc;
    unsigned m_needed = 0;
};

}  // namespace tarvelo::dat
