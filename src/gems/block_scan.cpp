/*
 * Tests whole blocks of offsets for two pairs of high bytes, so that a caller needs to look
 * closely only at blocks with a candidate. One template holds the loop; the portable and AVX2
 * kernels instantiate it with 16 and 32 lanes, and BestBlockScan picks between them by what the
 * processor supports.
 */
#include "gems/block_scan.h"

#include <cstring>

namespace tarvelo::gems_scan {

namespace {

using Lanes16 = std::uint8_t __attribute__((vector_size(16)));
using Lanes32 = std::uint8_t __attribute__((vector_size(32)));

template <typename Lanes>
bool AnyLane(const Lanes& lanes) {
    // ORs the lanes together as 64-bit words, so the result is nonzero if any byte is.
    std::uint64_t words[sizeof(Lanes) / 8];
    std::memcpy(words, &lanes, sizeof words);
    std::uint64_t any = 0;
    for (std::uint64_t w : words) any |= w;
    return any != 0;
}

// Compiled once per lane width, inside each kernel's own target. Within a block the lanes only
// accumulate, so the common block without a candidate costs one branch.
template <typename Lanes>
[[gnu::always_inline]] inline BlockMatch ScanBlocksWith(const std::uint8_t* data,
                                                        std::size_t blocks, HighBytes a,
                                                        HighBytes b) {
    static_assert(kBlockOffsets % sizeof(Lanes) == 0);
    for (std::size_t n = 0; n < blocks; ++n) {
        const std::uint8_t* block = data + n * kBlockOffsets;
        Lanes anyA{}, anyB{};
        for (std::size_t i = 0; i < kBlockOffsets; i += sizeof(Lanes)) {
            Lanes one, three;
            // Lane k of both loads belongs to offset i + k. The addresses are odd, hence memcpy
            // rather than an aligned load. With 16 lanes the last load of `three` covers
            // block[1011] to block[1026], two bytes past the block's offsets.
            std::memcpy(&one, block + i + 1, sizeof one);
            std::memcpy(&three, block + i + 3, sizeof three);
            // A comparison sets a lane to 0xFF or 0, so the AND keeps only offsets where both
            // bytes agree.
            anyA |= static_cast<Lanes>((one == a.first) & (three == a.second));
            anyB |= static_cast<Lanes>((one == b.first) & (three == b.second));
        }
        if (AnyLane(anyA | anyB)) return {n, {AnyLane(anyA), AnyLane(anyB)}};
    }
    return {blocks, {}};
}

}  // namespace

BlockMatch ScanBlocksPortable(const std::uint8_t* data, std::size_t blocks, HighBytes a,
                              HighBytes b) {
    return ScanBlocksWith<Lanes16>(data, blocks, a, b);
}

#ifdef TARVELO_GEMS_SCAN_AVX2

// The target attribute lets the inlined loop use AVX2 instructions, which fault on a processor
// without them.
__attribute__((target("avx2"))) BlockMatch ScanBlocksAvx2(const std::uint8_t* data,
                                                          std::size_t blocks, HighBytes a,
                                                          HighBytes b) {
    return ScanBlocksWith<Lanes32>(data, blocks, a, b);
}

bool CpuHasAvx2() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
}

BlockScan BestBlockScan() {
    static const BlockScan best = CpuHasAvx2() ? &ScanBlocksAvx2 : &ScanBlocksPortable;
    return best;
}

#else

bool CpuHasAvx2() {
    return false;
}

BlockScan BestBlockScan() {
    return &ScanBlocksPortable;
}

#endif

}  // namespace tarvelo::gems_scan
