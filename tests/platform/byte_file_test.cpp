#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <utility>

#include "disk_faults.h"
#include "platform/byte_file.h"
#include "platform/errors.h"
#include "test_support.h"

using namespace tarvelo;
using namespace tarvelo::test;
using namespace std::chrono_literals;

namespace {

const std::pair<int, std::string> kNotFound{ENOENT, "File not found"};
const std::pair<int, std::string> kNotAFolder{ENOTDIR, "Invalid filename"};
const std::pair<int, std::string> kDenied{io_code::kAccessDenied, "File access denied"};
const std::pair<int, std::string> kBeyondEnd{io_code::kReadBeyondEnd, "Read beyond end of file"};
const std::pair<int, std::string> kDiskFull{ENOSPC, "Disk full"};

// Runs the open on a FIFO in a task, so that an open that blocks fails the test instead of
// hanging it; a stuck open is released by opening the FIFO's other end.
std::pair<int, std::string> FailureOnFifo(const std::string& fifo,
                                          const std::function<void()>& open) {
    auto task = std::async(std::launch::async, [&] { return IoFailureOf(open); });
    if (task.wait_for(5s) != std::future_status::ready) {
        int fd = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
        task.wait();
        if (fd >= 0) ::close(fd);
        ADD_FAILURE() << "opening a FIFO blocked";
    }
    return task.get();
}

class ByteFileTest : public ::testing::Test {
  protected:
    TempDir m_dir;
};

}  // namespace

TEST_F(ByteFileTest, ReadsAndWritesAtExplicitPositions) {
    WriteFile(m_dir / "a.bin", Bytes{0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    {
        ByteFile file = ByteFile::OpenReadWrite(m_dir / "a.bin");
        EXPECT_TRUE(file.IsOpen());
        EXPECT_EQ(file.Size(), 10);
        file.Seek(6);
        EXPECT_EQ(file.ReadExact(3), (Bytes{6, 7, 8}));
        EXPECT_EQ(file.ReadByte(), 9);
        file.Seek(2);
        const std::uint8_t patch[] = {0xAB, 0xCD};
        file.Write(patch, sizeof patch);
        EXPECT_EQ(file.ReadByte(), 4);  // the position moved on past the write
        file.Seek(12);                  // beyond the end: a later write fills the gap
        file.Write(patch, 1);
        EXPECT_EQ(file.Size(), 13);
        file.Close();
        EXPECT_FALSE(file.IsOpen());
    }
    EXPECT_EQ(ReadFile(m_dir / "a.bin"), (Bytes{0, 1, 0xAB, 0xCD, 4, 5, 6, 7, 8, 9, 0, 0, 0xAB}));
}

// The repair of a header checksum writes only into the file it read: the identity tells.
TEST_F(ByteFileTest, IdentityChangesWithTheContentAndTheFileButNotWithAReopen) {
    const std::string path = m_dir / "a.bin";
    WriteFile(path, Bytes{1, 2, 3});
    const FileIdentity first = ByteFile::OpenRead(path).Identity();
    EXPECT_EQ(first.size, 3);
    EXPECT_EQ(ByteFile::OpenRead(path).Identity(), first);

    struct timespec later[2] = {{0, UTIME_OMIT}, {first.modifiedSeconds + 5, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), later, 0), 0);
    EXPECT_NE(ByteFile::OpenRead(path).Identity(), first);  // same size, touched

    WriteFile(m_dir / "b.bin", Bytes{1, 2, 3});
    std::filesystem::rename(m_dir / "b.bin", path);
    EXPECT_NE(ByteFile::OpenRead(path).Identity().inode, first.inode);
}

// A write that must not go through a link refuses one at the last component, whatever it names,
// and a link loop is named as such.
TEST_F(ByteFileTest, WritingCanRefuseALinkAndALoopSaysSo) {
    WriteFile(m_dir / "a.bin", Bytes{1, 2, 3});
    ASSERT_EQ(::symlink("a.bin", (m_dir / "link.bin").c_str()), 0);
    ASSERT_EQ(::symlink("loop.bin", (m_dir / "loop.bin").c_str()), 0);
    const std::pair<int, std::string> kLinks{40, "Too many levels of links"};
    EXPECT_EQ(IoFailureOf([&] { ByteFile::OpenReadWrite(m_dir / "link.bin", LinkRule::kRefuse); }),
              kLinks);
    EXPECT_EQ(IoFailureOf([&] { ByteFile::OpenRead(m_dir / "loop.bin"); }), kLinks);
    EXPECT_TRUE(ByteFile::OpenReadWrite(m_dir / "link.bin").IsOpen());
    EXPECT_TRUE(ByteFile::OpenReadWrite(m_dir / "a.bin", LinkRule::kRefuse).IsOpen());
    EXPECT_EQ(ReadFile(m_dir / "a.bin"), (Bytes{1, 2, 3}));
}

// A walk's file is written only on a way without links: a folder swapped for a link after the
// walk (to a folder of root's, say) leads nowhere. The folder the user named may be a link.
TEST_F(ByteFileTest, AWalksWriteRefusesALinkAnywhereBelowTheNamedFolder) {
    std::filesystem::create_directories(m_dir / "roms/real");
    std::filesystem::create_directories(m_dir / "outside");
    WriteFile(m_dir / "roms/real/a.bin", Bytes{1});
    WriteFile(m_dir / "outside/a.bin", Bytes{2});
    ASSERT_EQ(::symlink("../outside", (m_dir / "roms/swapped").c_str()), 0);
    ASSERT_EQ(::symlink("roms", (m_dir / "named").c_str()), 0);
    const std::string roms = m_dir / "roms";
    const std::pair<int, std::string> kLinks{40, "Too many levels of links"};
    EXPECT_EQ(IoFailureOf([&] { ByteFile::OpenReadWriteBeneath(roms, roms + "/swapped/a.bin"); }),
              kLinks);
    EXPECT_TRUE(ByteFile::OpenReadWriteBeneath(roms, roms + "/real/a.bin").IsOpen());
    const std::string named = m_dir / "named";
    EXPECT_TRUE(ByteFile::OpenReadWriteBeneath(named, named + "/real/a.bin").IsOpen());
    EXPECT_EQ(IoFailureOf([&] { ByteFile::OpenReadWriteBeneath(roms, roms + "/real"); }).first,
              io_code::kAccessDenied);  // a folder is no file to write
    EXPECT_EQ(ReadFile(m_dir / "outside/a.bin"), Bytes{2});
}

TEST_F(ByteFileTest, AShortReadIsReadBeyondEnd) {
    WriteFile(m_dir / "short.bin", Bytes{1, 2, 3});
    ByteFile file = ByteFile::OpenRead(m_dir / "short.bin");
    EXPECT_EQ(IoFailureOf([&] { file.ReadExact(4); }), kBeyondEnd);
    file.Seek(3);
    EXPECT_EQ(IoFailureOf([&] { file.ReadByte(); }), kBeyondEnd);
    file.Seek(100);
    std::uint8_t buffer[1];
    EXPECT_EQ(IoFailureOf([&] { file.ReadExact(buffer, 1); }), kBeyondEnd);
    file.Seek(0);
    EXPECT_EQ(file.ReadExact(0), Bytes{});
}

// The error names the file, also after the file was moved into another owner.
TEST_F(ByteFileTest, FailuresNameTheFile) {
    const std::string path = m_dir / "short.bin";
    WriteFile(path, Bytes{1, 2, 3});
    ByteFile file = ByteFile::OpenRead(path);
    ByteFile moved = std::move(file);
    try {
        moved.ReadExact(4);
        ADD_FAILURE() << "no error";
    } catch (const IoError& e) {
        EXPECT_EQ(e.path(), path);
    }
    try {
        ByteFile::OpenRead(m_dir / "none.bin");
        ADD_FAILURE() << "no error";
    } catch (const IoError& e) {
        EXPECT_EQ(e.path(), m_dir / "none.bin");
    }
}

TEST_F(ByteFileTest, ReadOnlyFileIsRefusedForWritingAndKeepsItsContent) {
    WriteFile(m_dir / "ro.bin", "keep me");
    MakeReadOnly(m_dir / "ro.bin");
    EXPECT_EQ(IoFailureOf([&] { ByteFile::OpenReadWrite(m_dir / "ro.bin"); }), kDenied);
    EXPECT_EQ(ReadFile(m_dir / "ro.bin"), (Bytes{'k', 'e', 'e', 'p', ' ', 'm', 'e'}));
    // Reading it is fine.
    EXPECT_EQ(ByteFile::OpenRead(m_dir / "ro.bin").Size(), 7);
}

TEST_F(ByteFileTest, OpenFailuresCarryCodeAndText) {
    WriteFile(m_dir / "file.bin", "x");
    std::filesystem::create_directory(m_dir / "folder.bin");
    const std::string tooLong = m_dir / (std::string(300, 'n') + ".bin");
    struct Case {
        const char* what;
        std::function<void()> open;
        std::pair<int, std::string> failure;
    };
    const Case cases[] = {
        {"missing", [&] { ByteFile::OpenRead(m_dir / "none.bin"); }, kNotFound},
        {"missing rw", [&] { ByteFile::OpenReadWrite(m_dir / "none.bin"); }, kNotFound},
        {"empty path", [&] { ByteFile::OpenRead(""); }, kNotFound},
        {"folder read", [&] { ByteFile::OpenRead(m_dir / "folder.bin"); }, kDenied},
        {"folder rw", [&] { ByteFile::OpenReadWrite(m_dir / "folder.bin"); }, kDenied},
        {"file as folder", [&] { ByteFile::OpenRead(m_dir / "file.bin/x"); }, kNotAFolder},
        {"name too long", [&] { ByteFile::OpenRead(tooLong); }, {ENAMETOOLONG, "Invalid filename"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(IoFailureOf(c.open), c.failure);
    }
    EXPECT_TRUE(std::filesystem::is_directory(m_dir / "folder.bin"));
}

TEST_F(ByteFileTest, FifoIsRefusedWithoutBlocking) {
    const std::string fifo = m_dir / "x.bin";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    EXPECT_EQ(FailureOnFifo(fifo, [&] { ByteFile::OpenRead(fifo); }), kDenied);
    EXPECT_EQ(FailureOnFifo(fifo, [&] { ByteFile::OpenReadWrite(fifo); }), kDenied);
}

TEST_F(ByteFileTest, AFullDiskFailsTheWriteThatDoesNotFit) {
    FullDisk disk(m_dir / "disk", 1 << 20);
    WriteFile(disk / "out.bin", Bytes{});
    ByteFile file = ByteFile::OpenReadWrite(disk / "out.bin");
    disk.RunOutAfter(4096);
    const Bytes page(4096, 0xA5);
    file.Write(page.data(), page.size());
    EXPECT_EQ(IoFailureOf([&] { file.Write("efgh", 4); }), kDiskFull);
    disk.Refill();
    file.Write("j", 1);
    file.Close();
    Bytes expected = page;
    expected.push_back('j');
    EXPECT_EQ(ReadFile(disk / "out.bin"), expected);
}

TEST_F(ByteFileTest, MoveHandsOverTheDescriptor) {
    WriteFile(m_dir / "a.bin", Bytes{7});
    ByteFile first = ByteFile::OpenRead(m_dir / "a.bin");
    ByteFile second = std::move(first);
    EXPECT_FALSE(first.IsOpen());
    EXPECT_TRUE(second.IsOpen());
    EXPECT_EQ(second.ReadByte(), 7);
    ByteFile third;
    EXPECT_FALSE(third.IsOpen());
    third = std::move(second);
    EXPECT_EQ(third.Size(), 1);
    third.Close();
    third.Close();  // closing twice is harmless
    EXPECT_FALSE(third.IsOpen());
}

TEST(ReadOnlyMode, MeansNoWriteBitAtAll) {
    EXPECT_TRUE(IsReadOnlyMode(0444));
    EXPECT_TRUE(IsReadOnlyMode(0555));
    EXPECT_TRUE(IsReadOnlyMode(0));
    EXPECT_FALSE(IsReadOnlyMode(0644));
    EXPECT_FALSE(IsReadOnlyMode(0400 | 0020));
    EXPECT_FALSE(IsReadOnlyMode(0002));
}
