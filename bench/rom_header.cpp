// ReadRomHeader against one plain read of the same file into a fresh buffer (its page faults
// included), and CalcChecksum against memcpy of the same amount, at 1, 4, 64 and 512 MiB,
// each pair measured in the same run. The header read must stay linear in the size: the
// 512 MiB read is set against eight reads of 64 MiB.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>

#include "median_reporter.h"
#include "rom/a_byte.h"
#include "rom/checksum.h"
#include "rom/rom_header.h"
#include "test_support.h"

namespace {

using tarvelo::bench::FaultCounter;

constexpr int kSizesMiB[] = {1, 4, 64, 512};

std::size_t BytesOf(benchmark::State& state) {
    return static_cast<std::size_t>(state.range(0)) << 20;
}

// Random game data, so that no size is faster for its contents.
tarvelo::a_byte RandomImage(std::size_t size) {
    std::mt19937_64 random(4);
    tarvelo::a_byte data(size);
    for (std::size_t i = 0; i + 8 <= size; i += 8) {
        const std::uint64_t word = random();
        std::memcpy(data.data() + i, &word, sizeof word);
    }
    return data;
}

const std::string& ImagePath(int mebibytes) {
    static tarvelo::test::TempDir dir;
    static std::map<int, std::string> paths;
    auto [it, made] = paths.try_emplace(mebibytes, dir / (std::to_string(mebibytes) + ".bin"));
    if (made) {
        tarvelo::a_byte image = RandomImage(std::size_t(mebibytes) << 20);
        tarvelo::test::WriteFile(it->second, tarvelo::test::Bytes(image.begin(), image.end()));
    }
    return it->second;
}

void BM_ReadRomHeader(benchmark::State& state) {
    const std::string& path = ImagePath(static_cast<int>(state.range(0)));
    FaultCounter faults(state);
    for (auto _ : state) {
        tarvelo::iBIN_ header = tarvelo::ReadRomHeader(path);
        benchmark::DoNotOptimize(header.FileCrc);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * BytesOf(state)));
}

// Anchor: open, a fresh buffer of the file's size, read to the end, close.
void BM_PlainRead(benchmark::State& state) {
    const std::string& path = ImagePath(static_cast<int>(state.range(0)));
    FaultCounter faults(state);
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st {};
        if (fd < 0 || ::fstat(fd, &st) != 0) {
            state.SkipWithError("cannot open the image");
            break;
        }
        const auto size = static_cast<std::size_t>(st.st_size);
        std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[size]);
        std::size_t done = 0;
        while (done < size) {
            const ssize_t got = ::read(fd, buffer.get() + done, size - done);
            if (got <= 0) break;
            done += static_cast<std::size_t>(got);
        }
        ::close(fd);
        if (done != size) {
            state.SkipWithError("short read");
            break;
        }
        benchmark::DoNotOptimize(buffer.get());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * BytesOf(state)));
}

void BM_CalcChecksum(benchmark::State& state) {
    const tarvelo::a_byte data = RandomImage(BytesOf(state));
    const auto last = static_cast<std::int32_t>(data.size()) - 1;
    for (auto _ : state) {
        std::int32_t sum = tarvelo::CalcChecksum(0, last, data);
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * BytesOf(state)));
}

// Anchor: one pass over the same amount of memory.
void BM_Memcpy(benchmark::State& state) {
    const tarvelo::a_byte source = RandomImage(BytesOf(state));
    tarvelo::a_byte target(source.size());
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), source.size());
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * BytesOf(state)));
}

void Sizes(benchmark::internal::Benchmark* benchmark) {
    for (int mebibytes : kSizesMiB) benchmark->Arg(mebibytes);
}

TARVELO_MEDIAN_BENCHMARK(BM_ReadRomHeader, kMillisecond)->Apply(Sizes);
TARVELO_MEDIAN_BENCHMARK(BM_PlainRead, kMillisecond)->Apply(Sizes);
TARVELO_MEDIAN_BENCHMARK(BM_CalcChecksum, kMillisecond)->Apply(Sizes);
TARVELO_MEDIAN_BENCHMARK(BM_Memcpy, kMillisecond)->Apply(Sizes);

}  // namespace

int main(int argc, char** argv) {
    return tarvelo::bench::RunBenchmarks(argc, argv, [&](tarvelo::bench::MedianReporter& reporter) {
        for (int mebibytes : kSizesMiB) {
            const std::string size = std::string("/").append(std::to_string(mebibytes));
            reporter.PrintRatio(("BM_ReadRomHeader" + size).c_str(),
                                ("BM_PlainRead" + size).c_str());
        }
        for (int mebibytes : kSizesMiB) {
            const std::string size = std::string("/").append(std::to_string(mebibytes));
            reporter.PrintRatio(("BM_CalcChecksum" + size).c_str(), ("BM_Memcpy" + size).c_str());
        }
        const double large = reporter.Median("BM_ReadRomHeader/512");
        const double eighth = reporter.Median("BM_ReadRomHeader/64");
        if (large > 0 && eighth > 0)
            std::printf(
                "linearity: median BM_ReadRomHeader/512 %.3f ms / 8 x BM_ReadRomHeader/64 "
                "%.3f ms = %.3fx\n",
                large, 8 * eighth, large / (8 * eighth));
    });
}
