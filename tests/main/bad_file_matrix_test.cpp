// Every kind of bad file against every operation of the form that can meet it: each cell says
// what the user is told, and the folder is checked to hold exactly what it held before, except
// what the operation was asked to change.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <ostream>
#include <thread>

#include "fault_support.h"
#include "form_fixture.h"
#include "gems_patterns.h"
#include "main/selection_list_box.h"

namespace tarvelo::test {
namespace {

// --- the guard that turns a blocking open into a failure ---

// Should a regression open a FIFO and block, the watchdog opens the FIFOs of the folder itself
// (read and write, which never blocks) so that the blocked call returns, and the test fails
// on TimedOut(). If that does not free the window either, it ends the program.
class HangGuard final {
  public:
    explicit HangGuard(std::string folder) : m_folder(std::move(folder)) {
        m_thread = std::thread([this] { Watch(); });
    }
    ~HangGuard() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_done = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    HangGuard(const HangGuard&) = delete;
    HangGuard& operator=(const HangGuard&) = delete;

    bool TimedOut() const { return m_timedOut; }

  private:
    void Watch() {
        using namespace std::chrono_literals;
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_wake.wait_for(lock, 10s, [this] { return m_done; })) return;
        m_timedOut = true;
        for (int attempt = 0; attempt < 20; ++attempt) {
            UnblockFifos();
            if (m_wake.wait_for(lock, 1s, [this] { return m_done; })) return;
        }
        std::fprintf(stderr, "an operation blocked on a FIFO in %s\n", m_folder.c_str());
        std::abort();
    }
    void UnblockFifos() const {
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(m_folder, ec)) {
            struct stat st {};
            if (::lstat(entry.path().c_str(), &st) != 0 || !S_ISFIFO(st.st_mode)) continue;
            const int fd = ::open(entry.path().c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) ::close(fd);
        }
    }

    std::string m_folder;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_done = false;
    std::atomic<bool> m_timedOut{false};
    std::thread m_thread;
};

// --- the table ---

enum Operation { kSelect, kRepair, kConvert, kGemsIn, kGemsOut, kMultiAdd, kMultiBuild, kDelete };
constexpr int kOperationCount = 8;
constexpr const char* kOperationNames[kOperationCount] = {
    "select in the browser",  "checksum repair",
    "SMD conversion",         "GEMS run, as input",
    "GEMS run, as output",    "add to the multi list",
    "multi build, as output", "delete"};

// One cell: the error the user is shown, and whether the operation changes its target (the
// file it was asked to write or delete). A cell that is not offered has its button disabled.
// Selecting is no action: its column holds what the panel shows, and no box may open.
struct Cell {
    bool offered = true;
    const char* error = "";  // "" when no error is shown
    bool changesTarget = false;
};
constexpr Cell kNotOffered{false, "", false};
constexpr Cell kQuiet{true, "", false};
constexpr Cell kDone{true, "", true};
constexpr Cell Refused(const char* error) {
    return {true, error, false};
}
constexpr Cell Shown(const char* panel) {
    return {true, panel, false};
}

constexpr const char* kBeyondEnd = "Read beyond end of file.";
constexpr const char* kDenied = "File access denied.";
constexpr const char* kNotFound = "File not found.";
constexpr const char* kTooLarge = "File too large.";

using Maker = std::function<void(const std::string& path)>;

struct Row {
    const char* label;  // the test's name
    std::string name;   // the entry's name in the folder, as bytes
    Maker make;
    std::array<Cell, kOperationCount> cells;
    bool vanishes = false;  // removed after the listing, right before the operation acts
};

std::ostream& operator<<(std::ostream& out, const Row& row) {
    return out << row.label;
}

Maker Sized(std::size_t size, Bytes (*image)(std::size_t)) {
    return [size, image](const std::string& path) {
        Bytes bytes = image(size);
        bytes.resize(size);
        WriteFile(path, bytes);
    };
}
// A game with the GEMS tables, cut to `size`: from kGemsGameTablesEnd on it keeps them.
Bytes RomOf(std::size_t size) {
    return GemsGame(MakeRomImage(std::max<std::size_t>(size, 512)));
}
// An SMD header that declares one block and holds none of it.
Bytes SmdOf(std::size_t) {
    return MakeSmdImage(0, 1);
}

// Where the machine allows it (root), a device node; otherwise a link to /dev/zero, which the
// program's stat follows, so that it meets a device either way.
void MakeZeroDevice(const std::string& path) {
    const bool node = ::mknod(path.c_str(), S_IFCHR | 0644, makedev(1, 5)) == 0;
    if (!node) std::filesystem::create_symlink("/dev/zero", path);
    ::testing::Test::RecordProperty("device", node ? "node made by mknod" : "link to /dev/zero");
}

constexpr std::uint64_t kSparseSize = 3ull << 30;

const std::vector<Row>& Rows() {
    // Columns: select, repair, convert, GEMS in, GEMS out, multi add, multi build, delete.
    // A .bin row meets the conversion as its output (of the .smd of the same name beside it).
    // A GEMS input without the tables (too short to hold them, an SMD image's raw bytes) gets
    // no copy that only looks retuned.
    static const std::vector<Row> rows = {
        {"Bin0Bytes",
         "0.bin",
         Sized(0, RomOf),
         {Shown("empty file"), kNotOffered, kDone,
          Refused("0.bin: no GEMS pitch table found; out.bin not written."), kDone,
          Refused(kBeyondEnd), kDone, kDone}},
        {"Bin1Byte",
         "1.bin",
         Sized(1, RomOf),
         {Shown("too short for a cartridge header (1 byte)"), kNotOffered, kDone,
          Refused("1.bin: no GEMS pitch table found; out.bin not written."), kDone,
          Refused(kBeyondEnd), kDone, kDone}},
        {"Bin511Bytes",
         "511.bin",
         Sized(511, RomOf),
         {Shown("too short for a cartridge header (511 bytes)"), kNotOffered, kDone, kDone, kDone,
          Refused(kBeyondEnd), kDone, kDone}},
        {"Bin512Bytes",
         "512.bin",
         Sized(512, RomOf),
         {kQuiet, kDone, kDone, kDone, kDone, kQuiet, kDone, kDone}},
        {"Bin513Bytes",
         "513.bin",
         Sized(513, RomOf),
         {kQuiet, kDone, kDone, kDone, kDone, kQuiet, kDone, kDone}},
        // An SMD image too short for its header is not offered the conversion, as on the
        // command line.
        {"Smd0Bytes",
         "0.smd",
         Sized(0, SmdOf),
         {Shown("empty file"), kNotOffered, kNotOffered,
          Refused("0.smd: no GEMS pitch table found; out.bin not written."), kDone,
          Refused(kBeyondEnd), kDone, kDone}},
        {"Smd1Byte",
         "1.smd",
         Sized(1, SmdOf),
         {Shown("too short for a cartridge header (1 byte)"), kNotOffered, kNotOffered,
          Refused("1.smd: no GEMS pitch table found; out.bin not written."), kDone,
          Refused(kBeyondEnd), kDone, kDone}},
        {"Smd511Bytes",
         "511.smd",
         Sized(511, SmdOf),
         {Shown("too short for a cartridge header (511 bytes)"), kNotOffered, kNotOffered,
          Refused("511.smd: no GEMS pitch table found; out.bin not written."), kDone,
          Refused(kBeyondEnd), kDone, kDone}},
        // A header without its blocks converts into an empty image and says why.
        {"Smd512Bytes",
         "512.smd",
         Sized(512, SmdOf),
         {kQuiet,
          kNotOffered,
          {true, kBeyondEnd, true},
          Refused("512.smd: no GEMS pitch table found; out.bin not written."),
          kDone,
          kQuiet,
          kDone,
          kDone}},
        {"Smd513Bytes",
         "513.smd",
         Sized(513, SmdOf),
         {kQuiet,
          kNotOffered,
          {true, kBeyondEnd, true},
          Refused("513.smd: no GEMS pitch table found; out.bin not written."),
          kDone,
          kQuiet,
          kDone,
          kDone}},
        // Declares four blocks and holds two: the two are kept.
        {"SmdShortOfItsBlocks",
         "short.smd",
         [](const std::string& path) { WriteFile(path, MakeSmdImage(2, 4)); },
         {kQuiet,
          kNotOffered,
          {true, kBeyondEnd, true},
          Refused("short.smd: no GEMS pitch table found; out.bin not written."),
          kDone,
          kQuiet,
          kDone,
          kDone}},
        {"FolderNamedLikeAnImage",
         "x.bin",
         [](const std::string& path) { ::mkdir(path.c_str(), 0755); },
         {Shown("Select file."), kNotOffered, Refused(kDenied), Refused(kDenied), Refused(kDenied),
          Refused(kDenied), Refused(kDenied), kNotOffered}},
        // Written through, a dangling link would create a file wherever it points: the output
        // takes the link's own place instead.
        {"DanglingSymlink",
         "dangling.bin",
         [](const std::string& path) { std::filesystem::create_symlink("nowhere.bin", path); },
         {Shown("File not found"), kNotOffered, kDone, Refused(kNotFound), kDone,
          Refused(kNotFound), kDone, kNotOffered}},
        {"Fifo",
         "pipe.bin",
         [](const std::string& path) { ::mkfifo(path.c_str(), 0644); },
         {Shown("File access denied"), kNotOffered, Refused(kDenied), Refused(kDenied),
          Refused(kDenied), Refused(kDenied), Refused(kDenied), kDone}},
        {"DeviceNode",
         "zero.bin",
         MakeZeroDevice,
         {Shown("File access denied"), kNotOffered, Refused(kDenied), Refused(kDenied),
          Refused(kDenied), Refused(kDenied), Refused(kDenied), kDone}},
        // Refused before anything is allocated; replacing it is what the user asked for.
        {"Sparse3GiB",
         "huge.bin",
         [](const std::string& path) {
             WriteFile(path, Bytes());
             ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(kSparseSize)), 0);
         },
         {Shown("File too large"), kNotOffered, kDone, Refused(kTooLarge), kDone,
          Refused(kTooLarge), kDone, kDone}},
        {"NameNotUtf8",
         "r\xF6m\xA0\x81.bin",
         [](const std::string& path) { WriteFile(path, GemsGame(MakeRomImage(2048))); },
         {kQuiet, kDone, kDone, kDone, kDone, kQuiet, kDone, kDone}},
        // Writing to a name that vanished simply creates it; deleting it finds nothing to do.
        {"VanishedAfterTheListing",
         "vanish.bin",
         [](const std::string& path) { WriteFile(path, MakeRomImage(2048)); },
         {Shown("File not found"), Refused(kNotFound), kDone, Refused(kNotFound), kDone,
          Refused(kNotFound), kDone, kQuiet},
         true},
        // Read-only for root too: written by nothing, deleted by nothing, read by everything.
        {"ReadOnly",
         "ro.bin",
         [](const std::string& path) {
             WriteFile(path, GemsGame(MakeRomImage(2048)));
             MakeReadOnly(path);
         },
         {kQuiet, Refused(kDenied), Refused(kDenied), kDone, Refused(kDenied), kQuiet,
          Refused(kDenied), Refused("ro.bin is read-only: it was not deleted.")}},
    };
    return rows;
}

std::vector<std::string> Texts(const std::vector<QString>& messages) {
    std::vector<std::string> texts;
    for (const QString& message : messages) texts.push_back(message.toStdString());
    return texts;
}

bool IsSmdName(const std::string& name) {
    return name.size() > 4 && name.compare(name.size() - 4, 4, ".smd") == 0;
}

std::string Stem(const std::string& name) {
    return name.substr(0, name.rfind('.'));
}

class BadFileMatrixTest : public FormTest, public ::testing::WithParamInterface<Row> {
  protected:
    BadFileMatrixTest() : m_dataHome("XDG_DATA_HOME", home.path()) {
        volumes = [] { return std::vector<VolumeInfo>{{"/", "", "Fixed"}}; };
    }

    // The name the operation was asked to write or delete.
    static std::string TargetOf(Operation op, const Row& row) {
        switch (op) {
            case kConvert:
                return IsSmdName(row.name) ? Stem(row.name) + ".bin" : row.name;
            case kGemsIn:
                return "out.bin";
            default:
                return row.name;
        }
    }

    // Brings the form to the point where one click acts, then clicks; false when the button for
    // it is disabled. The row's file vanishes right before the click where the row says so.
    bool Perform(Operation op, const Row& row, const std::string& folder) {
        const std::string path = folder + "/" + row.name;
        auto vanish = [&] {
            if (row.vanishes) ::unlink(path.c_str());
        };
        auto act = [&](const char* button) {
            vanish();
            errors.clear();
            if (!Enabled(button)) return false;
            Click(button);
            return true;
        };
        StartForm(folder);
        switch (op) {
            case kSelect:
                vanish();
                errors.clear();
                PressItemNamed(row.name);
                return true;
            case kRepair:
                PressItemNamed(row.name);
                return act(kChecksumButton);
            case kConvert:
                PressItemNamed(IsSmdName(row.name) ? row.name : Stem(row.name) + ".smd");
                return act(kSmdToBinButton);
            case kGemsIn:
            case kGemsOut:
                PressItemNamed("good.bin");
                Click(kGemsFixButton);
                if (op == kGemsIn) {
                    openAnswers.push_back({true, {path}});
                    Click(kGemsInputButton);
                }
                saveAnswers.push_back({true, {op == kGemsIn ? folder + "/out.bin" : path}});
                Click(kGemsOutputButton);
                return act(kGemsRunButton);
            case kMultiAdd:
                Click(kMultiButton);
                openAnswers.push_back({true, {path}});
                return act(kMultiAddButton);
            case kMultiBuild:
                Click(kMultiButton);
                openAnswers.push_back({true, {folder + "/good.bin"}});
                Click(kMultiAddButton);
                saveAnswers.push_back({true, {path}});
                return act(kMultiMakeButton);
            case kDelete:
                PressItemNamed(row.name);
                return act(kDeleteButton);
        }
        return false;
    }

    std::vector<std::string> GamesListed() const {
        std::vector<std::string> paths;
        const auto* list = Control<SelectionListBox>(kMultiGameList);
        for (int i = 0; i < list->count(); ++i)
            paths.push_back(list->item(i)->data(Qt::UserRole).toByteArray().toStdString());
        return paths;
    }

    TempDir home;

  private:
    ScopedEnvironment m_dataHome;
};

TEST_P(BadFileMatrixTest, EachOperationTellsWhatWentWrongAndChangesOnlyItsTarget) {
    const Row& row = GetParam();
    for (int column = 0; column < kOperationCount; ++column) {
        const auto op = static_cast<Operation>(column);
        const Cell& cell = row.cells[static_cast<std::size_t>(column)];
        SCOPED_TRACE(kOperationNames[column]);
        const std::string folder = dir / ("op" + std::to_string(column));
        ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
        WriteFile(folder + "/good.bin", GemsGame(MakeRomImage(4096)));
        row.make(folder + "/" + row.name);
        if (op == kConvert && !IsSmdName(row.name))
            WriteFile(folder + "/" + Stem(row.name) + ".smd", MakeSmdImage(1, 1));
        Snapshot before = TakeSnapshot(folder);
        ASSERT_TRUE(before.count(row.name));
        if (row.vanishes) before.erase(row.name);
        openAnswers.clear();
        saveAnswers.clear();

        bool offered = false;
        {
            const HangGuard guard(folder);
            offered = Perform(op, row, folder);
            EXPECT_FALSE(guard.TimedOut()) << "the operation blocked";
        }
        EXPECT_EQ(offered, cell.offered);
        if (op == kSelect) {
            EXPECT_EQ(Texts(errors), std::vector<std::string>{});
            if (cell.error[0]) {
                EXPECT_EQ(LabelText(kInfoText).replace('\n', ' ').toStdString(), cell.error);
            }
        } else {
            EXPECT_EQ(Texts(errors), cell.error[0] ? std::vector<std::string>{cell.error}
                                                   : std::vector<std::string>{});
        }

        Snapshot after = TakeSnapshot(folder);
        const std::string target = TargetOf(op, row);
        if (cell.changesTarget) {
            if (op == kDelete) {
                EXPECT_FALSE(after.count(target)) << "still there: " << target;
                // Deleted means in the trash, as it was.
                EXPECT_EQ(StateOf(home / ("Trash/files/" + target)), before.at(target));
            } else {
                ASSERT_TRUE(after.count(target)) << "not written: " << target;
                EXPECT_EQ(after.at(target).kind, "file");
                EXPECT_NE(before.count(target) ? std::optional(before.at(target)) : std::nullopt,
                          after.at(target))
                    << "unchanged: " << target;
            }
            before.erase(target);
            after.erase(target);
        }
        EXPECT_EQ(after, before);
        if (op == kMultiAdd) {
            const std::vector<std::string> listed = {folder + "/" + row.name};
            EXPECT_EQ(GamesListed(), errors.empty() ? listed : std::vector<std::string>{});
        }

        // The window goes on working once the panel the operation opened is closed.
        errors.clear();
        for (const auto& [panel, close] :
             {std::pair{kGemsPanel, kGemsCloseButton}, std::pair{kMultiPanel, kMultiCloseButton}})
            if (Control(panel)->isVisible()) Click(close);
        PressItemNamed("good.bin");
        EXPECT_TRUE(LabelText(kInfoText).startsWith("platform: SEGA MEGA DRIVE"));
        EXPECT_TRUE(errors.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, BadFileMatrixTest, ::testing::ValuesIn(Rows()),
                         [](const ::testing::TestParamInfo<Row>& info) {
                             return std::string(info.param.label);
                         });

}  // namespace
}  // namespace tarvelo::test
