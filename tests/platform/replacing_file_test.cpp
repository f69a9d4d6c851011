#include "platform/replacing_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "disk_faults.h"
#include "platform/byte_file.h"
#include "platform/errors.h"
#include "test_support.h"

using namespace tarvelo;
using namespace tarvelo::test;

namespace {

// Every name in the folder: a temporary file left behind shows up here.
std::set<std::string> NamesIn(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

struct stat LinkStat(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st;
}

const Bytes kOld{'o', 'l', 'd', ' ', 'c', 'o', 'n', 't', 'e', 'n', 't'};
const Bytes kNew{'n', 'e', 'w'};

void Replace(const std::string& target, const Bytes& bytes = kNew) {
    ReplacingFile out(target);
    out.file().Write(bytes.data(), bytes.size());
    out.Commit();
}

class UmaskGuard final {
  public:
    explicit UmaskGuard(mode_t mask) : m_before(::umask(mask)) {}
    ~UmaskGuard() { ::umask(m_before); }
    UmaskGuard(const UmaskGuard&) = delete;
    UmaskGuard& operator=(const UmaskGuard&) = delete;

  private:
    mode_t m_before;
};

// Each test runs twice: with the unnamed temporary files of the file system, and with the short
// temporary names used where a file system has none.
class ReplacingFileTest : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override {
        RefuseUnnamedFiles(GetParam());
        WriteFile(m_target, kOld);
    }
    ScopedFaultReset m_reset;
    TempDir m_dir;
    std::string m_target = m_dir / "game.bin";
    UmaskGuard m_umask{022};
};

INSTANTIATE_TEST_SUITE_P(Temporaries, ReplacingFileTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Named" : "Unnamed"; });

}  // namespace

TEST_P(ReplacingFileTest, CommitPutsTheNewVersionInPlace) {
    ::chmod(m_target.c_str(), 0640);
    {
        ReplacingFile out(m_target);
        out.file().Write("new", 3);
        EXPECT_EQ(ReadFile(m_target), kOld);  // untouched until the commit
        out.Commit();
    }
    EXPECT_EQ(ReadFile(m_target), kNew);
    EXPECT_EQ(NamesIn(m_dir.path()), std::set<std::string>{"game.bin"});
    EXPECT_EQ(LinkStat(m_target).st_mode & 07777, 0640u);  // the user's file keeps its permissions
}

TEST_P(ReplacingFileTest, ANewFileGetsTheUsualModeAndNothingIsLeftBehind) {
    Replace(m_dir / "fresh.bin", Bytes{'a', 'b', 'c'});
    EXPECT_EQ(ReadFile(m_dir / "fresh.bin"), (Bytes{'a', 'b', 'c'}));
    EXPECT_EQ(LinkStat(m_dir / "fresh.bin").st_mode & 07777, 0644u);
    EXPECT_EQ(NamesIn(m_dir.path()), (std::set<std::string>{"fresh.bin", "game.bin"}));
}

TEST_P(ReplacingFileTest, WithoutCommitTheTargetStaysAndNothingIsLeftBehind) {
    {
        ReplacingFile out(m_target);
        out.file().Write("half", 4);
    }
    EXPECT_EQ(ReadFile(m_target), kOld);
    {
        ReplacingFile out(m_dir / "never.bin");
        out.file().Write("x", 1);
    }
    EXPECT_EQ(NamesIn(m_dir.path()), std::set<std::string>{"game.bin"});
}

// A writer killed while its temporary file has a name leaves it behind; the next write into the
// folder removes it, but never one that a live writer holds, another user's, or a name that is
// not of the writer's making.
TEST_P(ReplacingFileTest, TheNextWriteIntoAFolderRemovesWhatAKilledWriterLeft) {
    const std::string folder = m_dir / "roms";
    std::filesystem::create_directory(folder);
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        ReplacingFile out(folder + "/killed.bin");
        out.file().Write(kOld.data(), kOld.size());
        ::kill(::getpid(), SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(writer, &status, 0), writer);
    ASSERT_TRUE(WIFSIGNALED(status));
    std::set<std::string> left = NamesIn(folder);
    // Only where the file system has no unnamed files does the write have a name to leave.
    ASSERT_EQ(left.size(), GetParam() ? 1u : 0u);
    if (GetParam()) {
        EXPECT_TRUE(left.begin()->starts_with(".tarvelo-"));
    }

    std::set<std::string> kept = {".tarvelo-held01", ".tarvelo-toolong", ".tarvelo-ABCDEF",
                                  "game.bin"};
    for (const char* name : {".tarvelo-dead01", ".tarvelo-held01", ".tarvelo-toolong",
                             ".tarvelo-ABCDEF", ".tarvelo-other1"})
        WriteFile(folder + "/" + name, kOld);
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown((folder + "/.tarvelo-other1").c_str(), 65534, 65534), 0);
        kept.insert(".tarvelo-other1");
    }
    const int held = ::open((folder + "/.tarvelo-held01").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    Replace(folder + "/game.bin");

    EXPECT_EQ(NamesIn(folder), kept);
    ::close(held);
}

// A partial result is kept only where it replaces nothing, not even a link.
TEST_P(ReplacingFileTest, CommitIfAbsentNeverReplacesAnEntry) {
    std::filesystem::create_symlink("nowhere", m_dir / "dangling.bin");
    for (const char* name : {"game.bin", "dangling.bin"}) {
        SCOPED_TRACE(name);
        ReplacingFile out(m_dir / name);
        out.file().Write("part", 4);
        EXPECT_FALSE(out.CommitIfAbsent());
    }
    EXPECT_EQ(ReadFile(m_target), kOld);
    EXPECT_EQ(std::filesystem::read_symlink(m_dir / "dangling.bin"), "nowhere");
    {
        ReplacingFile out(m_dir / "fresh.bin");
        out.file().Write("part", 4);
        EXPECT_TRUE(out.CommitIfAbsent());
    }
    EXPECT_EQ(ReadFile(m_dir / "fresh.bin"), (Bytes{'p', 'a', 'r', 't'}));
    EXPECT_EQ(NamesIn(m_dir.path()),
              (std::set<std::string>{"dangling.bin", "fresh.bin", "game.bin"}));
}

// What stands at the target before the write, and what the replaced file must look like after.
TEST_P(ReplacingFileTest, TheReplacementKeepsTheModeAndOwnerButNoPrivilegeAndNeverFollowsALink) {
    const bool root = ::geteuid() == 0;
    struct Case {
        const char* what;
        std::function<void(const std::string& target)> prepare;
        unsigned mode;    // of the new file
        uid_t owner = 0;  // expected owner and group when root (else the process's)
        gid_t group = 0;
        bool needsRoot = false;
    };
    const std::string elsewhere = m_dir / "elsewhere.bin";
    const Case cases[] = {
        {"setuid program", [](const std::string& t) { ::chmod(t.c_str(), 04755); }, 0755},
        {"setgid, group-writable", [](const std::string& t) { ::chmod(t.c_str(), 02775); }, 0775},
        {"sticky", [](const std::string& t) { ::chmod(t.c_str(), 01600); }, 0600},
        {"another user's file",
         [](const std::string& t) {
             ::chmod(t.c_str(), 0664);
             ASSERT_EQ(::chown(t.c_str(), 1234, 5678), 0);
         },
         0664, 1234, 5678, true},
        {"link to another file",
         [&](const std::string& t) {
             ::unlink(t.c_str());
             ASSERT_EQ(::symlink(elsewhere.c_str(), t.c_str()), 0);
         },
         0644},
        {"link to a read-only file",
         [&](const std::string& t) {
             ::chmod(elsewhere.c_str(), 0444);
             ::unlink(t.c_str());
             ASSERT_EQ(::symlink(elsewhere.c_str(), t.c_str()), 0);
         },
         0644},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsRoot && !root) continue;  // giving a file away needs root
        WriteFile(elsewhere, kOld);
        ::chmod(elsewhere.c_str(), 0644);
        ::unlink(m_target.c_str());
        WriteFile(m_target, kOld);
        c.prepare(m_target);

        Replace(m_target);

        const struct stat st = LinkStat(m_target);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 07777, c.mode);
        EXPECT_EQ(st.st_uid, c.needsRoot ? c.owner : ::geteuid());
        EXPECT_EQ(st.st_gid, c.needsRoot ? c.group : ::getegid());
        EXPECT_EQ(ReadFile(m_target), kNew);
        EXPECT_EQ(ReadFile(elsewhere), kOld);
        EXPECT_EQ(NamesIn(m_dir.path()), (std::set<std::string>{"elsewhere.bin", "game.bin"}));
    }
}

TEST_P(ReplacingFileTest, AHardLinkedFileIsReplacedByNameAndItsOtherNameKeepsTheOldBytes) {
    ASSERT_EQ(::link(m_target.c_str(), (m_dir / "other.bin").c_str()), 0);
    Replace(m_target);
    EXPECT_EQ(ReadFile(m_target), kNew);
    EXPECT_EQ(ReadFile(m_dir / "other.bin"), kOld);
}

TEST_P(ReplacingFileTest, RefusesWhatIsNoFileBeforeCreatingAnything) {
    std::filesystem::create_directory(m_dir / "sub.bin");
    ASSERT_EQ(::mkfifo((m_dir / "fifo.bin").c_str(), 0644), 0);
    WriteFile(m_dir / "ro.bin", kOld);
    MakeReadOnly(m_dir / "ro.bin");
    const std::pair<int, std::string> denied{io_code::kAccessDenied, "File access denied"};
    struct Case {
        std::string target;
        std::pair<int, std::string> failure;
    };
    const Case cases[] = {
        {m_dir / "ro.bin", denied},
        {m_dir / "sub.bin", denied},
        {m_dir / "sub.bin/", denied},
        {m_dir / "fifo.bin", denied},
        {m_dir / "missing/x.bin", {ENOENT, "File not found"}},
        {m_dir / "game.bin/x.bin", {ENOTDIR, "Invalid filename"}},
        {m_dir / std::string(256, 'n'), {ENAMETOOLONG, "Invalid filename"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        EXPECT_EQ(IoFailureOf([&] { ReplacingFile out(c.target); }), c.failure);
    }
    EXPECT_EQ(ReadFile(m_dir / "ro.bin"), kOld);
    EXPECT_EQ(NamesIn(m_dir.path()),
              (std::set<std::string>{"fifo.bin", "game.bin", "ro.bin", "sub.bin"}));
}

// A temporary name derived from the target's would not fit beside a name of 250 bytes.
TEST_P(ReplacingFileTest, NamesUpToTheFileSystemsLimitAreWritten) {
    for (std::size_t length : {250u, 255u}) {
        SCOPED_TRACE(length);
        const std::string name = std::string(length - 4, 'x') + ".bin";
        WriteFile(m_dir / name, kOld);
        Replace(m_dir / name);
        EXPECT_EQ(ReadFile(m_dir / name), kNew);
        ::unlink((m_dir / name).c_str());
    }
    EXPECT_EQ(NamesIn(m_dir.path()), std::set<std::string>{"game.bin"});
}

TEST_P(ReplacingFileTest, RelativeTargetIsWrittenInTheCurrentFolder) {
    const std::string before = std::filesystem::current_path().string();
    ASSERT_EQ(::chdir(m_dir.path().c_str()), 0);
    Replace("game.bin", Bytes{'r', 'e', 'l'});
    ASSERT_EQ(::chdir(before.c_str()), 0);
    EXPECT_EQ(ReadFile(m_target), (Bytes{'r', 'e', 'l'}));
    EXPECT_EQ(NamesIn(m_dir.path()), std::set<std::string>{"game.bin"});
}

// With a umask that leaves new files without write bits the temporary file is still written
// through the descriptor that created it, and nothing is left behind.
TEST_P(ReplacingFileTest, WorksUnderAUmaskThatMakesNewFilesReadOnly) {
    UmaskGuard readOnly(0222);
    Replace(m_dir / "fresh.bin", Bytes{'a', 'b', 'c'});
    Replace(m_target);
    EXPECT_EQ(ReadFile(m_dir / "fresh.bin"), (Bytes{'a', 'b', 'c'}));
    EXPECT_EQ(ReadFile(m_target), kNew);
    EXPECT_EQ(NamesIn(m_dir.path()), (std::set<std::string>{"fresh.bin", "game.bin"}));
}

TEST_P(ReplacingFileTest, DiskFullWhileWritingLeavesTheTargetUntouched) {
    FullDisk disk(m_dir / "disk", 1 << 20);
    const std::string target = disk / "game.bin";
    WriteFile(target, kOld);
    const Bytes data(8192, 0x42);
    try {
        ReplacingFile out(target);
        disk.RunOutAfter(4096);
        out.file().Write(data.data(), data.size());
        out.Commit();
        ADD_FAILURE() << "no error";
    } catch (const IoError& e) {
        EXPECT_EQ(e.code(), ENOSPC);
        EXPECT_STREQ(e.what(), "Disk full");
    }
    disk.Refill();
    EXPECT_EQ(ReadFile(target), kOld);
    EXPECT_EQ(NamesIn(disk.folder()), std::set<std::string>{"game.bin"});
}

TEST_P(ReplacingFileTest, RenameWithoutReplacingMovesALinkItselfAndRefusesAnExistingName) {
    std::filesystem::create_symlink("game.bin", m_dir / "link.bin");
    RenameWithoutReplacing(m_dir / "link.bin", m_dir / "moved.bin");
    EXPECT_EQ(std::filesystem::read_symlink(m_dir / "moved.bin"), "game.bin");

    WriteFile(m_dir / "other.bin", kNew);
    EXPECT_EQ(IoFailureOf([&] { RenameWithoutReplacing(m_dir / "other.bin", m_target); }).first,
              EEXIST);
    EXPECT_EQ(ReadFile(m_target), kOld);
    EXPECT_EQ(ReadFile(m_dir / "other.bin"), kNew);
    EXPECT_EQ(IoFailureOf([&] { RenameWithoutReplacing(m_dir / "none.bin", m_dir / "x.bin"); }),
              (std::pair<int, std::string>{ENOENT, "File not found"}));
}
