// ReadRomHeader against one plain read of the same file, and CalcChecksum against memcpy of
// the same amount, each pair measured in the same run. The ratios are printed at the end.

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

#include "rom/a_byte.h"
#include "rom/checksum.h"
#include "rom/rom_header.h"
#include "test_support.h"

namespace {

constexpr std::size_t kImageSize = std::size_t{4} << 20;

const std::string& ImagePath() {
    static tarvelo::test::TempDir dir;
    static const std::string path = [] {
        std::string p = dir / "image.bin";
        tarvelo::test::WriteFile(p, tarvelo::test::MakeRomImage(kImageSize, true));
        return p;
    }();
    return path;
}

tarvelo::a_byte RandomImage() {
    std::mt19937 random(4);
    tarvelo::a_byte data(kImageSize);
    for (auto& b : data) b = static_cast<std::uint8_t>(random());
    return data;
}

void BM_ReadRomHeader(benchmark::State& state) {
    const std::string& path = ImagePath();
    for (auto _ : state) {
        const tarvelo::iBIN_ header = tarvelo::ReadRomHeader(path);
        benchmark::DoNotOptimize(header.FileCrc);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kImageSize));
}
BENCHMARK(BM_ReadRomHeader)->Unit(benchmark::kMicrosecond);

// Baseline: open, a buffer of the file's size, one read, close.
void BM_PlainRead(benchmark::State& state) {
    const std::string& path = ImagePath();
    for (auto _ : state) {
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st {};
        if (fd < 0 || ::fstat(fd, &st) != 0) {
            state.SkipWithError("cannot open the image");
            break;
        }
        const auto size = static_cast<std::size_t>(st.st_size);
        std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[size]);
        if (::read(fd, buffer.get(), size) != static_cast<ssize_t>(size)) {
            state.SkipWithError("short read");
            ::close(fd);
            break;
        }
        ::close(fd);
        benchmark::DoNotOptimize(buffer.get());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kImageSize));
}
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMicrosecond);

void BM_CalcChecksum(benchmark::State& state) {
    const tarvelo::a_byte data = RandomImage();
    const auto last = static_cast<std::int32_t>(data.size()) - 1;
    for (auto _ : state) {
        std::int32_t sum = tarvelo::CalcChecksum(0, last, data);
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kImageSize));
}
BENCHMARK(BM_CalcChecksum)->Unit(benchmark::kMicrosecond);

// Baseline: one pass of the same amount of memory.
void BM_Memcpy(benchmark::State& state) {
    const tarvelo::a_byte source = RandomImage();
    tarvelo::a_byte target(kImageSize);
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), kImageSize);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kImageSize));
}
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMicrosecond);

// The console report, followed by each measured case's time over its baseline's, taken from
// the medians when the runs were repeated.
class RatioReporter final : public benchmark::ConsoleReporter {
  public:
    RatioReporter() : ConsoleReporter(::isatty(STDOUT_FILENO) ? OO_Color : OO_None) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
            if (!median && !single) continue;
            m_seconds[run.run_name.function_name] =
                run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        PrintRatio("BM_ReadRomHeader", "BM_PlainRead", 1.25);
        PrintRatio("BM_CalcChecksum", "BM_Memcpy", 2.0);
    }

  private:
    void PrintRatio(const char* measured, const char* baseline, double goal) {
        auto m = m_seconds.find(measured), b = m_seconds.find(baseline);
        if (m == m_seconds.end() || b == m_seconds.end() || b->second <= 0) return;
        const double ratio = m->second / b->second;
        std::printf("ratio %s / %s = %.3f (goal <= %.2f: %s)\n", measured, baseline, ratio, goal,
                    ratio <= goal ? "met" : "MISSED");
    }

    std::map<std::string, double> m_seconds;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
