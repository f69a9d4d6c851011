#include "gems/block_scan.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

using namespace tarvelo::gems_scan;

namespace {

struct Kernel {
    const char* name;
    BlockScan scan;
    bool needsAvx2;
};

const Kernel kKernels[] = {
    {"Portable", &ScanBlocksPortable, false},
#ifdef TARVELO_GEMS_SCAN_AVX2
    {"Avx2", &ScanBlocksAvx2, true},
#endif
};

// What every kernel must give: each offset tried on its own.
BlockMatch PlainScan(const std::uint8_t* data, std::size_t blocks, HighBytes a, HighBytes b) {
    for (std::size_t n = 0; n < blocks; ++n) {
        BlockHits found;
        for (std::size_t i = n * kBlockOffsets; i < (n + 1) * kBlockOffsets; ++i) {
            found.first |= data[i + 1] == a.first && data[i + 3] == a.second;
            found.second |= data[i + 1] == b.first && data[i + 3] == b.second;
        }
        if (found.first || found.second) return {n, found};
    }
    return {blocks, {}};
}

constexpr std::size_t kBlocks = 3;
constexpr HighBytes kA = {0x02, 0x02};
constexpr HighBytes kB = {0x03, 0x01};

class BlockScanKernel : public testing::TestWithParam<Kernel> {
  protected:
    void SetUp() override {
        if (GetParam().needsAvx2 && !CpuHasAvx2()) GTEST_SKIP() << "no AVX2 on this processor";
    }

    // The kernel against the plain scan on one buffer of kBlocks blocks.
    void ExpectSameAsPlain(const std::vector<std::uint8_t>& data, HighBytes a, HighBytes b) {
        const BlockMatch want = PlainScan(data.data(), kBlocks, a, b);
        const BlockMatch got = GetParam().scan(data.data(), kBlocks, a, b);
        ASSERT_EQ(got.block, want.block);
        if (want.block == kBlocks) return;
        ASSERT_EQ(got.hits.first, want.hits.first) << "block " << want.block;
        ASSERT_EQ(got.hits.second, want.hits.second) << "block " << want.block;
    }
};

// One pair (or half of one) planted at every offset, so every lane, both loads' ends and the
// two bytes read past a block are each the only candidate once.
TEST_P(BlockScanKernel, FindsAPairAtEveryOffsetAndNothingElse) {
    struct Plant {
        std::uint8_t at1, at3;
    };
    const Plant plants[] = {{kA.first, kA.second},
                            {kB.first, kB.second},
                            {kA.first, kB.second},
                            {kB.first, 0x00},
                            {0x00, kA.second}};
    for (const Plant& plant : plants)
        for (std::size_t i = 0; i < kBlocks * kBlockOffsets; ++i) {
            std::vector<std::uint8_t> data(kBlocks * kBlockOffsets + 3, 0x00);
            data[i + 1] = plant.at1;
            data[i + 3] = plant.at3;
            ExpectSameAsPlain(data, kA, kB);
            if (HasFatalFailure()) FAIL() << "planted at offset " << i;
        }
}

// Random bytes from a small alphabet, so candidates fall anywhere, often several to a block;
// the same pair for both tables, as a search for one table asks.
TEST_P(BlockScanKernel, MatchesThePlainScanOnRandomData) {
    // From a candidate at nearly every offset to one in some blocks only.
    constexpr unsigned kAlphabets[] = {4, 48, 256};
    std::mt19937 random(7);
    for (int round = 0; round < 400; ++round) {
        const unsigned alphabet = kAlphabets[round % 3];
        std::vector<std::uint8_t> data(kBlocks * kBlockOffsets + 3);
        for (auto& byte : data) byte = static_cast<std::uint8_t>(random() % alphabet);
        ExpectSameAsPlain(data, kA, kB);
        ExpectSameAsPlain(data, kB, kB);
        if (HasFatalFailure()) FAIL() << "round " << round;
    }
}

INSTANTIATE_TEST_SUITE_P(All, BlockScanKernel, testing::ValuesIn(kKernels),
                         [](const testing::TestParamInfo<Kernel>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
