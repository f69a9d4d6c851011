// The search of a GEMS run for both tables (FixGemsTables, one pass) over images that hold
// neither table, so that it runs to the end,
// against one memchr pass over the same bytes as the floor of what a scan can cost, at 1, 4, 64
// and 512 MiB:
// - game-like data: every other byte value about once in 255 bytes;
// - dense near misses: both tables' first words over and over (FM 644, PSG 1017), each followed
//   by the other, so that one offset in two passes the first word of a table;
// - the FM table's first two words over and over (644, 682): every fourth offset passes them
//   and fails at the third, the hardest case for a search that tests the first words at once.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>

#include "gems/pitch_tables.h"
#include "median_reporter.h"
#include "rom/a_byte.h"

namespace {

constexpr int kSizesMiB[] = {1, 4, 64, 512};
// Never in the images, so that memchr reads all of them.
constexpr std::uint8_t kAbsentByte = 0xFF;

enum class Kind { kRomLike, kDense, kTwoWords };

tarvelo::a_byte MakeImage(Kind kind, std::size_t size) {
    tarvelo::a_byte bytes(size);
    if (kind == Kind::kRomLike) {
        std::mt19937 random(12345);
        for (auto& b : bytes) b = static_cast<std::uint8_t>(random() % 255);
        return bytes;
    }
    static constexpr std::uint8_t kDense[] = {0x84, 0x02, 0xF9, 0x03};
    static constexpr std::uint8_t kTwoWords[] = {0x84, 0x02, 0xAA, 0x02};
    const std::uint8_t* pattern = kind == Kind::kDense ? kDense : kTwoWords;
    for (std::size_t i = 0; i < size; ++i) bytes[i] = pattern[i % 4];
    return bytes;
}

const tarvelo::a_byte& Image(Kind kind, std::int64_t mebibytes) {
    static std::map<std::pair<Kind, std::int64_t>, tarvelo::a_byte> images;
    auto [it, made] = images.try_emplace({kind, mebibytes});
    if (made) it->second = MakeImage(kind, static_cast<std::size_t>(mebibytes) << 20);
    return it->second;
}

void FixTables(benchmark::State& state, Kind kind) {
    tarvelo::a_byte image = Image(kind, state.range(0));
    for (auto _ : state) {
        const tarvelo::GemsTablesFixed fixed = tarvelo::FixGemsTables(image, 2.0, 2.0);
        if (fixed.fm || fixed.psg) state.SkipWithError("the image holds a table");
        benchmark::DoNotOptimize(image.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * image.size()));
}

// Anchor: memchr over the same bytes.
void Memchr(benchmark::State& state, Kind kind) {
    tarvelo::a_byte image = Image(kind, state.range(0));
    for (auto _ : state) {
        const void* hit = std::memchr(image.data(), kAbsentByte, image.size());
        if (hit != nullptr) state.SkipWithError("the absent byte is present");
        benchmark::DoNotOptimize(hit);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * image.size()));
}

void BM_FixTables_RomLike(benchmark::State& state) {
    FixTables(state, Kind::kRomLike);
}
void BM_Memchr_RomLike(benchmark::State& state) {
    Memchr(state, Kind::kRomLike);
}
void BM_FixTables_Dense(benchmark::State& state) {
    FixTables(state, Kind::kDense);
}
void BM_Memchr_Dense(benchmark::State& state) {
    Memchr(state, Kind::kDense);
}
void BM_FixTables_TwoWords(benchmark::State& state) {
    FixTables(state, Kind::kTwoWords);
}
void BM_Memchr_TwoWords(benchmark::State& state) {
    Memchr(state, Kind::kTwoWords);
}

void Sizes(benchmark::internal::Benchmark* benchmark) {
    for (int mebibytes : kSizesMiB) benchmark->Arg(mebibytes);
}

TARVELO_MEDIAN_BENCHMARK(BM_FixTables_RomLike, kMillisecond)->Apply(Sizes);
TARVELO_MEDIAN_BENCHMARK(BM_Memchr_RomLike, kMillisecond)->Apply(Sizes);
TARVELO_MEDIAN_BENCHMARK(BM_FixTables_Dense, kMillisecond)->Apply(Sizes);
TARVELO_MEDIAN_BENCHMARK(BM_Memchr_Dense, kMillisecond)->Apply(Sizes);
TARVELO_MEDIAN_BENCHMARK(BM_FixTables_TwoWords, kMillisecond)->Apply(Sizes);
TARVELO_MEDIAN_BENCHMARK(BM_Memchr_TwoWords, kMillisecond)->Apply(Sizes);

}  // namespace

int main(int argc, char** argv) {
    return tarvelo::bench::RunBenchmarks(argc, argv, [&](tarvelo::bench::MedianReporter& reporter) {
        for (const char* kind : {"RomLike", "Dense", "TwoWords"})
            for (int mebibytes : kSizesMiB) {
                const std::string suffix = std::string(kind) + "/" + std::to_string(mebibytes);
                reporter.PrintRatio(("BM_FixTables_" + suffix).c_str(),
                                    ("BM_Memchr_" + suffix).c_str());
            }
    });
}
