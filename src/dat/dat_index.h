#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "dat/dat_file.h"
#include "dat/image_hashes.h"

namespace tarvelo::dat {

// How an image was found in a DAT, strongest first: by its SHA-1 (and size where the DAT gives
// one), by its MD5 where the entry has no SHA-1, by each part's digests for an image the DAT
// lists in parts, by size and CRC32, or by the CRC32 alone where the entry gives no size.
enum class MatchStrength { kSha1, kMd5, kParts, kSizeCrc32, kCrc32 };

struct DatMatch {
    std::size_t datIndex = 0;  // in the list the index was built from
    const DatFile* dat = nullptr;
    const DatGame* game = nullptr;
    const DatRom* rom = nullptr;
    std::size_t romId = 0;       // 0 to RomCount() - 1, the same for the same entry in every call
    std::uint32_t romIndex = 0;  // in its DAT's roms
    MatchStrength strength = MatchStrength::kSha1;
    std::uint64_t gameSize = 0;  // where the image's game was cut to match: its size, else 0

    std::string RomName() const { return dat->RomName(*rom); }
    // What the match says of its image, in the window's words and the command line's alike:
    // "OK" or "BAD DUMP".
    const char* Verdict() const { return rom->status == DumpStatus::kBadDump ? "BAD DUMP" : "OK"; }
};

// The entries of any number of DATs, found by their digests. The DATs must outlive it. Held in
// tables of 32-bit entry numbers, a few bytes per entry.
class DatIndex final {
  public:
    explicit DatIndex(const std::vector<DatFile>& dats);

    // The digests Match needs beside the size and CRC32.
    unsigned NeededHashes() const { return m_needed; }
    // What an image is hashed for: the digests Match needs, the ranges of the entries listed
    // in parts, the game sizes an SMD image's last block may hide. Uses the index.
    HashPlan Plan(unsigned kinds) const;

    // Every entry the image matches, strongest first, each strength in the order of the DATs
    // and their games; where the whole image matches none, those its game cut matches
    // (ImageHashes::trimmed), the shortest cut that matches anything. A "nodump" entry matches
    // nothing.
    std::vector<DatMatch> Match(const ImageHashes& hashes) const;

    std::size_t RomCount() const { return m_starts.back(); }
    DatMatch Rom(std::size_t romId) const;
    // The entries of the DAT that no image can match: no digest, or "nodump".
    std::size_t UnmatchableCount(std::size_t datIndex) const { return m_unmatchable[datIndex]; }

  private:
    // Open addressing over entry numbers: no node per entry. A slot holds the first entry of
    // one key; entries of the same key follow it through `next`, so that a DAT listing one
    // digest any number of times costs no longer probe.
    class IdTable final {
      public:
        void Reserve(std::size_t count);
        template <typename SameKey>
        void Insert(std::uint64_t hash, std::uint32_t id, std::vector<std::uint32_t>& next,
                    SameKey sameKey) {
            std::size_t at = hash & m_mask;
            while (m_slots[at] != kEmpty && !sameKey(m_slots[at])) at = (at + 1) & m_mask;
            next[id] = m_slots[at];
            m_slots[at] = id;
        }
        template <typename Visit>
        void ForEach(std::uint64_t hash, const std::vector<std::uint32_t>& next,
                     Visit visit) const {
            if (m_slots.empty()) return;
            for (std::size_t at = hash & m_mask; m_slots[at] != kEmpty; at = (at + 1) & m_mask)
                for (std::uint32_t id = m_slots[at]; id != kEmpty; id = next[id]) visit(id);
        }

        static constexpr std::uint32_t kEmpty = ~std::uint32_t{0};

      private:
        std::vector<std::uint32_t> m_slots;
        std::size_t m_mask = 0;
    };

    const DatRom& RomAt(std::size_t romId) const;
    void MatchDigests(const Digests& digests, const ImageHashes& whole,
                      std::vector<std::pair<MatchStrength, std::uint32_t>>& found) const;
    bool PartsMatch(const DatRom& rom, std::size_t romId, const ImageHashes& whole) const;

    const std::vector<DatFile>& m_dats;
    std::vector<std::size_t> m_starts;  // the first entry number of each DAT, then the total
    IdTable m_bySha1, m_byMd5, m_bySizeCrc, m_byCrc;
    std::vector<std::uint32_t> m_next;  // by entry: the next entry of its key in its table
    std::vector<std::uint32_t> m_splitIds;
    std::vector<std::uint64_t> m_sizes;  // of the entries with a size and a digest, ascending
    std::vector<std::size_t> m_unmatchable;
    unsigned m_needed = 0;
};

}  // namespace tarvelo::dat
