// tarvelo-cli killed at any moment of a large write: every output is the old file or the
// complete new one, and the folder holds nothing else (no partial image, no temporary file but
// the one complete new file a kill just before its rename leaves, which the next write removes).

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "rom/multi_writer.h"
#include "rom/smd_convert.h"
#include "test_support.h"

using namespace tarvelo;
using namespace tarvelo::test;

namespace {

// Starts the program in `folder`, kills it after `delay` unless it ended before, and says
// whether the kill came first.
bool RunAndKill(const std::string& folder, const std::vector<std::string>& args,
                std::chrono::microseconds delay) {
    const pid_t pid = SpawnCli(folder, args, {"/dev/null", "/dev/null"});
    if (pid < 0) return false;
    const struct timespec pause = {static_cast<time_t>(delay.count() / 1000000),
                                   static_cast<long>(delay.count() % 1000000) * 1000};
    ::nanosleep(&pause, nullptr);
    ::kill(pid, SIGKILL);
    const int status = WaitForChild(pid);
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// What a kill left at one output.
enum class Outcome { kOld, kComplete, kOther };

Outcome OutcomeOf(const std::string& path, const Bytes& old, const Bytes& complete) {
    const Bytes now = ReadFile(path);
    if (now == old) return Outcome::kOld;
    if (now == complete) return Outcome::kComplete;
    return Outcome::kOther;
}

// What the folder holds besides `names`: a kill between naming the complete new file and its
// rename may leave that file under one hidden temporary name, and nothing else may stay; the
// next write into the folder removes it.
void ExpectOnlyACompleteLeftover(const std::string& folder, const std::set<std::string>& names,
                                 const std::vector<Bytes>& completes,
                                 const std::vector<std::string>& rerun) {
    std::set<std::string> leftovers;
    for (const std::string& entry : FolderEntries(folder))
        if (!names.contains(entry)) leftovers.insert(entry);
    if (leftovers.empty()) return;
    ASSERT_EQ(leftovers.size(), 1u) << "more than one file left behind";
    const std::string& leftover = *leftovers.begin();
    EXPECT_TRUE(leftover.starts_with(".tarvelo-") && leftover.size() == 15) << leftover;
    const Bytes bytes = ReadFile(folder + "/" + leftover);
    EXPECT_NE(std::find(completes.begin(), completes.end(), bytes), completes.end())
        << leftover << " is not a complete output";
    RunCliProgram(folder, rerun);
    EXPECT_EQ(FolderEntries(folder), names) << "the next write did not remove " << leftover;
}

constexpr int kImages = 4;
// Beyond any run's length even on a loaded machine under the sanitizers.
constexpr std::chrono::microseconds kLongestDelay{60'000'000};
const Bytes kOld(1000, 0xEE);

class KillTest : public testing::Test {
  protected:
    // Images of 4 MiB each and their conversions, and the multi-game image of all of them.
    static void SetUpTestSuite() {
        s_reference = new TempDir;
        for (int i = 0; i < kImages; ++i) {
            Bytes smd = MakeSmdImage(256, 0);
            smd[600] = static_cast<std::uint8_t>(i);  // every image differs
            const std::string name = std::string("g").append(std::to_string(i)).append(".smd");
            WriteFile(*s_reference / name, smd);
            s_conversions.push_back(ReadFile(ConvertSmdToBin(*s_reference / name, 256)));
            s_games.push_back(*s_reference / name);
        }
        WriteMultiImage(s_games, 256 * 16384 + 512, {.fixCrc = false, .swapBytes = true},
                        *s_reference / "multi.bin");
        s_multi = ReadFile(*s_reference / "multi.bin");
    }
    // Each repetition (--gtest_repeat) sets the suite up anew.
    static void TearDownTestSuite() {
        s_conversions.clear();
        s_games.clear();
        s_multi.clear();
        delete s_reference;
        s_reference = nullptr;
    }

    static inline TempDir* s_reference = nullptr;
    static inline std::vector<Bytes> s_conversions;
    static inline std::vector<std::string> s_games;
    static inline Bytes s_multi;
};

}  // namespace

TEST_F(KillTest, AKilledRunLeavesTheOldFileOrTheNewOneAndNothingElse) {
    using namespace std::chrono;
    int killed = 0, old = 0, complete = 0;
    // From before the first write to after the last, in widening steps: the last run is the
    // first one that ended before its kill, however slow the machine.
    bool landed = true;
    for (microseconds delay{0}; landed && delay < kLongestDelay;
         delay = delay * 3 / 2 + microseconds{200}) {
        SCOPED_TRACE(testing::Message() << "kill after " << delay.count() << " us");
        const TempDir dir;
        std::vector<std::string> args = {"smd2bin"};
        std::set<std::string> names;
        for (int i = 0; i < kImages; ++i) {
            const std::string name = "g" + std::to_string(i);
            std::filesystem::copy_file(s_games[i], dir / (name + ".smd"));
            WriteFile(dir / (name + ".bin"), kOld);
            args.push_back(name + ".smd");
            names.insert({name + ".smd", name + ".bin"});
        }
        landed = RunAndKill(dir.path(), args, delay);
        killed += landed;

        for (int i = 0; i < kImages; ++i) {
            const Outcome outcome =
                OutcomeOf(dir / ("g" + std::to_string(i) + ".bin"), kOld, s_conversions[i]);
            EXPECT_NE(outcome, Outcome::kOther) << "g" << i << ".bin";
            old += outcome == Outcome::kOld;
            complete += outcome == Outcome::kComplete;
        }
        ExpectOnlyACompleteLeftover(dir.path(), names, s_conversions, args);
    }
    // One multi-game image of 16 MiB, swapped on the way.
    landed = true;
    for (microseconds delay{0}; landed && delay < kLongestDelay;
         delay = delay * 2 + microseconds{500}) {
        SCOPED_TRACE(testing::Message() << "multi killed after " << delay.count() << " us");
        const TempDir dir;
        std::vector<std::string> args = {"multi", "-o", "multi.bin"};
        std::set<std::string> names = {"multi.bin"};
        for (int i = 0; i < kImages; ++i) {
            const std::string name = std::string("g").append(std::to_string(i)).append(".smd");
            std::filesystem::copy_file(s_games[i], dir / name);
            args.push_back(name);
            names.insert(name);
        }
        WriteFile(dir / "multi.bin", kOld);
        landed = RunAndKill(dir.path(), args, delay);
        killed += landed;
        const Outcome outcome = OutcomeOf(dir / "multi.bin", kOld, s_multi);
        EXPECT_NE(outcome, Outcome::kOther);
        old += outcome == Outcome::kOld;
        complete += outcome == Outcome::kComplete;
        ExpectOnlyACompleteLeftover(dir.path(), names, {s_multi}, args);
    }
    // The moments must have fallen before, within and after the writes to mean anything.
    EXPECT_GT(killed, 0);
    EXPECT_GT(old, 0);
    EXPECT_GT(complete, 0);
    RecordProperty("killed", killed);
    RecordProperty("old outputs", old);
    RecordProperty("complete outputs", complete);
    std::printf("kills that landed: %d; outputs found old: %d, complete: %d\n", killed, old,
                complete);
}
