// The table search over a 4 MiB image that holds neither table, so that both searches run to
// the end, against one memchr pass over the same buffer as the floor of what a scan can cost.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>

#include "gems/pitch_tables.h"
#include "rom/a_byte.h"

namespace {

constexpr std::size_t kImageSize = std::size_t{4} << 20;
// Never in the images, so that memchr reads all of them.
constexpr std::uint8_t kAbsentByte = 0xFF;

// Game-like data: every other byte value about once in 255 bytes.
const tarvelo::a_byte& RomLikeImage() {
    static const tarvelo::a_byte image = [] {
        tarvelo::a_byte bytes(kImageSize);
        std::mt19937 random(12345);
        for (auto& b : bytes) b = static_cast<std::uint8_t>(random() % 255);
        return bytes;
    }();
    return image;
}

// Both first words over and over (FM 644, PSG 1017), each followed by the other, so that one
// offset in two passes the first word of a table and fails at the second: the densest near
// misses an image without the tables can hold.
const tarvelo::a_byte& DenseCandidateImage() {
    static const tarvelo::a_byte image = [] {
        constexpr std::uint8_t kPattern[] = {0x84, 0x02, 0xF9, 0x03};
        tarvelo::a_byte bytes(kImageSize);
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = kPattern[i % 4];
        return bytes;
    }();
    return image;
}

void FixTables(benchmark::State& state, const tarvelo::a_byte& source) {
    tarvelo::a_byte image = source;
    for (auto _ : state) {
        bool fm = tarvelo::FixFmTable(image, 2.0);
        bool psg = tarvelo::FixPsgTable(image, 2.0);
        if (fm || psg) state.SkipWithError("the image holds a table");
        benchmark::DoNotOptimize(image.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * image.size()));
}

void Memchr(benchmark::State& state, const tarvelo::a_byte& source) {
    tarvelo::a_byte image = source;
    for (auto _ : state) {
        const void* hit = std::memchr(image.data(), kAbsentByte, image.size());
        if (hit != nullptr) state.SkipWithError("the absent byte is present");
        benchmark::DoNotOptimize(hit);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * image.size()));
}

void BM_FixTables_RomLike(benchmark::State& state) {
    FixTables(state, RomLikeImage());
}
void BM_Memchr_RomLike(benchmark::State& state) {
    Memchr(state, RomLikeImage());
}
void BM_FixTables_DenseCandidates(benchmark::State& state) {
    FixTables(state, DenseCandidateImage());
}
void BM_Memchr_DenseCandidates(benchmark::State& state) {
    Memchr(state, DenseCandidateImage());
}

}  // namespace

BENCHMARK(BM_FixTables_RomLike)->Unit(benchmark::kMicrosecond)->Repetitions(9);
BENCHMARK(BM_Memchr_RomLike)->Unit(benchmark::kMicrosecond)->Repetitions(9);
BENCHMARK(BM_FixTables_DenseCandidates)->Unit(benchmark::kMicrosecond)->Repetitions(9);
BENCHMARK(BM_Memchr_DenseCandidates)->Unit(benchmark::kMicrosecond)->Repetitions(9);
