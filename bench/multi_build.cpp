// Building a multi-game image of eight games with the byte swap on, against concatenating the
// same files into one new file as `cat` does (a 128 KiB buffer, plain read and write), at image
// sizes of 1, 4, 64 and 512 MiB, measured in the same run.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "median_reporter.h"
#include "rom/multi_writer.h"
#include "test_support.h"

namespace {

using tarvelo::bench::FaultCounter;

constexpr int kGames = 8;
constexpr int kImageSizesMiB[] = {1, 4, 64, 512};

struct GameSet {
    std::vector<std::string> games;
    std::int64_t gameSize = 0;
};

tarvelo::test::TempDir& Folder() {
    static tarvelo::test::TempDir dir;
    return dir;
}

const GameSet& GamesFor(int imageMiB) {
    static std::map<int, GameSet> sets;
    auto [it, made] = sets.try_emplace(imageMiB);
    if (made) {
        GameSet& set = it->second;
        set.gameSize = (std::int64_t{imageMiB} << 20) / kGames;
        tarvelo::test::Bytes game =
            tarvelo::test::MakeRomImage(static_cast<std::size_t>(set.gameSize));
        for (int i = 0; i < kGames; ++i) {
            for (std::size_t k = 0x200; k < game.size(); k += 97)
                game[k] ^= static_cast<std::uint8_t>(i + 1);
            set.games.push_back(Folder() /
                                (std::to_string(imageMiB) + "-game" + std::to_string(i) + ".bin"));
            tarvelo::test::WriteFile(set.games.back(), game);
        }
    }
    return it->second;
}

std::string OutputPath() {
    return Folder() / "out.bin";
}

void BM_MultiBuildSwapped(benchmark::State& state) {
    const GameSet& set = GamesFor(static_cast<int>(state.range(0)));
    const std::string output = OutputPath();
    FaultCounter faults(state);
    for (auto _ : state) {
        std::int64_t length = tarvelo::WriteMultiImage(
            set.games, set.gameSize, {.fixCrc = false, .swapBytes = true}, output);
        benchmark::DoNotOptimize(length);
    }
    state.SetBytesProcessed(state.iterations() * set.gameSize * kGames);
}

// Anchor: cat GAME... > OUT.
void BM_Concatenate(benchmark::State& state) {
    const GameSet& set = GamesFor(static_cast<int>(state.range(0)));
    const std::string output = OutputPath();
    constexpr std::size_t kBlock = std::size_t{128} << 10;
    std::unique_ptr<char[]> block(new char[kBlock]);
    FaultCounter faults(state);
    for (auto _ : state) {
        const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        bool failed = out < 0;
        for (const std::string& path : set.games) {
            const int in = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            failed |= in < 0;
            ssize_t got = 0;
            while (!failed && (got = ::read(in, block.get(), kBlock)) > 0)
                failed |= ::write(out, block.get(), static_cast<std::size_t>(got)) != got;
            failed |= got < 0;
            if (in >= 0) ::close(in);
        }
        if (out >= 0) ::close(out);
        if (failed) {
            state.SkipWithError("the concatenation failed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * set.gameSize * kGames);
}

void Sizes(benchmark::internal::Benchmark* benchmark) {
    for (int mebibytes : kImageSizesMiB) benchmark->Arg(mebibytes);
}

TARVELO_MEDIAN_BENCHMARK(BM_MultiBuildSwapped, kMillisecond)->Apply(Sizes);
TARVELO_MEDIAN_BENCHMARK(BM_Concatenate, kMillisecond)->Apply(Sizes);

}  // namespace

int main(int argc, char** argv) {
    return tarvelo::bench::RunBenchmarks(argc, argv, [&](tarvelo::bench::MedianReporter& reporter) {
        for (int mebibytes : kImageSizesMiB) {
            const std::string size = std::string("/").append(std::to_string(mebibytes));
            reporter.PrintRatio(("BM_MultiBuildSwapped" + size).c_str(),
                                ("BM_Concatenate" + size).c_str());
        }
    });
}
