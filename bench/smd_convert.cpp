// SMD to BIN conversion of a 4 MiB image, with and without the syncs of the new file, against
// copying the same file in the same 16 KiB blocks: the syncs' and the interleaving's costs as
// ratios measured in the same run.

#include "rom/smd_convert.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "disk_faults.h"
#include "platform/byte_file.h"
#include "platform/replacing_file.h"
#include "test_support.h"

namespace {

using namespace tarvelo;

constexpr int kBlocks = 256;  // 4 MiB of cartridge data

struct Fixture {
    test::TempDir dir;
    std::string smdPath = dir / "game.smd";
    std::string copyPath = dir / "copy.smd";
    Fixture() { test::WriteFile(smdPath, test::MakeSmdImage(kBlocks, 0)); }
};

Fixture& Files() {
    static Fixture fixture;
    return fixture;
}

void CopyInBlocks(ByteFile& in, ByteFile& out) {
    std::vector<std::uint8_t> block(smd_layout::kBlockSize);
    std::int64_t left = in.Size();
    while (left > 0) {
        std::size_t count = static_cast<std::size_t>(std::min<std::int64_t>(left, block.size()));
        in.ReadExact(block.data(), count);
        out.Write(block.data(), count);
        left -= static_cast<std::int64_t>(count);
    }
}

// The conversion as the program runs it: the new file is synced before it takes its name, and
// the folder after.
void BM_ConvertSmd(benchmark::State& state) {
    Fixture& files = Files();
    for (auto _ : state) benchmark::DoNotOptimize(ConvertSmdToBin(files.smdPath, kBlocks));
    state.SetBytesProcessed(state.iterations() * kBlocks * smd_layout::kBlockSize);
}

// The same with the syncs skipped (by the tests' seam), so that their cost shows as a ratio.
void BM_ConvertSmdWithoutSync(benchmark::State& state) {
    Fixture& files = Files();
    test::SkipSyncs(true);
    for (auto _ : state) benchmark::DoNotOptimize(ConvertSmdToBin(files.smdPath, kBlocks));
    test::SkipSyncs(false);
    state.SetBytesProcessed(state.iterations() * kBlocks * smd_layout::kBlockSize);
}

// The baseline of the interleaving's cost: the same file copied in the same blocks through the
// same writer, also without the syncs.
void BM_CopyFile(benchmark::State& state) {
    Fixture& files = Files();
    test::SkipSyncs(true);
    for (auto _ : state) {
        ByteFile in = ByteFile::OpenRead(files.smdPath);
        ReplacingFile out(files.copyPath);
        CopyInBlocks(in, out.file());
        out.Commit();
    }
    test::SkipSyncs(false);
    state.SetBytesProcessed(state.iterations() * kBlocks * smd_layout::kBlockSize);
}

void BM_DeinterleaveOnly(benchmark::State& state) {
    std::vector<std::uint8_t> in(smd_layout::kBlockSize, 0x5A), out(smd_layout::kBlockSize);
    for (auto _ : state) {
        for (int i = 0; i < kBlocks; ++i) DeinterleaveSmdBlock(in.data(), out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kBlocks * smd_layout::kBlockSize);
}

// Real time is what the user waits for, but write-back makes it noisy: many repetitions, medians.
void Configure(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(21)->DisplayAggregatesOnly(true);
}
BENCHMARK(BM_ConvertSmd)->Apply(Configure);
BENCHMARK(BM_CopyFile)->Apply(Configure);
BENCHMARK(BM_ConvertSmdWithoutSync)->Apply(Configure);
BENCHMARK(BM_DeinterleaveOnly)->Apply(Configure);

// Prints what the console reporter prints and keeps the medians for the ratios at the end.
class MedianReporter final : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                m_medians[run.run_name.function_name] = {run.GetAdjustedRealTime(),
                                                         run.GetAdjustedCPUTime()};
        ConsoleReporter::ReportRuns(runs);
    }

    void PrintRatio(const char* name, const char* baseline) const {
        auto a = m_medians.find(name), b = m_medians.find(baseline);
        if (a == m_medians.end() || b == m_medians.end()) return;
        if (b->second.real <= 0 || b->second.cpu <= 0) return;
        std::printf("median %s / %s: real time %.2f, CPU time %.2f\n", name, baseline,
                    a->second.real / b->second.real, a->second.cpu / b->second.cpu);
    }

  private:
    struct Times {
        double real;
        double cpu;
    };
    std::map<std::string, Times> m_medians;
};

}  // namespace

int main(int argc, char** argv) {
    // Repetitions of the benchmarks take turns, so that a burst of write-back or another
    // program's load falls on all of them alike; a flag given on the command line still wins.
    std::vector<char*> args(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave);
    argc = static_cast<int>(args.size());
    argv = args.data();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("BM_ConvertSmd", "BM_ConvertSmdWithoutSync");
    reporter.PrintRatio("BM_ConvertSmdWithoutSync", "BM_CopyFile");
    benchmark::Shutdown();
    return 0;
}
