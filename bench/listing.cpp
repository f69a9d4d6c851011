// The browser's enumeration of a 20,000-entry folder against std::filesystem iterating the same
// folder with a status() per entry (the listing needs to know which entries are folders),
// measured in the same run.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "load_folder.h"
#include "median_reporter.h"
#include "platform/folders.h"
#include "test_support.h"

namespace {

const std::string& LoadFolder() {
    static tarvelo::test::TempDir dir;
    static const bool made = (tarvelo::bench::MakeLoadFolder(dir.path()), true);
    (void)made;
    return dir.path();
}

// The one call the listing refresh makes.
void BM_EnumerateFolder(benchmark::State& state) {
    const std::string& folder = LoadFolder();
    std::size_t listed = 0;
    for (auto _ : state) {
        std::vector<tarvelo::FolderEntry> entries = tarvelo::EnumerateFolder(folder);
        listed = entries.size();
        benchmark::DoNotOptimize(listed);
    }
    state.counters["entries"] = static_cast<double>(listed);
}

void BM_FilesystemIterate(benchmark::State& state) {
    const std::string& folder = LoadFolder();
    std::size_t listed = 0;
    for (auto _ : state) {
        std::size_t count = 0, folders = 0;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            if (std::filesystem::is_directory(entry.status())) ++folders;
            ++count;
        }
        listed = count;
        benchmark::DoNotOptimize(folders);
    }
    state.counters["entries"] = static_cast<double>(listed);
}

TARVELO_MEDIAN_BENCHMARK(BM_EnumerateFolder, kMillisecond);
TARVELO_MEDIAN_BENCHMARK(BM_FilesystemIterate, kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return tarvelo::bench::RunBenchmarks(
        argc, argv,
        [&](tarvelo::bench::MedianReporter& reporter) {
            const double listing = reporter.Median("BM_EnumerateFolder");
            const double iterate = reporter.Median("BM_FilesystemIterate");
            if (iterate > 0)
                std::printf("median listing %.2f ms / std::filesystem %.2f ms = %.2fx\n", listing,
                            iterate, listing / iterate);
        },
        [] { LoadFolder(); });
}
