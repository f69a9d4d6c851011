#include "rom/smd_convert.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>

#include "disk_faults.h"
#include "platform/byte_file.h"
#include "platform/errors.h"
#include "rom/smd_header.h"
#include "test_support.h"

using namespace tarvelo;
using namespace tarvelo::test;

namespace {

constexpr std::size_t kBlock = 16384;
constexpr std::size_t kHalf = 8192;

// What the plain image of `blocks` blocks of `smd` must hold, computed the slow way.
Bytes ExpectedPlain(const Bytes& smd, std::size_t blocks) {
    Bytes plain(blocks * kBlock);
    for (std::size_t b = 0; b < blocks; ++b)
        for (std::size_t j = 0; j < kHalf; ++j) {
            plain[b * kBlock + 2 * j] = smd[512 + b * kBlock + kHalf + j];
            plain[b * kBlock + 2 * j + 1] = smd[512 + b * kBlock + j];
        }
    return plain;
}

class SmdConvert : public ::testing::Test {
  protected:
    // Runs the conversion and returns the IoError it threw; fails the test if none.
    IoError ConvertFails(const std::string& path, std::int32_t blocks) {
        try {
            ConvertSmdToBin(path, blocks);
        } catch (const IoError& e) {
            return e;
        }
        ADD_FAILURE() << "no error converting " << path;
        return IoError(0);
    }

    TempDir dir;
};

TEST(SmdOutputPath, ReplacesLastExtensionOfLastComponent) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"/roms/game.smd", "/roms/game.bin"},
        {"/roms/GAME.SMD", "/roms/GAME.bin"},
        {"/roms/a.b.Smd", "/roms/a.b.bin"},
        {"/roms.old/game", "/roms.old/game.bin"},
        {"game.smd", "game.bin"},
        {"/roms/.smd", "/roms/.bin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(SmdOutputPath(c.in), c.out);
    }
}

TEST(DeinterleaveSmdBlock, HalvesGoToEvenAndOddBytes) {
    Bytes in(kBlock, 0);
    in[0] = 0x11;           // first of the first half
    in[kHalf - 1] = 0x22;   // last of the first half
    in[kHalf] = 0x33;       // first of the second half
    in[kBlock - 1] = 0x44;  // last of the second half
    Bytes out(kBlock, 0xEE);
    DeinterleaveSmdBlock(in.data(), out.data());
    EXPECT_EQ(out[0], 0x33);
    EXPECT_EQ(out[1], 0x11);
    EXPECT_EQ(out[kBlock - 2], 0x44);
    EXPECT_EQ(out[kBlock - 1], 0x22);
    EXPECT_EQ(std::count(out.begin(), out.end(), 0), static_cast<long>(kBlock - 4));
}

TEST_F(SmdConvert, ConvertsEveryBlockInOrder) {
    Bytes smd = MakeSmdImage(3, 3);
    WriteFile(dir / "game.smd", smd);
    EXPECT_EQ(ConvertSmdToBin(dir / "game.smd", 3), dir / "game.bin");
    EXPECT_EQ(ReadFile(dir / "game.bin"), ExpectedPlain(smd, 3));
    EXPECT_EQ(FolderEntries(dir.path()), (std::set<std::string>{"game.smd", "game.bin"}));
}

TEST_F(SmdConvert, OutputNameIsLowerCaseBinAfterTheLastPoint) {
    WriteFile(dir / "Two.Points.SMD", MakeSmdImage(1, 1));
    EXPECT_EQ(ConvertSmdToBin(dir / "Two.Points.SMD", 1), dir / "Two.Points.bin");
    EXPECT_EQ(FolderEntries(dir.path()),
              (std::set<std::string>{"Two.Points.SMD", "Two.Points.bin"}));
}

TEST_F(SmdConvert, ReplacesAnExistingOutput) {
    Bytes smd = MakeSmdImage(2, 2);
    WriteFile(dir / "game.smd", smd);
    WriteFile(dir / "game.bin", Bytes(100000, 0xEE));
    ConvertSmdToBin(dir / "game.smd", 2);
    EXPECT_EQ(ReadFile(dir / "game.bin"), ExpectedPlain(smd, 2));
}

TEST_F(SmdConvert, IgnoresBytesAfterTheDeclaredBlocks) {
    Bytes smd = MakeSmdImage(3, 2);
    smd.resize(smd.size() + 100, 0x5A);
    WriteFile(dir / "game.smd", smd);
    ConvertSmdToBin(dir / "game.smd", 2);
    EXPECT_EQ(ReadFile(dir / "game.bin"), ExpectedPlain(smd, 2));
}

// The block count comes from the header reader: byte 0 = 0 stands for 256 blocks.
TEST_F(SmdConvert, OutputSizeFollowsTheHeaderBlockCount) {
    struct Case {
        int blocks;
        std::uint8_t blockByte;
        std::size_t size;
    };
    for (const Case& c : {Case{256, 0, 4194304}, Case{8, 8, 131072}}) {
        SCOPED_TRACE(c.size);
        Bytes smd = MakeSmdImage(c.blocks, c.blockByte);
        WriteFile(dir / "game.smd", smd);
        const SmdInfo_ info = ReadSmdHeader(dir / "game.smd");
        ConvertSmdToBin(dir / "game.smd", info.Blocks);
        Bytes plain = ReadFile(dir / "game.bin");
        EXPECT_EQ(plain.size(), c.size);
        EXPECT_EQ(plain, ExpectedPlain(smd, static_cast<std::size_t>(c.blocks)));
    }
}

// Byte 0 holds only the low 8 bits of the count: images over 4 MiB come back whole.
TEST_F(SmdConvert, ImagesOver4MiBConvertWhole) {
    for (std::size_t mebibytes : {5u, 8u}) {
        SCOPED_TRACE(mebibytes);
        const Bytes plain = MakeRomImage(mebibytes << 20, true);
        const Bytes smd = MakeSmdOf(plain);
        WriteFile(dir / "big.smd", smd);
        const SmdInfo_ info = ReadSmdHeader(dir / "big.smd");
        EXPECT_EQ(info.Blocks, static_cast<std::int32_t>(mebibytes * 64));
        EXPECT_EQ(info.RomSize, static_cast<std::int32_t>(smd.size()));
        ConvertSmdToBin(dir / "big.smd", info.Blocks);
        EXPECT_TRUE(ReadFile(dir / "big.bin") == plain);
    }
}

TEST_F(SmdConvert, NoBlocksGiveAnEmptyOutput) {
    for (std::int32_t blocks : {0, -1}) {
        SCOPED_TRACE(blocks);
        WriteFile(dir / "game.smd", MakeSmdImage(1, 1));
        WriteFile(dir / "game.bin", Bytes(10, 0xEE));
        ConvertSmdToBin(dir / "game.smd", blocks);
        EXPECT_TRUE(ReadFile(dir / "game.bin").empty());
    }
}

// A short image leaves its complete blocks where no file stood, and never replaces one.
TEST_F(SmdConvert, ShortImageKeepsItsCompleteBlocksWhereTheyReplaceNothing) {
    Bytes smd = MakeSmdImage(2, 4);
    smd.resize(smd.size() + 1000, 0x77);  // part of a third block
    WriteFile(dir / "game.smd", smd);
    const Bytes old(10, 0xEE);
    for (bool oldOutput : {false, true}) {
        SCOPED_TRACE(oldOutput ? "an old output" : "no output yet");
        ::unlink((dir / "game.bin").c_str());
        if (oldOutput) WriteFile(dir / "game.bin", old);
        WriteFailure failure;
        try {
            ConvertSmdToBin(dir / "game.smd", 4, &failure);
            ADD_FAILURE() << "no error";
        } catch (const IoError& e) {
            EXPECT_EQ(e.code(), io_code::kReadBeyondEnd);
            EXPECT_STREQ(e.what(), "Read beyond end of file");
            EXPECT_EQ(e.path(), dir / "game.smd");
        }
        EXPECT_EQ(failure.incompleteKept, !oldOutput);
        EXPECT_EQ(ReadFile(dir / "game.bin"), oldOutput ? old : ExpectedPlain(smd, 2));
        EXPECT_EQ(FolderEntries(dir.path()), (std::set<std::string>{"game.smd", "game.bin"}));
    }
}

// The output is refused before the input is read, so the short input's error does not show.
TEST_F(SmdConvert, UnwritableOutputIsRefusedAndLeftAlone) {
    WriteFile(dir / "game.smd", MakeSmdImage(0, 4));
    WriteFile(dir / "game.bin", Bytes(10, 0xEE));
    MakeReadOnly(dir / "game.bin");
    IoError e = ConvertFails(dir / "game.smd", 4);
    EXPECT_EQ(e.code(), io_code::kAccessDenied);
    EXPECT_STREQ(e.what(), "File access denied");
    EXPECT_EQ(ReadFile(dir / "game.bin"), Bytes(10, 0xEE));
    struct stat st {};
    ASSERT_EQ(::stat((dir / "game.bin").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0444u);

    ::chmod((dir / "game.bin").c_str(), 0644);
    std::filesystem::remove(dir / "game.bin");
    std::filesystem::create_directory(dir / "game.bin");
    e = ConvertFails(dir / "game.smd", 4);
    EXPECT_EQ(e.code(), io_code::kAccessDenied);
    EXPECT_TRUE(std::filesystem::is_directory(dir / "game.bin"));
    EXPECT_EQ(FolderEntries(dir.path()), (std::set<std::string>{"game.smd", "game.bin"}));
}

TEST_F(SmdConvert, DiskFullLeavesTheOldOutputAndNoTempFile) {
    FullDisk disk(dir / "disk", 2 << 20);
    Bytes smd = MakeSmdImage(8, 8);
    WriteFile(disk / "game.smd", smd);
    WriteFile(disk / "game.bin", Bytes(10, 0xEE));
    WriteFile(disk / "other.smd", smd);
    for (std::uint64_t room : {std::uint64_t{0}, std::uint64_t{2 * kBlock + 100}}) {
        SCOPED_TRACE(room);
        disk.RunOutAfter(room);
        IoError e = ConvertFails(disk / "game.smd", 8);
        EXPECT_EQ(e.code(), ENOSPC);
        EXPECT_STREQ(e.what(), "Disk full");
        EXPECT_EQ(ReadFile(disk / "game.bin"), Bytes(10, 0xEE));

        disk.RunOutAfter(room);
        e = ConvertFails(disk / "other.smd", 8);
        disk.Refill();
        EXPECT_EQ(e.code(), ENOSPC);
        EXPECT_EQ(FolderEntries(disk.folder()),
                  (std::set<std::string>{"game.smd", "game.bin", "other.smd"}));
    }
}

// The user interface never offers this, but an image must never be replaced by its own output.
TEST_F(SmdConvert, RefusesToOverwriteItsInput) {
    Bytes smd = MakeSmdImage(2, 2);
    WriteFile(dir / "game.bin", smd);
    IoError e = ConvertFails(dir / "game.bin", 2);
    EXPECT_EQ(e.code(), io_code::kAccessDenied);
    EXPECT_EQ(ReadFile(dir / "game.bin"), smd);

    // The same through a link whose name is the SMD one.
    ASSERT_EQ(::symlink((dir / "game.bin").c_str(), (dir / "game.smd").c_str()), 0);
    e = ConvertFails(dir / "game.smd", 2);
    EXPECT_EQ(e.code(), io_code::kAccessDenied);
    EXPECT_EQ(ReadFile(dir / "game.bin"), smd);
    EXPECT_EQ(FolderEntries(dir.path()), (std::set<std::string>{"game.smd", "game.bin"}));
}

TEST_F(SmdConvert, UnreadableInputCreatesNothing) {
    std::filesystem::create_directory(dir / "folder.smd");
    struct Case {
        std::string path;
        int code;
    };
    const Case cases[] = {
        {dir / "missing.smd", ENOENT},
        {"", ENOENT},  // no current file: must not create ".bin" anywhere
        {dir / "folder.smd", io_code::kAccessDenied},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        IoError e = ConvertFails(c.path, 1);
        EXPECT_EQ(e.code(), c.code);
        EXPECT_EQ(e.what(), IoErrorText(c.code));
    }
    EXPECT_EQ(FolderEntries(dir.path()), (std::set<std::string>{"folder.smd"}));
    EXPECT_FALSE(std::filesystem::exists(".bin"));
}

}  // namespace
