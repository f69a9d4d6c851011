#pragma once

// Prints the benchmarks as usual and keeps each one's median, so that a program can print the
// ratios against its baseline measured in the same run.

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace tarvelo::bench {

// Repetitions behind each median.
inline constexpr int kMedianRepetitions = 9;

class MedianReporter final : public benchmark::ConsoleReporter {
  public:
    MedianReporter() : ConsoleReporter(OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& reports) override {
        for (const Run& run : reports)
            if (!run.error_occurred && run.run_type == Run::RT_Aggregate &&
                run.aggregate_name == "median")
                m_medians[NameOf(run)] = run.GetAdjustedRealTime() /
                                         benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e3;
        ConsoleReporter::ReportRuns(reports);
    }

    // A benchmark with arguments is named with them: "BM_Read/64".
    static std::string NameOf(const Run& run) {
        const benchmark::BenchmarkName& name = run.run_name;
        return name.args.empty() ? name.function_name : name.function_name + "/" + name.args;
    }

    // The median real time in milliseconds; 0 when the benchmark did not run.
    double Median(const std::string& name) const {
        auto it = m_medians.find(name);
        return it == m_medians.end() ? 0.0 : it->second;
    }

    void PrintRatio(const char* measured, const char* baseline) const {
        const double m = Median(measured), b = Median(baseline);
        if (m <= 0 || b <= 0) return;
        std::printf("median %s %.3f ms / %s %.3f ms = %.2fx\n", measured, m, baseline, b, m / b);
    }

  private:
    std::map<std::string, double> m_medians;
};

// The minor and major page faults of the process so far.
inline long PageFaults() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

// Counts the page faults of a benchmark's iterations into its "faults" counter, per iteration.
class FaultCounter final {
  public:
    explicit FaultCounter(benchmark::State& state) : m_state(state), m_start(PageFaults()) {}
    ~FaultCounter() {
        m_state.counters["faults"] = benchmark::Counter(static_cast<double>(PageFaults() - m_start),
                                                        benchmark::Counter::kAvgIterations);
    }
    FaultCounter(const FaultCounter&) = delete;
    FaultCounter& operator=(const FaultCounter&) = delete;

  private:
    benchmark::State& m_state;
    long m_start;
};

// The one main() of the benchmark programs: runs what the command line names through a
// MedianReporter and then lets `report` print the program's figures from its medians. `prepare`
// makes the fixtures before any timing.
inline int RunBenchmarks(int argc, char** argv, const std::function<void(MedianReporter&)>& report,
                         const std::function<void()>& prepare = {}) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    if (prepare) prepare();
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    report(reporter);
    benchmark::Shutdown();
    return 0;
}

}  // namespace tarvelo::bench

// Registers a benchmark measured in real time, repeated for a median, in the given time unit.
#define TARVELO_MEDIAN_BENCHMARK(function, unit)          \
    BENCHMARK(function)                                   \
        ->Unit(benchmark::unit)                           \
        ->UseRealTime()                                   \
        ->Repetitions(tarvelo::bench::kMedianRepetitions) \
        ->ReportAggregatesOnly(true)
