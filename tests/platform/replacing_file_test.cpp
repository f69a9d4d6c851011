#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "disk_faults.h"
#include "platform/byte_file.h"
#include "platform/errors.h"
#include "platform/replacing_file.h"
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

const Bytes kOld{'o', 'l', 'd', ' ', 'c', 'o', 'n', 't', 'e', 'n', 't'};

class ReplacingFileTest : public ::testing::Test {
  protected:
    void SetUp() override { WriteFile(m_target, kOld); }
    TempDir m_dir;
    std::string m_target = m_dir / "game.bin";
};

}  // namespace

TEST_F(ReplacingFileTest, CommitPutsTheNewVersionInPlace) {
    ::chmod(m_target.c_str(), 0640);
    {
        ReplacingFile out(m_target);
        out.file().Write("new", 3);
        EXPECT_EQ(ReadFile(m_target), kOld);  // untouched until the commit
        out.Commit();
    }
    EXPECT_EQ(ReadFile(m_target), (Bytes{'n', 'e', 'w'}));
    EXPECT_EQ(NamesIn(m_dir.path()), std::set<std::string>{"game.bin"});
    struct stat st {};
    ASSERT_EQ(::stat(m_target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);  // the user's file keeps its permissions
}

TEST_F(ReplacingFileTest, CommitCreatesAMissingTarget) {
    const std::string fresh = m_dir / "fresh.bin";
    {
        ReplacingFile out(fresh);
        out.file().Write("abc", 3);
        out.Commit();
    }
    EXPECT_EQ(ReadFile(fresh), (Bytes{'a', 'b', 'c'}));
    EXPECT_EQ(NamesIn(m_dir.path()), (std::set<std::string>{"fresh.bin", "game.bin"}));
}

TEST_F(ReplacingFileTest, WithoutCommitTheTargetStaysAndNothingIsLeftBehind) {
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

TEST_F(ReplacingFileTest, DiskFullWhileWritingLeavesTheTargetUntouched) {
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
        EXPECT_EQ(e.code(), 101);
        EXPECT_STREQ(e.what(), "Disk full");
    }
    disk.Refill();
    EXPECT_EQ(ReadFile(target), kOld);
    EXPECT_EQ(NamesIn(disk.folder()), std::set<std::string>{"game.bin"});
}

TEST_F(ReplacingFileTest, RefusesAReadOnlyTargetOrAFolderBeforeCreatingAnything) {
    MakeReadOnly(m_target);
    std::filesystem::create_directory(m_dir / "sub.bin");
    for (const std::string& target : {m_target, m_dir / "sub.bin"}) {
        SCOPED_TRACE(target);
        try {
            ReplacingFile out(target);
            ADD_FAILURE() << "no error";
        } catch (const IoError& e) {
            EXPECT_EQ(e.code(), 5);
            EXPECT_STREQ(e.what(), "File access denied");
        }
    }
    EXPECT_EQ(ReadFile(m_target), kOld);
    EXPECT_EQ(NamesIn(m_dir.path()), (std::set<std::string>{"game.bin", "sub.bin"}));
}

TEST_F(ReplacingFileTest, WritesThroughASymlinkReachTheFileItNames) {
    std::filesystem::create_directory(m_dir / "real");
    const std::string real = m_dir / "real/game.bin";
    WriteFile(real, kOld);
    const std::string link = m_dir / "link.bin";
    std::filesystem::create_symlink(real, link);
    {
        ReplacingFile out(link);
        out.file().Write("new", 3);
        out.Commit();
    }
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(std::filesystem::read_symlink(link), real);
    EXPECT_EQ(ReadFile(real), (Bytes{'n', 'e', 'w'}));
    EXPECT_EQ(NamesIn(m_dir / "real"), std::set<std::string>{"game.bin"});
    EXPECT_EQ(NamesIn(m_dir.path()), (std::set<std::string>{"game.bin", "link.bin", "real"}));
}

TEST_F(ReplacingFileTest, ASymlinkToAReadOnlyFileIsRefused) {
    MakeReadOnly(m_target);
    std::filesystem::create_symlink(m_target, m_dir / "link.bin");
    try {
        ReplacingFile out(m_dir / "link.bin");
        FAIL() << "no error";
    } catch (const IoError& e) {
        EXPECT_EQ(e.code(), 5);
    }
    EXPECT_EQ(ReadFile(m_target), kOld);
    EXPECT_TRUE(std::filesystem::is_symlink(m_dir / "link.bin"));
}

TEST_F(ReplacingFileTest, RelativeTargetIsWrittenInTheCurrentFolder) {
    const std::string before = std::filesystem::current_path().string();
    ASSERT_EQ(::chdir(m_dir.path().c_str()), 0);
    {
        ReplacingFile out("game.bin");
        out.file().Write("rel", 3);
        out.Commit();
    }
    ASSERT_EQ(::chdir(before.c_str()), 0);
    EXPECT_EQ(ReadFile(m_target), (Bytes{'r', 'e', 'l'}));
    EXPECT_EQ(NamesIn(m_dir.path()), std::set<std::string>{"game.bin"});
}

// With a umask that leaves new files without write bits the temporary file is still written
// through the descriptor that created it, and nothing is left behind.
TEST_F(ReplacingFileTest, WorksUnderAUmaskThatMakesNewFilesReadOnly) {
    struct UmaskGuard {
        mode_t before = ::umask(0222);
        ~UmaskGuard() { ::umask(before); }
    } guard;
    {
        ReplacingFile out(m_dir / "fresh.bin");
        out.file().Write("abc", 3);
        out.Commit();
    }
    {
        ReplacingFile out(m_target);
        out.file().Write("new", 3);
        out.Commit();
    }
    EXPECT_EQ(ReadFile(m_dir / "fresh.bin"), (Bytes{'a', 'b', 'c'}));
    EXPECT_EQ(ReadFile(m_target), (Bytes{'n', 'e', 'w'}));
    EXPECT_EQ(NamesIn(m_dir.path()), (std::set<std::string>{"fresh.bin", "game.bin"}));
}
