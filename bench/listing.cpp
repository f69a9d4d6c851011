// The browser's enumeration of a 20,000-entry folder against std::filesystem iterating the same
// folder with a status() per entry (the listing needs each entry's folder attribute), measured
// in the same run: the folder pass and the file pass as two calls, and the one call with both
// masks that the listing refresh makes.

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

void BM_EnumerateFolderTwoPasses(benchmark::State& state) {
    const std::string& folder = LoadFolder();
    std::size_t listed = 0;
    for (auto _ : state) {
        std::vector<tarvelo::FolderEntry> folders =
            tarvelo::EnumerateFolder(folder, tarvelo::attr::kFolderPassMask);
        std::vector<tarvelo::FolderEntry> files =
            tarvelo::EnumerateFolder(folder, tarvelo::attr::kFilePassMask);
        listed = folders.size() + files.size();
        benchmark::DoNotOptimize(listed);
    }
    state.counters["entries"] = static_cast<double>(listed);
}

// The one call the listing refresh makes: both masks at once, each pass filtered afterwards.
void BM_EnumerateFolderCombined(benchmark::State& state) {
    const std::string& folder = LoadFolder();
    std::size_t listed = 0;
    for (auto _ : state) {
        std::vector<tarvelo::FolderEntry> entries = tarvelo::EnumerateFolder(
            folder, tarvelo::attr::kFolderPassMask | tarvelo::attr::kFilePassMask);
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

TARVELO_MEDIAN_BENCHMARK(BM_EnumerateFolderTwoPasses, kMillisecond);
TARVELO_MEDIAN_BENCHMARK(BM_EnumerateFolderCombined, kMillisecond);
TARVELO_MEDIAN_BENCHMARK(BM_FilesystemIterate, kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return tarvelo::bench::RunBenchmarks(
        argc, argv,
        [&](tarvelo::bench::MedianReporter& reporter) {
            const double both = reporter.Median("BM_EnumerateFolderTwoPasses");
            const double combined = reporter.Median("BM_EnumerateFolderCombined");
            const double iterate = reporter.Median("BM_FilesystemIterate");
            if (iterate > 0) {
                std::printf(
                    "median two passes %.2f ms, both masks at once %.2f ms, std::filesystem %.2f "
                    "ms\n",
                    both, combined, iterate);
                std::printf(
                    "two passes / std::filesystem = %.2fx, both masks at once / std::filesystem = "
                    "%.2fx\n",
                    both / iterate, combined / iterate);
            }
        },
        [] { LoadFolder(); });
}
