// check, and the system as info and verify show it, run as a user does.

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "cli_runner.h"

using namespace tarvelo::test;

namespace {

// A well-formed image, after `change`, its checksum correct again.
Bytes Image(std::size_t size, void (*change)(Bytes&) = nullptr) {
    Bytes image = MakeRomImage(size, true);
    if (change) change(image);
    PutBigEndian16(image, 0x18E, ExpectedChecksum(image));
    return image;
}

std::string Hex4(std::uint16_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(value));
    return text;
}

Bytes Disc() {
    Bytes disc(8192, 0);
    Put(disc, 0x10, "SEGADISCSYSTEM  ");
    Put(disc, 0x110, "SEGA MEGA DRIVE ");
    return disc;
}

class CliCheck : public testing::Test {
  protected:
    CliRun Run(const std::vector<std::string>& args) { return RunCliProgram(m_dir.path(), args); }
    void Write(const std::string& name, const Bytes& bytes) { WriteFile(m_dir / name, bytes); }
    Bytes Read(const std::string& name) { return ReadFile(m_dir / name); }

    TempDir m_dir;
};

TEST_F(CliCheck, OneLineForEachFindingAndStatusOneOnAnError) {
    Write("good.bin", Image(4096));
    Write("warned.bin", Image(4096, [](Bytes& b) { Put(b, 0x1F0, "USA"); }));
    Write("broken.md", Image(4096, [](Bytes& b) {
              Put(b, 0x100, "SEGA SSF        ");
              Put(b, 0x1B0, "RA\xF8 ");
              PutBigEndian32(b, 0x1B4, 0x200001);
              PutBigEndian32(b, 0x1B8, 0x203FFF);
              PutBigEndian32(b, 0x1A4, 0x1FFF);
          }));

    const CliRun good = Run({"check", "good.bin", "warned.bin"});
    EXPECT_EQ(good.status, 0);
    EXPECT_EQ(good.out,
              "good.bin: OK\n"
              "warned.bin: warning: region: holds 'USA': 'S' is no region code; expected the "
              "letters J, U and E, or one hexadecimal digit\n");
    EXPECT_EQ(good.err, "");

    const CliRun broken = Run({"check", "broken.md", "missing.bin", "good.bin"});
    EXPECT_EQ(broken.status, 1);
    EXPECT_EQ(broken.out,
              "broken.md: error: rom-end: holds 0x001FFF, past the file's last byte 0x000FFF; "
              "expected 0x000FFF\n"
              "broken.md: error: system: holds 'SEGA SSF' while 0x1B0 declares backup RAM: "
              "flash carts then map no backup RAM and the game may not start; expected 'SEGA "
              "MEGA DRIVE' or 'SEGA GENESIS' for a game with backup RAM, or no backup RAM\n"
              "good.bin: OK\n");
    EXPECT_EQ(broken.err, "tarvelo-cli: missing.bin: File not found\n");
}

TEST_F(CliCheck, FixRomEndWritesBothFieldsAndReportsTheFileAsItNowIs) {
    Bytes overDumped = Image(8192);
    overDumped.resize(16384, 0xFF);
    Write("over.bin", overDumped);
    Write("copy.smd", MakeSmdOf(overDumped));

    const CliRun run = Run({"check", "--fix-rom-end", "over.bin", "copy.smd"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out,
              "over.bin: fixed the ROM end and checksum\n"
              "over.bin: OK\n"
              "copy.smd: warning: checksum-range: the sum up to the ROM end 0x001FFF is 0x" +
                  Hex4(ExpectedChecksum(Image(8192))) + ", over the whole file 0x" +
                  Hex4(ExpectedChecksum(overDumped)) +
                  ": 8192 bytes past the ROM end (an over-dump or padding); expected a ROM end "
                  "of 0x003FFF\n");
    EXPECT_EQ(run.err,
              "tarvelo-cli: copy.smd: SMD image: only a plain image's ROM end is repaired\n");
    Bytes fixed = overDumped;
    PutBigEndian32(fixed, 0x1A4, 16383);
    PutBigEndian16(fixed, 0x18E, ExpectedChecksum(overDumped));
    EXPECT_EQ(Read("over.bin"), fixed);
    EXPECT_EQ(Read("copy.smd"), MakeSmdOf(overDumped));
    EXPECT_EQ(FolderEntries(m_dir.path()), (std::set<std::string>{"copy.smd", "over.bin"}));

    // A game above 4 MiB needs the mapper's text before its ROM end can say so.
    Bytes big = Image((4 << 20) + 1024);
    PutBigEndian32(big, 0x1A4, 0x3FFFFF);
    Write("big.bin", big);
    const CliRun refused = Run({"check", "--fix-rom-end", "big.bin"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err,
              "tarvelo-cli: big.bin: larger than 4 MiB and the system text names no mapper: the "
              "ROM end is not fixed\n");
    EXPECT_EQ(Read("big.bin"), big);
}

TEST_F(CliCheck, JsonGivesTheSystemAndTheFindingsOfEachFile) {
    Write("game.bin", Image(4096, [](Bytes& b) { Put(b, 0x100, "SEGA 32X        "); }));
    Write("serial.bin", Image(4096, [](Bytes& b) { Put(b, 0x180, "GM \"x\"        "); }));
    const CliRun run = Run({"check", "--json", "game.bin", "serial.bin", "gone.bin"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out,
              "[\n  {\n    \"file\": \"game.bin\",\n    \"system\": \"32X\",\n    \"findings\": "
              "[],\n    \"fixed\": false\n  },\n  {\n    \"file\": \"serial.bin\",\n    "
              "\"system\": \"Mega Drive\",\n    \"findings\": [{\"severity\": \"warning\", "
              "\"field\": \"serial\", \"text\": \"holds 'GM \\\"x\\\"', expected the form 'XX "
              "NNNNNNNN-NN' (the type, eight characters of serial, '-', the two-digit "
              "version)\"}],\n    \"fixed\": false\n  },\n  {\n    \"file\": \"gone.bin\",\n    "
              "\"error\": \"File not found\"\n  }\n]\n");
}

// A disc image is described as one, never checked or repaired as a cartridge.
TEST_F(CliCheck, DiscImagesAreNamedAndLeftAlone) {
    Write("disc.bin", Disc());
    Write("game.bin", Image(4096));
    const CliRun info = Run({"info", "disc.bin"});
    EXPECT_EQ(info.status, 0);
    EXPECT_EQ(info.out, "system: Mega-CD disc image\nFile size: 8192\n");
    const CliRun check = Run({"check", "disc.bin"});
    EXPECT_EQ(check.status, 1);
    EXPECT_EQ(check.err, "tarvelo-cli: disc.bin: disc image: it has no cartridge header\n");
    const CliRun checksum = Run({"checksum", "--fix", "disc.bin"});
    EXPECT_EQ(checksum.status, 1);
    EXPECT_EQ(checksum.err,
              "tarvelo-cli: disc.bin: disc image: only a plain image's checksum is checked and "
              "repaired\n");
    EXPECT_EQ(Read("disc.bin"), Disc());
    // A walk leaves disc images out.
    const CliRun walk = Run({"check", "-r", "."});
    EXPECT_EQ(walk.status, 0);
    EXPECT_EQ(walk.out, "./game.bin: OK\n");
}

// The panel's first line names any system but the Mega Drive; a Mega Drive game's text is as
// it was.
TEST_F(CliCheck, InfoNamesTheSystemFirst) {
    Write("32x.bin", Image(4096, [](Bytes& b) {
              Put(b, 0x100, "SEGA MEGA DRIVE ");
              Put(b, 0x512, "MARS Initial & Security Program");
          }));
    Write("pico.smd", MakeSmdOf(Image(16384, [](Bytes& b) { Put(b, 0x100, "SEGATOYS PICO   "); })));
    Write("plain.bin", Image(4096));
    EXPECT_TRUE(
        Run({"info", "32x.bin"}).out.starts_with("system: 32X\nplatform: SEGA MEGA DRIVE \n"));
    EXPECT_TRUE(Run({"info", "pico.smd"}).out.starts_with("system: Pico\n# blocks: 1\n"));
    EXPECT_TRUE(Run({"info", "plain.bin"}).out.starts_with("platform: SEGA MEGA DRIVE \n"));
}

}  // namespace
