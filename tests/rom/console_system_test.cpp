#include "rom/console_system.h"

#include <gtest/gtest.h>

#include <string>

#include "rom/file_kind.h"
#include "test_support.h"

using namespace tarvelo;
using namespace tarvelo::test;

namespace {

Bytes WithSystemText(const std::string& text, std::size_t size = 4096) {
    Bytes image = MakeRomImage(size, true);
    Put(image, 0x100, (text + std::string(16, ' ')).substr(0, 16));
    return image;
}

TEST(ConsoleSystem, TheSystemTextNamesTheSystem) {
    struct Case {
        const char* text;
        ConsoleSystem system;
        bool known;
    };
    using S = ConsoleSystem;
    const Case kCases[] = {
        {"SEGA MEGA DRIVE", S::kMegaDrive, true},
        {"SEGA GENESIS", S::kMegaDrive, true},
        {"SEGA GENESIS (C)", S::kMegaDrive, true},
        {" SEGA MEGA DRIVE", S::kMegaDrive, true},
        {"SEGA 32X", S::k32X, true},
        {"SEGA 32X      JU", S::k32X, true},
        {"SEGA SSF", S::kSsfMapper, true},
        {"SEGA SSF2", S::kSsfMapper, true},
        {"SEGA EVERDRIVE", S::kFlashCart, true},
        {"SEGA MEGAWIFI", S::kWifiCart, true},
        {"SEGA TERA68K", S::kTeradrive, true},
        {"SEGA TERA286", S::kTeradrive, true},
        {"SEGA PICO", S::kPico, true},
        {"SEGATOYS PICO", S::kPico, true},
        {"SEGA TOYS PICO", S::kPico, true},
        {"SAMSUNG PICO", S::kPico, true},
        {"SEGA IAC", S::kPico, true},
        {"IMA IKUNOUJYUKU", S::kPico, true},
        {"IMA IKUNOJYUKU", S::kPico, true},
        {"NEW PICO GAME", S::kPico, true},
        // The console starts any text that starts with "SEGA": a Mega Drive game, unnamed.
        {"SEGA", S::kMegaDrive, false},
        {"SEGA SSFX", S::kMegaDrive, false},
        {"SEGA 32XL", S::kMegaDrive, false},
        {"SEGAPICOLINO", S::kMegaDrive, false},
        {"sega mega drive", S::kUnknown, false},
        {"ESAGM GE ARDIRE", S::kUnknown, false},
        {"", S::kUnknown, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        const Bytes image = WithSystemText(c.text);
        EXPECT_EQ(SystemOfPlainImage(image), c.system);
        EXPECT_EQ(SystemOfText((std::string(c.text) + std::string(16, ' ')).substr(0, 16)).known,
                  c.known);
    }
    const Bytes nulPadded = [] {
        Bytes image = MakeRomImage(4096, true);
        Put(image, 0x100, std::string("SEGA 32X\0\0\0\0\0\0\0\0", 16));
        return image;
    }();
    EXPECT_EQ(SystemOfPlainImage(nulPadded), ConsoleSystem::k32X);
}

// Many 32X games carry a Mega Drive system text: their security program tells them apart.
TEST(ConsoleSystem, The32XSecurityProgramMakesA32XGame) {
    Bytes image = WithSystemText("SEGA MEGA DRIVE", 8192);
    Put(image, 0x512, "MARS Initial & Security Program");
    EXPECT_EQ(SystemOfPlainImage(image), ConsoleSystem::k32X);
    // Cut off before the text ends, it cannot be seen.
    EXPECT_EQ(SystemOfPlainImage(std::span(image).first(0x530)), ConsoleSystem::kMegaDrive);
    // 32X homebrew above 4 MiB carries the SSF mapper's text.
    Put(image, 0x100, "SEGA SSF        ");
    EXPECT_EQ(SystemOfPlainImage(image), ConsoleSystem::k32X);
    EXPECT_EQ(SystemOfPlainImage(std::span(image).first(0x100)), ConsoleSystem::kUnknown);
}

TEST(ConsoleSystem, DiscImagesAreTheirOwnKindOfFile) {
    Bytes iso = MakeRomImage(4096, true);
    Put(iso, 0, "SEGADISCSYSTEM  ");
    Bytes raw(4096, 0);
    Put(raw, 0x10, "SEGADISCSYSTEM  ");
    Put(raw, 0x110, "SEGA MEGA DRIVE ");
    for (const Bytes& disc : {iso, raw}) {
        EXPECT_EQ(KindOfBytes(disc, ImageName::kPlain), FileKind::kDisc);
        EXPECT_EQ(KindOfBytes(disc, ImageName::kSmd), FileKind::kDisc);
    }
    EXPECT_EQ(std::string(KindText(FileKind::kDisc)), "disc image");
    EXPECT_EQ(DescribeKind(FileKind::kDisc, "game.bin"), "disc image");

    const TempDir dir;
    WriteFile(dir / "disc.bin", iso);
    const FileKind kind = KindOfFile(dir / "disc.bin");
    EXPECT_EQ(kind, FileKind::kDisc);
    EXPECT_EQ(SystemOfFile(dir / "disc.bin", kind), ConsoleSystem::kMegaCdDisc);
}

// The system is that of the plain image the file holds, whatever its kind.
TEST(ConsoleSystem, SystemOfFileReadsThePlainImage) {
    Bytes game = WithSystemText("SEGA MEGA DRIVE", 2 * 16384);
    Put(game, 0x512, "MARS Initial & Security Program");
    const TempDir dir;
    WriteFile(dir / "plain.bin", game);
    WriteFile(dir / "copy.smd", MakeSmdOf(game));
    WriteFile(dir / "swapped.bin", SwapPairs(game));
    WriteFile(dir / "short.bin", Bytes(0x80, 0));
    for (const char* name : {"plain.bin", "copy.smd", "swapped.bin"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(SystemOfFile(dir / name, KindOfFile(dir / name)), ConsoleSystem::k32X);
    }
    EXPECT_EQ(SystemOfFile(dir / "short.bin", FileKind::kPlain), ConsoleSystem::kUnknown);
    Bytes cutSmd = MakeSmdOf(game);
    cutSmd.resize(1000);
    WriteFile(dir / "cut.smd", cutSmd);
    EXPECT_EQ(SystemOfFile(dir / "cut.smd", FileKind::kSmd), ConsoleSystem::kUnknown);
    EXPECT_EQ(IoFailureOf([&] { SystemOfFile(dir / "gone.bin", FileKind::kPlain); }).first, ENOENT);
}

TEST(ConsoleSystem, EverySystemHasItsText) {
    EXPECT_EQ(std::string(SystemText(ConsoleSystem::kMegaDrive)), "Mega Drive");
    EXPECT_EQ(std::string(SystemText(ConsoleSystem::k32X)), "32X");
    EXPECT_EQ(std::string(SystemText(ConsoleSystem::kSsfMapper)), "Mega Drive, SSF mapper");
    EXPECT_EQ(std::string(SystemText(ConsoleSystem::kMegaCdDisc)), "Mega-CD disc image");
    EXPECT_EQ(std::string(SystemText(ConsoleSystem::kUnknown)), "unknown");
}

}  // namespace
