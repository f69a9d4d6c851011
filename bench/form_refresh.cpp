// The form's two list refreshes on the offscreen platform, each against the work it cannot
// avoid, measured in the same run:
// - the listing refresh (RefreshListing) of a 20,000-entry folder, with the type filters on
//   and with both off (every entry listed), against its enumeration alone and against
//   std::filesystem iterating the folder with a status() per entry;
// - the listing refresh of a 100,000-entry folder up to its first paint, against readdir alone
//   over the same folder;
// - a repaint of the list scrolled to its middle in that folder and in a 100-entry one;
// - the Multi-ROM list refresh (OnGameSelected) of 200 games of 64 KiB and of 512 KiB, against
//   ReadRomHeader over the same files (the refresh reads every game).

#include <benchmark/benchmark.h>
#include <dirent.h>

#include <QApplication>
#include <QCheckBox>
#include <QListView>
#include <QListWidget>
#include <QScrollBar>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "load_folder.h"
#include "main/controls.h"
#include "main/main_window.h"
#include "median_reporter.h"
#include "platform/folders.h"
#include "rom/rom_header.h"
#include "test_support.h"

namespace {

using namespace tarvelo::test;

using tarvelo::test::TempDir;

constexpr int kGames = 200;
constexpr int kSmallEntries = 100;
constexpr int kHugeEntries = 100000;

// An error would make a figure meaningless: the benchmark reports it and stops.
class LastErrorBox final : public ErrorBox {
  public:
    void Show(const QString& message) override { m_last = message.toStdString(); }
    std::string TakeLast() { return std::exchange(m_last, {}); }

  private:
    std::string m_last;
};

// Hands out the next list of games each time the form asks.
class GameDialog final : public FileDialog {
  public:
    explicit GameDialog(const std::vector<std::string>* games) : m_games(games) {}
    std::vector<std::string> Execute(FileDialogSetup&) override { return *m_games; }

  private:
    const std::vector<std::string>* m_games;
};

struct Fixture {
    TempDir dir;
    std::string large = dir / "large";
    std::string small = dir / "small";
    std::string huge = dir / "huge";
    std::string games = dir / "games";
    std::vector<std::string> games64, games512;
    std::vector<std::string> offered;  // what the open dialog returns next
    LastErrorBox* errors = nullptr;
    std::unique_ptr<MainWindow> form;

    Fixture() {
        std::filesystem::create_directory(large);
        std::filesystem::create_directory(small);
        std::filesystem::create_directory(huge);
        tarvelo::bench::MakeLoadFolder(huge, kHugeEntries);
        std::filesystem::create_directory(games);
        tarvelo::bench::MakeLoadFolder(large);
        for (int i = 0; i < kSmallEntries; ++i)
            tarvelo::test::WriteFile(small + "/game" + std::to_string(i) + ".bin", std::string());
        const tarvelo::test::Bytes image64 = tarvelo::test::MakeRomImage(64 * 1024);
        const tarvelo::test::Bytes image512 = tarvelo::test::MakeRomImage(512 * 1024);
        for (int i = 0; i < kGames; ++i) {
            games64.push_back(games + "/small" + std::to_string(i) + ".bin");
            tarvelo::test::WriteFile(games64.back(), image64);
            games512.push_back(games + "/large" + std::to_string(i) + ".bin");
            tarvelo::test::WriteFile(games512.back(), image512);
        }
        FormEnvironment environment;
        environment.startFolder = large;
        auto errorBox = std::make_unique<LastErrorBox>();
        errors = errorBox.get();
        environment.errorBox = std::move(errorBox);
        environment.openDialog = std::make_unique<GameDialog>(&offered);
        environment.saveDialog = std::make_unique<GameDialog>(&offered);
        // No volumes: the drive box stays out of the figures.
        environment.volumes = [] { return std::vector<tarvelo::VolumeInfo>{}; };
        form = std::make_unique<MainWindow>(std::move(environment));
        form->show();
        QApplication::processEvents();
    }

    // Runs a handler as the form's controls do; false (and the benchmark stops) on an error.
    bool Run(benchmark::State& state, void (MainWindow::*handler)()) {
        form->RunGuarded([this, handler] { (form.get()->*handler)(); });
        const std::string error = errors->TakeLast();
        if (error.empty()) return true;
        state.SkipWithError(error.c_str());
        return false;
    }

    // The form's controls by their designer names.
    template <typename T>
    T* Control(const char* name) const {
        return form->findChild<T*>(QString::fromLatin1(name));
    }

    void SetFilters(bool on) {
        Control<QCheckBox>(kBinGenFilter)->setChecked(on);
        Control<QCheckBox>(kSmdFilter)->setChecked(on);
    }
};

Fixture* g_fixture = nullptr;

void ListingRefresh(benchmark::State& state, bool filters) {
    Fixture& f = *g_fixture;
    f.form->ShowFolder(f.large);
    f.SetFilters(filters);
    for (auto _ : state)
        if (!f.Run(state, &MainWindow::RefreshListing)) break;
    state.counters["items"] = f.Control<QListView>(kFileList)->model()->rowCount();
    f.SetFilters(true);
}
void BM_ListingRefreshFiltered(benchmark::State& state) {
    ListingRefresh(state, true);
}
void BM_ListingRefreshAll(benchmark::State& state) {
    ListingRefresh(state, false);
}

// The enumeration the refresh makes, alone: the rest of the refresh is the list's own work.
void BM_Enumerate(benchmark::State& state) {
    for (auto _ : state) {
        auto entries = tarvelo::EnumerateFolder(g_fixture->large);
        benchmark::DoNotOptimize(entries.size());
    }
}

void BM_FilesystemIterate(benchmark::State& state) {
    for (auto _ : state) {
        std::size_t folders = 0;
        for (const auto& entry : std::filesystem::directory_iterator(g_fixture->large))
            if (std::filesystem::is_directory(entry.status())) ++folders;
        benchmark::DoNotOptimize(folders);
    }
}

// Entering a folder of 100,000 entries: the listing refresh and the paint of what it shows.
void BM_HugeFolderFirstPaint(benchmark::State& state) {
    Fixture& f = *g_fixture;
    f.form->ShowFolder(f.huge);
    f.SetFilters(false);
    for (auto _ : state) {
        if (!f.Run(state, &MainWindow::RefreshListing)) break;
        f.Control<QListView>(kFileList)->viewport()->repaint();
    }
    state.counters["items"] = f.Control<QListView>(kFileList)->model()->rowCount();
    f.SetFilters(true);
    f.form->ShowFolder(f.large);
}

// The enumeration that refresh makes, alone.
void BM_HugeFolderEnumerate(benchmark::State& state) {
    for (auto _ : state) {
        auto entries = tarvelo::EnumerateFolder(g_fixture->huge);
        benchmark::DoNotOptimize(entries.size());
    }
}

// The floor: readdir over the same folder, names and types only.
void BM_HugeFolderReaddir(benchmark::State& state) {
    for (auto _ : state) {
        DIR* dir = ::opendir(g_fixture->huge.c_str());
        if (dir == nullptr) {
            state.SkipWithError("cannot open the folder");
            break;
        }
        std::size_t folders = 0;
        while (const dirent* entry = ::readdir(dir)) folders += entry->d_type == DT_DIR;
        ::closedir(dir);
        benchmark::DoNotOptimize(folders);
    }
}

// Scrolls to the middle of the list and paints what is visible; the folder of 100 entries
// shows whether the cost grows with the list rather than with the rows on screen.
void ScrollPaint(benchmark::State& state, const std::string& folder) {
    Fixture& f = *g_fixture;
    f.form->ShowFolder(folder);
    f.SetFilters(false);
    if (!f.Run(state, &MainWindow::RefreshListing)) return;
    QListView* list = f.Control<QListView>(kFileList);
    QScrollBar* bar = list->verticalScrollBar();
    int step = 0;
    for (auto _ : state) {
        bar->setValue(bar->maximum() / 2 + (step++ % 2));
        list->viewport()->repaint();
    }
    state.counters["items"] = list->model()->rowCount();
    f.SetFilters(true);
    f.form->ShowFolder(f.large);
}
void BM_ScrollPaintLarge(benchmark::State& state) {
    ScrollPaint(state, g_fixture->large);
}
void BM_ScrollPaintSmall(benchmark::State& state) {
    ScrollPaint(state, g_fixture->small);
}

// Opens the Multi-ROM panel and adds the games through its "+" button.
bool FillGameList(benchmark::State& state, const std::vector<std::string>& games) {
    Fixture& f = *g_fixture;
    f.offered = games;
    if (!f.Run(state, &MainWindow::OnMultiClicked) || !f.Run(state, &MainWindow::OnAddGamesClicked))
        return false;
    if (f.Control<QListWidget>(kMultiGameList)->count() == static_cast<int>(games.size()))
        return true;
    state.SkipWithError("the games were not listed");
    return false;
}

void GameListRefresh(benchmark::State& state, const std::vector<std::string>& games) {
    Fixture& f = *g_fixture;
    if (!FillGameList(state, games)) return;
    for (auto _ : state)
        if (!f.Run(state, &MainWindow::OnGameSelected)) break;
    state.counters["games"] = f.Control<QListWidget>(kMultiGameList)->count();
    f.Run(state, &MainWindow::OnMultiCloseClicked);
}
void BM_GameListRefresh64K(benchmark::State& state) {
    GameListRefresh(state, g_fixture->games64);
}
void BM_GameListRefresh512K(benchmark::State& state) {
    GameListRefresh(state, g_fixture->games512);
}

void GameReads(benchmark::State& state, const std::vector<std::string>& games) {
    for (auto _ : state) {
        for (const std::string& path : games)
            benchmark::DoNotOptimize(tarvelo::ReadRomHeader(path).FileSize);
    }
}
void BM_GameReads64K(benchmark::State& state) {
    GameReads(state, g_fixture->games64);
}
void BM_GameReads512K(benchmark::State& state) {
    GameReads(state, g_fixture->games512);
}

TARVELO_MEDIAN_BENCHMARK(BM_ListingRefreshFiltered, kMillisecond);
TARVELO_MEDIAN_BENCHMARK(BM_ListingRefreshAll, kMillisecond);
TARVELO_MEDIAN_BENCHMARK(BM_Enumerate, kMillisecond);
TARVELO_MEDIAN_BENCHMARK(BM_FilesystemIterate, kMillisecond);
TARVELO_MEDIAN_BENCHMARK(BM_HugeFolderFirstPaint, kMillisecond);
TARVELO_MEDIAN_BENCHMARK(BM_HugeFolderEnumerate, kMillisecond);
TARVELO_MEDIAN_BENCHMARK(BM_HugeFolderReaddir, kMillisecond);
TARVELO_MEDIAN_BENCHMARK(BM_ScrollPaintLarge, kMicrosecond);
TARVELO_MEDIAN_BENCHMARK(BM_ScrollPaintSmall, kMicrosecond);
TARVELO_MEDIAN_BENCHMARK(BM_GameListRefresh64K, kMillisecond);
TARVELO_MEDIAN_BENCHMARK(BM_GameReads64K, kMillisecond);
TARVELO_MEDIAN_BENCHMARK(BM_GameListRefresh512K, kMillisecond);
TARVELO_MEDIAN_BENCHMARK(BM_GameReads512K, kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // The form needs no display: it paints into the offscreen platform's buffers.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tarvelo"));
    const std::string startFolder = tarvelo::GetCurrentFolder();
    {
        Fixture fixture;
        g_fixture = &fixture;
        tarvelo::bench::MedianReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        reporter.PrintRatio("BM_ListingRefreshAll", "BM_FilesystemIterate");
        reporter.PrintRatio("BM_ListingRefreshAll", "BM_Enumerate");
        reporter.PrintRatio("BM_ListingRefreshFiltered", "BM_Enumerate");
        reporter.PrintRatio("BM_Enumerate", "BM_FilesystemIterate");
        reporter.PrintRatio("BM_HugeFolderFirstPaint", "BM_HugeFolderReaddir");
        reporter.PrintRatio("BM_HugeFolderEnumerate", "BM_HugeFolderReaddir");
        reporter.PrintRatio("BM_ScrollPaintLarge", "BM_ScrollPaintSmall");
        reporter.PrintRatio("BM_GameListRefresh64K", "BM_GameReads64K");
        reporter.PrintRatio("BM_GameListRefresh512K", "BM_GameReads512K");
        g_fixture = nullptr;
        tarvelo::SetCurrentFolder(startFolder);
    }
    benchmark::Shutdown();
    return 0;
}
