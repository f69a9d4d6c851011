#pragma once

// The vector pre-test of the pitch-table search, kept apart so that tests can run every kernel
// whatever the processor picks.

#include <cstddef>
#include <cstdint>

namespace tarvelo::gems_scan {

inline constexpr std::size_t kBlockOffsets = 1024;

// The high bytes of a table's first two words, which the low-byte tolerance leaves exact.
struct HighBytes {
    std::uint8_t first;
    std::uint8_t second;
};

struct BlockHits {
    bool first = false;
    bool second = false;
};

struct BlockMatch {
    std::size_t block = 0;  // `blocks` when no block has a candidate
    BlockHits hits;         // which pair the block holds
};

// The first of `blocks` blocks of kBlockOffsets offsets from `data` with an offset i at which
// data[i + 1] and data[i + 3] are the high bytes of `a` or of `b`. Reads
// data[1 .. blocks * kBlockOffsets + 2].
using BlockScan = BlockMatch (*)(const std::uint8_t* data, std::size_t blocks, HighBytes a,
                                 HighBytes b);

// Sixteen byte lanes, which every vector unit of interest has (SSE2, NEON).
BlockMatch ScanBlocksPortable(const std::uint8_t* data, std::size_t blocks, HighBytes a,
                              HighBytes b);

#if defined(__x86_64__) || defined(__i386__)
#define TARVELO_GEMS_SCAN_AVX2 1
// Runs only where CpuHasAvx2().
BlockMatch ScanBlocksAvx2(const std::uint8_t* data, std::size_t blocks, HighBytes a, HighBytes b);
#endif

bool CpuHasAvx2();

// The fastest kernel this processor runs, chosen once.
BlockScan BestBlockScan();

}  // namespace tarvelo::gems_scan
