// Building a multi-game image of eight 4 MiB games with the byte swap on, against plainly
// concatenating the same files with the same block size (one 4 MiB read and write per game).
// The build reads each game twice (header and checksum, then the copy) and the image once
// more for the swap, and writes the image twice, so about 3 reads and 2 writes against 1 + 1.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "median_reporter.h"
#include "platform/byte_file.h"
#include "platform/replacing_file.h"
#include "rom/a_byte.h"
#include "rom/multi_writer.h"
#include "rom/rom_header.h"
#include "test_support.h"

namespace {

constexpr int kGames = 8;
constexpr std::size_t kGameSize = 4 * 1024 * 1024;
constexpr std::int64_t kImageBytes = std::int64_t{kGames} * kGameSize;

struct Fixture {
    tarvelo::test::TempDir dir;
    std::vector<std::string> games;
    std::string output;

    Fixture() : output(dir / "out.bin") {
        for (int i = 0; i < kGames; ++i) {
            tarvelo::test::Bytes game = tarvelo::test::MakeRomImage(kGameSize);
            for (std::size_t k = 0x200; k < game.size(); k += 97)
                game[k] ^= static_cast<std::uint8_t>(i);
            games.push_back(dir / ("game" + std::to_string(i) + ".bin"));
            tarvelo::test::WriteFile(games.back(), game);
        }
    }
};

Fixture* g_fixture = nullptr;

void BM_MultiBuildSwapped(benchmark::State& state) {
    for (auto _ : state) {
        std::int64_t length = tarvelo::WriteMultiImage(
            g_fixture->games, kGameSize, {.fixCrc = false, .swapBytes = true}, g_fixture->output);
        benchmark::DoNotOptimize(length);
    }
    state.SetBytesProcessed(state.iterations() * kImageBytes);
}

void BM_Concatenate(benchmark::State& state) {
    tarvelo::a_byte block(kGameSize);
    for (auto _ : state) {
        tarvelo::ReplacingFile output(g_fixture->output);
        for (const std::string& path : g_fixture->games) {
            tarvelo::ByteFile game = tarvelo::ByteFile::OpenRead(path);
            game.ReadExact(block.data(), block.size());
            output.file().Write(block.data(), block.size());
        }
        output.Commit();
    }
    state.SetBytesProcessed(state.iterations() * kImageBytes);
}

// The share of the header reads alone, to tell where the time goes.
void BM_HeaderReads(benchmark::State& state) {
    tarvelo::iBIN_ header;
    for (auto _ : state) {
        for (const std::string& path : g_fixture->games) tarvelo::ReadRomHeaderInto(path, header);
        benchmark::DoNotOptimize(header.FileCrc);
    }
    state.SetBytesProcessed(state.iterations() * kImageBytes);
}

TARVELO_MEDIAN_BENCHMARK(BM_MultiBuildSwapped, kMillisecond);
TARVELO_MEDIAN_BENCHMARK(BM_Concatenate, kMillisecond);
TARVELO_MEDIAN_BENCHMARK(BM_HeaderReads, kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Fixture fixture;
    g_fixture = &fixture;
    tarvelo::bench::MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    double build = reporter.Median("BM_MultiBuildSwapped");
    double concat = reporter.Median("BM_Concatenate");
    double headers = reporter.Median("BM_HeaderReads");
    if (build > 0 && concat > 0) {
        std::printf("median build %.2f ms, concatenation %.2f ms, header reads %.2f ms\n", build,
                    concat, headers);
        std::printf("build / concatenation = %.2fx\n", build / concat);
    }
    benchmark::Shutdown();
    g_fixture = nullptr;
    return 0;
}
