#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <random>
#include <string>
#include <utility>

#include "platform/byte_file.h"
#include "platform/errors.h"
#include "rom/checksum.h"
#include "rom/rom_header.h"
#include "test_support.h"

using namespace tarvelo;
using namespace tarvelo::test;
using namespace std::chrono_literals;

namespace {

const std::pair<int, std::string> kBeyondEnd{io_code::kReadBeyondEnd, "Read beyond end of file"};

int OpenDescriptorCount() {
    int count = 0;
    if (DIR* dir = ::opendir("/proc/self/fd")) {
        while (::readdir(dir) != nullptr) ++count;
        ::closedir(dir);
    }
    return count;
}

std::string Slice(const Bytes& image, std::size_t offset, std::size_t size) {
    return std::string(image.begin() + offset, image.begin() + offset + size);
}

// A 512-byte image whose header byte at offset o is o & 0xFF: every header byte differs from
// its neighbours, so a field read one byte off shows, and the fields hold NULs, blanks and
// bytes >= 0x80.
Bytes DistinctHeaderImage() {
    Bytes image(512, 0xEE);
    for (std::size_t i = 0x100; i < 0x200; ++i) image[i] = static_cast<std::uint8_t>(i & 0xFF);
    return image;
}

struct StringField {
    const char* name;
    std::size_t offset;
    std::size_t size;
    std::string iBIN_::*member;
};

constexpr StringField kStringFields[] = {
    {"Platform", 0x100, 16, &iBIN_::Platform},   {"Copyright", 0x110, 16, &iBIN_::Copyright},
    {"DName", 0x120, 48, &iBIN_::DName},         {"OName", 0x150, 48, &iBIN_::OName},
    {"RomType", 0x180, 2, &iBIN_::RomType},      {"Version", 0x182, 11, &iBIN_::Version},
    {"IoDevices", 0x190, 16, &iBIN_::IoDevices}, {"Modem", 0x1BC, 12, &iBIN_::Modem},
    {"Memo", 0x1C8, 40, &iBIN_::Memo},           {"Country", 0x1F0, 16, &iBIN_::Country},
};

class RomHeaderTest : public ::testing::Test {
  protected:
    // Writes the image and reads its header into RomInfo.
    void Read(const Bytes& image, const std::string& name = "a.bin") {
        WriteFile(m_dir / name, image);
        RomInfo = ReadRomHeader(m_dir / name);
    }
    TempDir m_dir;
    iBIN_ RomInfo;
};

}  // namespace

TEST_F(RomHeaderTest, ReadsTypicalHeader) {
    Bytes image = MakeRomImage(4096);
    Read(image);
    EXPECT_EQ(RomInfo.Platform, "SEGA MEGA DRIVE ");
    EXPECT_EQ(RomInfo.Copyright, "(C)SEGA 1991.APR");
    EXPECT_EQ(RomInfo.DName, "TEST GAME DOMESTIC" + std::string(30, ' '));
    EXPECT_EQ(RomInfo.OName, "TEST GAME OVERSEAS" + std::string(30, ' '));
    EXPECT_EQ(RomInfo.RomType, "GM");
    EXPECT_EQ(RomInfo.Version, " 00001009-0");
    EXPECT_EQ(RomInfo.IoDevices, "J               ");
    EXPECT_EQ(RomInfo.RomStart, 0);
    EXPECT_EQ(RomInfo.RomEnd, 4095);
    EXPECT_EQ(RomInfo.RomSize, 4096);
    EXPECT_EQ(RomInfo.Modem, std::string(12, ' '));
    EXPECT_EQ(RomInfo.Memo, std::string(40, ' '));
    EXPECT_EQ(RomInfo.Country, "JUE             ");
    EXPECT_EQ(RomInfo.FileSize, 4096);
    EXPECT_EQ(RomInfo.FileCrc, ExpectedChecksum(image));
    EXPECT_EQ(RomInfo.HdrCrc, ExpectedChecksum(image) ^ 0x5A5A);
}

TEST_F(RomHeaderTest, EveryFieldComesFromItsOffsetWithItsRawBytes) {
    const Bytes image = DistinctHeaderImage();
    Read(image);
    for (const StringField& f : kStringFields) {
        SCOPED_TRACE(f.name);
        EXPECT_EQ(RomInfo.*f.member, Slice(image, f.offset, f.size));
    }
    EXPECT_EQ(RomInfo.HdrCrc, 0x8E8F);
    EXPECT_EQ(RomInfo.RomStart, static_cast<std::int32_t>(0xA0A1A2A3u));
    EXPECT_EQ(RomInfo.RomEnd, static_cast<std::int32_t>(0xA4A5A6A7u));
    EXPECT_EQ(RomInfo.RomSize, 0x04040405);
    EXPECT_EQ(RomInfo.FileSize, 512);
    EXPECT_EQ(RomInfo.FileCrc, 0);
}

TEST_F(RomHeaderTest, StringsKeepTrailingBlanksAndNulBytes) {
    Bytes image = MakeRomImage(1024);
    Put(image, 0x120, std::string("SONIC\0\0 ", 8) + std::string(39, ' ') + std::string(1, '\0'));
    Put(image, 0x1F0, std::string("U\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 16));
    Put(image, 0x180, "AL 12345678-99");
    Read(image);
    EXPECT_EQ(RomInfo.DName, std::string("SONIC\0\0 ", 8) + std::string(39, ' ') + '\0');
    EXPECT_EQ(RomInfo.DName.size(), 48u);
    EXPECT_EQ(RomInfo.Country, std::string("U\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 16));
    EXPECT_EQ(RomInfo.RomType, "AL");
    EXPECT_EQ(RomInfo.Version, " 12345678-9");
}

TEST_F(RomHeaderTest, HeaderChecksumIsBigEndian) {
    Bytes image = MakeRomImage(1024);
    image[0x18E] = 0x12;
    image[0x18F] = 0x34;
    Read(image);
    EXPECT_EQ(RomInfo.HdrCrc, 0x1234);
}

TEST_F(RomHeaderTest, RomSizeIsEndMinusStartPlusOneWrapping) {
    struct Case {
        std::uint32_t start, end;
        std::int32_t romStart, romEnd, romSize;
    };
    constexpr Case kCases[] = {
        {0, 0xFFFFF, 0, 0xFFFFF, 1048576},
        {0, 0xFFFFFFFF, 0, -1, 0},
        {0x100000, 0, 0x100000, 0, -1048575},
        {0x200, 0x1FF, 0x200, 0x1FF, 0},
        {0x80000000, 0x7FFFFFFF, INT32_MIN, INT32_MAX, 0},
        {0x7FFFFFFF, 0x80000000, INT32_MAX, INT32_MIN, 2},
        {0x12345678, 0x9ABCDEF0, 0x12345678, static_cast<std::int32_t>(0x9ABCDEF0u),
         static_cast<std::int32_t>(0x88888879u)},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.start << " " << c.end);
        Bytes image = MakeRomImage(1024);
        PutBigEndian32(image, 0x1A0, c.start);
        PutBigEndian32(image, 0x1A4, c.end);
        Read(image);
        EXPECT_EQ(RomInfo.RomStart, c.romStart);
        EXPECT_EQ(RomInfo.RomEnd, c.romEnd);
        EXPECT_EQ(RomInfo.RomSize, c.romSize);
    }
}

TEST_F(RomHeaderTest, FileChecksumSumsBigEndianWordsFrom512) {
    struct Case {
        const char* what;
        Bytes body;
        std::uint16_t fileCrc;
    };
    const Case cases[] = {
        {"no body", {}, 0x0000},
        {"odd length", {0x01, 0x02, 0x03}, 0x0402},
        {"one byte counts high", {0xFF}, 0xFF00},
        {"two words", {0x12, 0x34, 0x56, 0x78}, 0x68AC},
        {"carry out of 16 bits", {0xFF, 0xFF, 0x00, 0x02}, 0x0001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes image = MakeRomImage(512);
        image.insert(image.end(), c.body.begin(), c.body.end());
        Read(image);
        EXPECT_EQ(RomInfo.FileSize, static_cast<std::int32_t>(512 + c.body.size()));
        EXPECT_EQ(RomInfo.FileCrc, c.fileCrc);
    }
}

TEST_F(RomHeaderTest, HeaderBytesDoNotCountInTheFileChecksum) {
    Bytes a = MakeRomImage(2048), b = a;
    for (std::size_t i = 0; i < 512; ++i) b[i] = static_cast<std::uint8_t>(~b[i]);
    Read(a);
    const std::uint16_t crc = RomInfo.FileCrc;
    Read(b);
    EXPECT_EQ(RomInfo.FileCrc, crc);
}

// 70000 words of 0xFFFF sum to more than 2^32; only the low 16 bits are kept and they must
// survive the wrap.
TEST_F(RomHeaderTest, FileChecksumOfASumBeyond32BitsKeepsTheLow16Bits) {
    constexpr std::size_t kWords = 70000;
    Bytes image = MakeRomImage(512);
    image.resize(512 + 2 * kWords + 1, 0xFF);
    std::uint64_t sum = 0;
    for (std::size_t i = 512; i < image.size(); i += 2)
        sum += (std::uint64_t{image[i]} << 8) | (i + 1 < image.size() ? image[i + 1] : 0);
    ASSERT_GT(sum, 0xFFFFFFFFull);
    Read(image);
    EXPECT_EQ(RomInfo.FileCrc, static_cast<std::uint16_t>(sum & 0xFFFF));
    EXPECT_EQ(RomInfo.FileCrc, 0xEE90 + 0xFF00 - 0x10000);
}

// The file is summed piece by piece: a piece that ends on an odd byte, or a last piece of one
// byte, must not shift which bytes count high. Sizes run across the pieces' likely bounds.
TEST_F(RomHeaderTest, FileChecksumOfLargeFilesMatchesTheWholeFileSum) {
    std::mt19937 random(7);
    for (const std::size_t body : {std::size_t{(1 << 18) - 1}, std::size_t{1 << 18},
                                   std::size_t{(1 << 18) + 1}, std::size_t{(1 << 20) + 3}}) {
        SCOPED_TRACE(body);
        Bytes image = MakeRomImage(512);
        image.resize(512 + body);
        for (std::size_t i = 512; i < image.size(); ++i)
            image[i] = static_cast<std::uint8_t>(random());
        const auto last = static_cast<std::int32_t>(image.size() - 1);
        Read(image);
        EXPECT_EQ(RomInfo.FileCrc,
                  static_cast<std::uint16_t>(CalcChecksumReference(512, last, image) & 0xFFFF));
        EXPECT_EQ(RomInfo.FileSize, static_cast<std::int32_t>(image.size()));
    }
}

TEST_F(RomHeaderTest, FileShorterThanTheHeaderIsReadBeyondEnd) {
    const Bytes image = DistinctHeaderImage();
    // Each size ends within a field, or right before one.
    for (const std::size_t size :
         {0x0,   0x100, 0x10F, 0x110, 300,   0x14F, 0x150, 0x17F, 0x180, 0x181,
          0x182, 0x18C, 0x18D, 0x18E, 0x18F, 0x190, 0x19F, 0x1A0, 0x1A3, 0x1A4,
          0x1A7, 0x1A8, 0x1BC, 0x1C7, 0x1C8, 0x1EF, 0x1F0, 0x1FF}) {
        SCOPED_TRACE(testing::Message() << "size " << size);
        WriteFile(m_dir / "short.bin", Bytes(image.begin(), image.begin() + size));
        EXPECT_EQ(IoFailureOf([&] { ReadRomHeader(m_dir / "short.bin"); }), kBeyondEnd);
    }
}

TEST_F(RomHeaderTest, FileOfExactly512BytesReadsWithAnEmptyChecksum) {
    Read(MakeRomImage(512));
    EXPECT_EQ(RomInfo.FileSize, 512);
    EXPECT_EQ(RomInfo.FileCrc, 0);
    EXPECT_EQ(RomInfo.Country, "JUE             ");
}

TEST_F(RomHeaderTest, ReadOnlyFileIsRead) {
    WriteFile(m_dir / "ro.bin", MakeRomImage(1024));
    MakeReadOnly(m_dir / "ro.bin");
    RomInfo = ReadRomHeader(m_dir / "ro.bin");
    EXPECT_EQ(RomInfo.FileSize, 1024);
}

TEST_F(RomHeaderTest, FailuresCarryCodeAndTextAndCloseTheFile) {
    WriteFile(m_dir / "short.bin", Bytes(300, 0x41));
    WriteFile(m_dir / "plain.bin", MakeRomImage(1024));
    std::filesystem::create_directory(m_dir / "folder.bin");
    struct Case {
        std::string path;
        int code;
        const char* text;
    };
    const Case cases[] = {
        {m_dir / "missing.bin", ENOENT, "File not found"},
        {m_dir / "folder.bin", io_code::kAccessDenied, "File access denied"},
        {m_dir / "short.bin", io_code::kReadBeyondEnd, "Read beyond end of file"},
        {m_dir / "plain.bin/x", ENOTDIR, "Invalid filename"},
        {m_dir / (std::string(300, 'n') + ".bin"), ENAMETOOLONG, "Invalid filename"},
    };
    const int descriptors = OpenDescriptorCount();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(IoFailureOf([&] { ReadRomHeader(c.path); }),
                  (std::pair<int, std::string>{c.code, c.text}));
    }
    RomInfo = ReadRomHeader(m_dir / "plain.bin");
    EXPECT_EQ(OpenDescriptorCount(), descriptors);
}

TEST_F(RomHeaderTest, FifoIsRefusedWithoutBlocking) {
    const std::string fifo = m_dir / "x.bin";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    auto task =
        std::async(std::launch::async, [&] { return IoFailureOf([&] { ReadRomHeader(fifo); }); });
    if (task.wait_for(5s) != std::future_status::ready) {
        // Release the stuck reader so that the test fails instead of hanging.
        int fd = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
        task.wait();
        if (fd >= 0) ::close(fd);
        ADD_FAILURE() << "reading a FIFO blocked";
    }
    EXPECT_EQ(task.get(),
              (std::pair<int, std::string>{io_code::kAccessDenied, "File access denied"}));
}

// A sparse file of 2 GiB takes no disk space; the reader must refuse it before it allocates
// a buffer of that size.
TEST_F(RomHeaderTest, FileOf2GiBIsRefusedAsTooLarge) {
    const std::string path = m_dir / "huge.bin";
    WriteFile(path, MakeRomImage(512));
    ASSERT_EQ(::truncate(path.c_str(), std::int64_t{1} << 31), 0);
    EXPECT_EQ(IoFailureOf([&] { ReadRomHeader(path); }),
              (std::pair<int, std::string>{27, "File too large"}));
}

// The repair writes the checksum of the bytes it read, so it writes only into the file it read:
// a file changed, resized or replaced since is left alone, and nothing is ever extended.
TEST_F(RomHeaderTest, TheChecksumRepairWritesOnlyIntoTheFileAsItWasRead) {
    const std::string path = m_dir / "game.bin";
    const Bytes image = MakeRomImage(1024, false);
    struct Case {
        const char* what;
        std::function<void()> change;  // between the read and the repair
        bool written;
    };
    const Case cases[] = {
        {"unchanged", [] {}, true},
        {"touched, same size",
         [&] {
             struct timespec later[2] = {{0, UTIME_OMIT}, {RomInfo.Source.modifiedSeconds + 5, 0}};
             ::utimensat(AT_FDCWD, path.c_str(), later, 0);
         },
         false},
        {"changed, its modification time put back",
         [&] {
             // The change time moves at the clock's tick; the change is made again until it has.
             const struct timespec old[2] = {
                 {0, UTIME_OMIT},
                 {RomInfo.Source.modifiedSeconds, RomInfo.Source.modifiedNanoseconds}};
             std::uint8_t value = 0;
             do {
                 const int fd = ::open(path.c_str(), O_WRONLY);
                 ASSERT_GE(fd, 0);
                 ++value;
                 ASSERT_EQ(::pwrite(fd, &value, 1, 0x300), 1);
                 ASSERT_EQ(::futimens(fd, old), 0);
                 ::close(fd);
             } while (ByteFile::OpenRead(path).Identity().changedNanoseconds ==
                          RomInfo.Source.changedNanoseconds &&
                      ByteFile::OpenRead(path).Identity().changedSeconds ==
                          RomInfo.Source.changedSeconds);
         },
         false},
        {"shrunk below the header", [&] { ASSERT_EQ(::truncate(path.c_str(), 0x100), 0); }, false},
        {"replaced by another file",
         [&] {
             WriteFile(m_dir / "other.bin", image);
             std::filesystem::rename(m_dir / "other.bin", path);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(path, image);
        RomInfo = ReadRomHeader(path);
        ASSERT_NE(RomInfo.HdrCrc, RomInfo.FileCrc);
        c.change();
        const Bytes before = ReadFile(path);
        EXPECT_EQ(WriteHeaderChecksum(path, RomInfo.FileCrc, RomInfo.Source), c.written);
        Bytes expected = before;
        if (c.written) {
            expected[0x18E] = static_cast<std::uint8_t>(RomInfo.FileCrc >> 8);
            expected[0x18F] = static_cast<std::uint8_t>(RomInfo.FileCrc & 0xFF);
        }
        EXPECT_EQ(ReadFile(path), expected);
    }
    // A record of no file at all matches none.
    WriteFile(path, image);
    EXPECT_FALSE(WriteHeaderChecksum(path, 0x1234, FileIdentity{}));
    EXPECT_EQ(ReadFile(path), image);
}

// Callers that need only the size measure it without the header read; they must refuse the
// same files with the same errors and agree on the size.
TEST_F(RomHeaderTest, ImageSizeAgreesWithTheHeaderRead) {
    for (const std::int64_t size : {std::int64_t{0}, std::int64_t{0x1FF}, std::int64_t{0x200},
                                    std::int64_t{4097}, std::int64_t{1} << 31}) {
        SCOPED_TRACE(size);
        const std::string path = m_dir / "game.bin";
        WriteFile(path, MakeRomImage(512));
        ASSERT_EQ(::truncate(path.c_str(), size), 0);  // sparse beyond the header
        std::int32_t measured = -1;
        const auto sizeFailure =
            IoFailureOf([&] { measured = RomImageSize(ByteFile::OpenRead(path)); });
        const auto readFailure = IoFailureOf([&] { RomInfo = ReadRomHeader(path); });
        EXPECT_EQ(sizeFailure, readFailure);
        if (readFailure.first == 0) {
            EXPECT_EQ(measured, RomInfo.FileSize);
        }
    }
}
