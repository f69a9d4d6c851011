#include "rom/file_kind.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/errors.h"
#include "rom/image_header.h"
#include "rom/region.h"
#include "rom/rom_header.h"
#include "rom/smd_header.h"
#include "test_support.h"

using namespace tarvelo;
using namespace tarvelo::test;

namespace {

TEST(FileKind, TheNameAnnouncesTheKind) {
    struct Case {
        const char* name;
        ImageName announced;
    };
    constexpr ImageName kPlain = ImageName::kPlain, kSmd = ImageName::kSmd,
                        kNone = ImageName::kNone;
    constexpr Case kCases[] = {
        {"game.bin", kPlain},
        {"GAME.GEN", kPlain},
        {"a/b.Bin", kPlain},
        {"copy.smd", kSmd},
        {"COPY.SMD", kSmd},
        {"x.smd.bin", kPlain},
        {"x.bin.smd", kSmd},
        {"game.md", kPlain},
        {"GAME.MD", kPlain},
        {"game.bin2", kNone},
        {"bin", kNone},
        {"a.bin/b", kNone},
        {"", kNone},
        {".bin", kPlain},
        {"a.smd/b.md", kPlain},
        {"game.b\xC3\xADn", kNone},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ImageNameOf(c.name), c.announced);
    }
}

// A plain image whose header begins with a blank, as some images have it.
Bytes BlankLedImage() {
    Bytes image = MakeRomImage(4096);
    Put(image, 0x100, " SEGA GENESIS   ");
    return image;
}

TEST(FileKind, TheBytesSayWhatTheFileIs) {
    const Bytes plain = MakeRomImage(64 * 1024);
    Bytes silent(4096, 0x41);
    Bytes cutSmd = MakeSmdOf(plain, false);
    cutSmd.resize(8000);
    Bytes plainWithMark = plain;  // no real image has these bytes in its vectors
    plainWithMark[8] = 0xAA;
    plainWithMark[9] = 0xBB;
    struct Case {
        const char* what;
        Bytes bytes;
        ImageName name;
        FileKind kind;
    };
    const Case cases[] = {
        {"a plain image", plain, ImageName::kPlain, FileKind::kPlain},
        {"a plain image named .smd", plain, ImageName::kSmd, FileKind::kPlain},
        {"a plain image named otherwise", plain, ImageName::kNone, FileKind::kPlain},
        {"\" SEGA\" at 0x100", BlankLedImage(), ImageName::kSmd, FileKind::kPlain},
        {"an SMD image", MakeSmdOf(plain), ImageName::kSmd, FileKind::kSmd},
        {"an SMD image named .bin", MakeSmdOf(plain), ImageName::kPlain, FileKind::kSmd},
        {"an SMD image without the mark", MakeSmdOf(plain, false), ImageName::kPlain,
         FileKind::kSmd},
        {"an SMD image's first block cut short", cutSmd, ImageName::kPlain, FileKind::kPlain},
        {"a byte-swapped image", SwapPairs(plain), ImageName::kPlain, FileKind::kSwapped},
        {"a byte-swapped image named .smd", SwapPairs(plain), ImageName::kSmd, FileKind::kSwapped},
        {"byte-swapped \" SEGA\"", SwapPairs(BlankLedImage()), ImageName::kPlain,
         FileKind::kSwapped},
        {"both marks, named plain", plainWithMark, ImageName::kPlain, FileKind::kPlain},
        {"both marks, named .smd", plainWithMark, ImageName::kSmd, FileKind::kSmd},
        {"silent bytes named plain", silent, ImageName::kPlain, FileKind::kPlain},
        {"silent bytes named .smd", silent, ImageName::kSmd, FileKind::kSmd},
        {"silent bytes named otherwise", silent, ImageName::kNone, FileKind::kNone},
        {"an empty file", {}, ImageName::kSmd, FileKind::kSmd},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(KindOfBytes(c.bytes, c.name), c.kind);
    }
}

TEST(FileKind, AFileIsProbedWithoutFailingWhenShort) {
    TempDir dir;
    WriteFile(dir / "tiny.bin", Bytes{1, 2, 3});
    WriteFile(dir / "copy.bin", MakeSmdOf(MakeRomImage(20000)));
    WriteFile(dir / "game.md", MakeRomImage(600));
    EXPECT_EQ(KindOfFile(dir / "tiny.bin"), FileKind::kPlain);
    EXPECT_EQ(KindOfFile(dir / "copy.bin"), FileKind::kSmd);
    EXPECT_EQ(KindOfFile(dir / "game.md"), FileKind::kPlain);  // by its bytes
    EXPECT_EQ(IoFailureOf([&] { KindOfFile(dir / "missing.bin"); }),
              (std::pair<int, std::string>{ENOENT, "File not found"}));
}

TEST(SmdBlockCount, ByteZeroHoldsTheLowBitsOfTheCountTheFileHolds) {
    constexpr std::int64_t kBlock = 16384, kHeader = 512, kMiB = 1 << 20;
    struct Case {
        std::uint8_t countByte;
        std::int64_t fileSize;
        std::int32_t blocks;
    };
    constexpr Case kCases[] = {
        {64, kHeader + 5 * kMiB, 320},        // 5 MiB
        {128, kHeader + 6 * kMiB, 384},       // 6 MiB
        {0, kHeader + 8 * kMiB, 512},         // 8 MiB
        {0, kHeader + 4 * kMiB, 256},         // 4 MiB, as byte 0 always said
        {64, kHeader + 5 * kMiB + 100, 320},  // bytes after the last whole block
        {65, kHeader + 5 * kMiB, 65},         // disagrees: byte 0 as it stands
        {8, kHeader + 8 * kBlock, 8},
        {8, kHeader + 2 * kBlock, 8},  // truncated: the conversion reports it
        {0, kHeader + 2 * kBlock, 256},
        {0, kHeader, 256},  // no whole block
        {1, kHeader + 257 * kBlock, 257},
        {0, 0, 256},
        {8, std::int64_t{1} << 31, 8},  // beyond 2 GiB the reader refuses the file
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << int{c.countByte} << " " << c.fileSize);
        EXPECT_EQ(SmdBlockCount(c.countByte, c.fileSize), c.blocks);
    }
}

// Reads the whole plain image in small, odd chunks, as a hash would.
Bytes ReadInChunks(const std::string& path, FileKind kind) {
    PlainImageReader reader(path, kind);
    Bytes out;
    std::uint8_t chunk[7];
    while (const std::size_t got = reader.Read(chunk, sizeof chunk))
        out.insert(out.end(), chunk, chunk + got);
    EXPECT_EQ(static_cast<std::int64_t>(out.size()), reader.size());
    return out;
}

TEST(PlainImageReader, GivesThePlainImageOfEachKind) {
    TempDir dir;
    Bytes plain = MakeRomImage(3 * 16384);
    Bytes odd = MakeRomImage(1001);
    WriteFile(dir / "plain.bin", plain);
    WriteFile(dir / "copy.smd", MakeSmdOf(plain));
    WriteFile(dir / "swapped.bin", SwapPairs(plain));
    WriteFile(dir / "odd.bin", SwapPairs(odd));
    Bytes longer = MakeSmdOf(plain);
    longer.resize(longer.size() + 300, 0x77);  // a trailer that is not part of the image
    WriteFile(dir / "longer.smd", longer);

    EXPECT_EQ(ReadInChunks(dir / "plain.bin", FileKind::kPlain), plain);
    EXPECT_EQ(ReadInChunks(dir / "copy.smd", FileKind::kSmd), plain);
    EXPECT_EQ(ReadInChunks(dir / "swapped.bin", FileKind::kSwapped), plain);
    EXPECT_EQ(ReadInChunks(dir / "odd.bin", FileKind::kSwapped), odd);  // the odd byte stays
    EXPECT_EQ(ReadInChunks(dir / "longer.smd", FileKind::kSmd), plain);
    EXPECT_EQ(ReadPlainImage(dir / "copy.smd", FileKind::kSmd), plain);
}

TEST(PlainImageReader, ATruncatedSmdImageFailsAtTheMissingBlock) {
    TempDir dir;
    Bytes smd = MakeSmdOf(MakeRomImage(4 * 16384));
    smd.resize(smd.size() - 1);
    WriteFile(dir / "cut.smd", smd);
    PlainImageReader reader(dir / "cut.smd", FileKind::kSmd);
    EXPECT_EQ(reader.size(), 4 * 16384);
    Bytes buffer(3 * 16384);
    EXPECT_EQ(reader.Read(buffer.data(), buffer.size()), buffer.size());
    EXPECT_EQ(IoFailureOf([&] { reader.Read(buffer.data(), 1); }),
              (std::pair<int, std::string>{io_code::kReadBeyondEnd, "Read beyond end of file"}));
}

TEST(ImageHeader, SwappedAndSmdImagesAreDescribedAsTheirPlainImage) {
    TempDir dir;
    const Bytes plain = MakeRomImage(2 * 16384);
    WriteFile(dir / "plain.bin", plain);
    WriteFile(dir / "swapped.bin", SwapPairs(plain));
    WriteFile(dir / "copy.bin", MakeSmdOf(plain));
    iBIN_ expected = ReadRomHeader(dir / "plain.bin");
    ASSERT_EQ(expected.FileCrc, ExpectedChecksum(plain));
    EXPECT_EQ(ReadImageHeader(dir / "plain.bin", FileKind::kPlain), expected);
    // Only a plain image read in place names a file a repair may write into.
    expected.Source = {};
    EXPECT_EQ(ReadImageHeader(dir / "swapped.bin", FileKind::kSwapped), expected);
    EXPECT_EQ(ReadImageHeader(dir / "copy.bin", FileKind::kSmd), expected);
}

TEST(ImageHeader, AShortImageInMemoryFailsAsAShortFileDoes) {
    const Bytes image = MakeRomImage(512);
    TempDir dir;
    for (std::size_t size : {0u, 0x150u, 0x1F5u, 0x200u}) {
        SCOPED_TRACE(size);
        const Bytes part(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(size));
        WriteFile(dir / "a.bin", part);
        iBIN_ fromFile, fromMemory;
        const auto fileFailure = IoFailureOf([&] { fromFile = ReadRomHeader(dir / "a.bin"); });
        const auto memoryFailure = IoFailureOf([&] { fromMemory = RomHeaderFromImage(part); });
        EXPECT_EQ(memoryFailure, fileFailure);
        fromFile.Source = {};
        EXPECT_EQ(fromMemory, fromFile);
    }
}

TEST(Region, BothFormsAreRead) {
    struct Case {
        const char* field;
        std::vector<std::string> letters;
        std::optional<char> digit;
        std::vector<std::string> areas;
    };
    const Case cases[] = {
        {"JUE             ", {"Japan", "Americas", "Europe"}, std::nullopt, {}},
        {"U               ", {"Americas"}, std::nullopt, {}},
        {"E               ", {"Europe"}, 'E', {"Asia", "Americas", "Europe"}},
        {"F               ", {}, 'F', {"Japan", "Asia", "Americas", "Europe"}},
        {"4               ", {}, '4', {"Americas"}},
        {"1               ", {}, '1', {"Japan"}},
        {"a               ", {}, 'a', {"Asia", "Europe"}},
        {"EUJ", {"Japan", "Americas", "Europe"}, 'E', {"Asia", "Americas", "Europe"}},
        {"   J            ", {}, std::nullopt, {}},
        {"", {}, std::nullopt, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        const RegionReading reading = ReadRegion(c.field);
        EXPECT_EQ(reading.letters, c.letters);
        EXPECT_EQ(reading.digit, c.digit);
        EXPECT_EQ(reading.digitAreas, c.areas);
    }
}

}  // namespace
