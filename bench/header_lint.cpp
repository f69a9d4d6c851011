// The header lint over 10,000 headers (the goal: under 0.5 s), each figure a median:
// - BM_LintInMemory: LintHeader alone, on facts read once;
// - BM_CheckFiles: what check does for each of 10,000 files of 8 KiB: its kind, the facts read
//   through the plain image's reader, the lint;
// - BM_ReadFiles, the baseline: each file opened and read whole, nothing else.
// Headers vary: well-formed ones and each kind of finding, spread over the set.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "median_reporter.h"
#include "rom/file_kind.h"
#include "rom/header_lint.h"
#include "test_support.h"

namespace {

using namespace tarvelo;
using tarvelo::test::Bytes;
using tarvelo::test::Put;
using tarvelo::test::PutBigEndian16;
using tarvelo::test::PutBigEndian32;

constexpr int kHeaders = 10000;
constexpr std::size_t kImageBytes = 8192;

// Header number `i`: one of a dozen shapes, well-formed ones the most common.
Bytes Header(int i) {
    Bytes image = tarvelo::test::MakeRomImage(kImageBytes, true);
    image[0x300] = static_cast<std::uint8_t>(i);
    switch (i % 12) {
        case 1:
            Put(image, 0x100, "SEGA 32X        ");
            break;
        case 2:
            Put(image, 0x100, "SEGA PICO       ");
            Put(image, 0x180, "MK-49031-00   ");
            break;
        case 3:
            Put(image, 0x100, "SEGA SSF        ");
            Put(image, 0x1B0, "RA\xF8 ");
            PutBigEndian32(image, 0x1B4, 0x200001);
            PutBigEndian32(image, 0x1B8, 0x203FFF);
            break;
        case 4:
            PutBigEndian32(image, 0x1A4, 0x0FFFFF);
            break;
        case 5:
            Put(image, 0x1F0, "USA");
            Put(image, 0x190, "JX");
            break;
        case 6:
            Put(image, 0x180, "GM T-12345-00 ");
            break;
        case 7:
            Put(image, 0x1B0, "RA\x20\x20");
            break;
        case 8:
            Put(image, 0x100, "SEGA MD CART    ");
            break;
        default:
            break;
    }
    PutBigEndian16(image, 0x18E, i % 12 == 9 ? 0x1234 : tarvelo::test::ExpectedChecksum(image));
    return image;
}

const std::vector<Bytes>& Headers() {
    static const std::vector<Bytes> headers = [] {
        std::vector<Bytes> all;
        for (int i = 0; i < kHeaders; ++i) all.push_back(Header(i));
        return all;
    }();
    return headers;
}

const std::vector<std::string>& Files() {
    static tarvelo::test::TempDir dir;
    static const std::vector<std::string> paths = [] {
        std::vector<std::string> all;
        for (int i = 0; i < kHeaders; ++i) {
            all.push_back(dir / (std::to_string(i) + ".bin"));
            tarvelo::test::WriteFile(all.back(), Headers()[static_cast<std::size_t>(i)]);
        }
        return all;
    }();
    return paths;
}

void BM_LintInMemory(benchmark::State& state) {
    std::vector<ImageFacts> facts;
    for (const Bytes& header : Headers()) facts.push_back(ImageFactsOf(header));
    std::size_t findings = 0;
    for (auto _ : state) {
        for (const ImageFacts& one : facts) findings += LintHeader(one).size();
        benchmark::DoNotOptimize(findings);
    }
    state.counters["findings"] =
        benchmark::Counter(static_cast<double>(findings), benchmark::Counter::kAvgIterations);
}

void BM_CheckFiles(benchmark::State& state) {
    const std::vector<std::string>& paths = Files();
    std::size_t findings = 0;
    for (auto _ : state) {
        for (const std::string& path : paths) {
            const FileKind kind = KindOfFile(path);
            findings += LintHeader(ReadImageFacts(path, kind)).size();
        }
        benchmark::DoNotOptimize(findings);
    }
}

void BM_ReadFiles(benchmark::State& state) {
    const std::vector<std::string>& paths = Files();
    std::vector<std::uint8_t> buffer(kImageBytes);
    for (auto _ : state) {
        for (const std::string& path : paths) {
            const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) {
                state.SkipWithError("cannot open a file");
                return;
            }
            benchmark::DoNotOptimize(::read(fd, buffer.data(), buffer.size()));
            ::close(fd);
        }
    }
}

TARVELO_MEDIAN_BENCHMARK(BM_LintInMemory, kMillisecond);
TARVELO_MEDIAN_BENCHMARK(BM_CheckFiles, kMillisecond);
TARVELO_MEDIAN_BENCHMARK(BM_ReadFiles, kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return tarvelo::bench::RunBenchmarks(
        argc, argv,
        [&](tarvelo::bench::MedianReporter& reporter) {
            std::printf("10,000 headers, goal 500 ms: in memory %.1f ms, from files %.1f ms\n",
                        reporter.Median("BM_LintInMemory"), reporter.Median("BM_CheckFiles"));
            reporter.PrintRatio("BM_CheckFiles", "BM_ReadFiles");
        },
        [] {
            Files();  // made before any timing
        });
}
