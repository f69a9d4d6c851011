// patch and diff as a user runs them: games in every form made here, patches made by the
// program itself or in code, the lines printed, the exit status and the files left.

#include <gtest/gtest.h>

#include <archive.h>

#include <string>
#include <vector>

#include "cli_runner.h"
#include "dat/dat_fixtures.h"
#include "patch/bps_delta.h"
#include "patch/crc32.h"
#include "patch/patch_format.h"
#include "patch/ups_patch.h"
#include "platform/hex_text.h"

using namespace tarvelo;
using namespace tarvelo::test;

namespace {

bool Holds(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

std::string Crc(const Bytes& bytes) {
    return HexCrc32(patch::Crc32Of(bytes));
}

class PatchCommands : public testing::Test {
  protected:
    PatchCommands() {
        m_modified = m_original;
        // A change of the code, a longer game (a moved block at its end) and a right checksum.
        for (std::size_t i = 0x1000; i < 0x1040; ++i) m_modified[i] ^= 0x33;
        m_modified.insert(m_modified.end(), m_original.begin() + 0x4000,
                          m_original.begin() + 0x4000 + kSmdBlock);
        PutBigEndian16(m_modified, 0x18E, ExpectedChecksum(m_modified));
    }
    CliRun Run(const std::vector<std::string>& args) { return RunCliProgram(m_dir.path(), args); }
    void Write(const std::string& name, const Bytes& bytes) { WriteFile(m_dir / name, bytes); }
    Bytes Read(const std::string& name) { return ReadFile(m_dir / name); }
    bool Exists(const std::string& name) { return FolderEntries(m_dir.path()).count(name) != 0; }

    TempDir m_dir;
    const Bytes m_original = MakeRomImage(4 * kSmdBlock, true);
    Bytes m_modified;
};

// diff then patch gives the modified game back in the form of the original, in every format.
TEST_F(PatchCommands, RoundTripsInEveryFormOfTheOriginal) {
    Write("modified.bin", m_modified);
    const struct {
        const char* name;
        Bytes original;
        Bytes expected;
    } kForms[] = {
        {"original.bin", m_original, m_modified},
        {"original.smd", ToSmd(m_original), ToSmd(m_modified)},
        {"original.gen", SwapPairs(m_original), SwapPairs(m_modified)},
        {"original.zip", MakeArchive(ARCHIVE_FORMAT_ZIP, {{"Game.md", m_original}}), m_modified},
    };
    for (const char* format : {"ips", "bps", "ups"}) {
        for (const auto& form : kForms) {
            SCOPED_TRACE(std::string(format) + " " + form.name);
            Write(form.name, form.original);
            const std::string patchName = std::string("hack.") + format;
            const CliRun made = Run({"diff", "-f", "-o", patchName, form.name, "modified.bin"});
            ASSERT_EQ(made.status, 0) << made.err;
            EXPECT_TRUE(Holds(made.out, patchName + ": ")) << made.out;
            const CliRun applied = Run({"patch", "-f", "-o", "result", form.name, patchName});
            ASSERT_EQ(applied.status, 0) << applied.err;
            EXPECT_EQ(Read("result"), form.expected);
            EXPECT_EQ(applied.err, "");
        }
    }
}

TEST_F(PatchCommands, NamesTheResultAfterThePatchWithTheImagesExtension) {
    ASSERT_EQ(::mkdir((m_dir / "patches").c_str(), 0755), 0);
    Write("game.smd", ToSmd(m_original));
    Write("modified.bin", m_modified);
    ASSERT_EQ(Run({"diff", "-o", "patches/Hack.v2.bps", "game.smd", "modified.bin"}).status, 0);
    const CliRun run = Run({"patch", "game.smd", "patches/Hack.v2.bps"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out,
              "game.smd + patches/Hack.v2.bps -> patches/Hack.v2.smd (BPS applied to the plain "
              "image, written as an SMD image, " +
                  std::to_string(512 + 5 * kSmdBlock) + " bytes)\n");
    EXPECT_EQ(ReadFile(m_dir / "patches/Hack.v2.smd"), ToSmd(m_modified));

    // It never replaces a file without -f.
    WriteFile(m_dir / "patches/Hack.v2.smd", std::string("mine"));
    const CliRun again = Run({"patch", "game.smd", "patches/Hack.v2.bps"});
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(again.err, "tarvelo-cli: patches/Hack.v2.smd: exists; -f replaces it\n");
    EXPECT_EQ(ReadFile(m_dir / "patches/Hack.v2.smd"), Bytes({'m', 'i', 'n', 'e'}));

    // A patch beside its game, named like it, never has the result replace the game.
    ASSERT_EQ(Run({"diff", "-o", "game.ips", "game.smd", "modified.bin"}).status, 0);
    const CliRun beside = Run({"patch", "-f", "game.smd", "game.ips"});
    EXPECT_EQ(beside.status, 1);
    EXPECT_EQ(beside.err,
              "tarvelo-cli: game.smd: the result would replace game.smd; name it with -o\n");
    EXPECT_EQ(Read("game.smd"), ToSmd(m_original));
}

TEST_F(PatchCommands, RefusesAnImageThatIsNotThePatchsSource) {
    Write("original.bin", m_original);
    Write("modified.bin", m_modified);
    ASSERT_EQ(Run({"diff", "-o", "hack.bps", "original.bin", "modified.bin"}).status, 0);
    Bytes other = m_original;
    other[0x2000] ^= 1;
    Write("other.smd", ToSmd(other));

    const CliRun run = Run({"patch", "-o", "out.smd", "other.smd", "hack.bps"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "tarvelo-cli: other.smd: the patch is for an image of " +
                           std::to_string(m_original.size()) + " bytes with CRC32 " +
                           Crc(m_original) + "; the file's own bytes have CRC32 " +
                           Crc(ToSmd(other)) + " (" + std::to_string(ToSmd(other).size()) +
                           " bytes) and the plain image the SMD image holds " + Crc(other) + " (" +
                           std::to_string(other.size()) +
                           " bytes): not applied (--force applies it to the plain image)\n");
    EXPECT_FALSE(Exists("out.smd"));

    // --force applies it, but a result that is not the patch's target is never written.
    const CliRun forced = Run({"patch", "--force", "-o", "out.smd", "other.smd", "hack.bps"});
    EXPECT_EQ(forced.status, 1);
    EXPECT_TRUE(Holds(forced.err, "tarvelo-cli: hack.bps: the result has CRC32 ")) << forced.err;
    EXPECT_TRUE(Holds(forced.err, ", the patch expects " + Crc(m_modified) + ": not written"));
    EXPECT_FALSE(Exists("out.smd"));

    // The patched game itself is told apart.
    const CliRun done = Run({"patch", "-o", "out.bin", "modified.bin", "hack.bps"});
    EXPECT_EQ(done.status, 1);
    EXPECT_EQ(done.err,
              "tarvelo-cli: modified.bin: already patched: it holds the patch's result "
              "(CRC32 " +
                  Crc(m_modified) + ")\n");
}

// A patch made for the SMD file as it stands goes to its own bytes, and the result stays as made.
TEST_F(PatchCommands, AppliesToTheFilesOwnBytesWhereTheyAreTheSource) {
    const Bytes smd = ToSmd(m_original);
    Bytes changed = smd;
    changed[600] ^= 0xFF;
    Write("game.smd", smd);
    Write("raw.bps", patch::MakeBpsPatch(smd, changed));
    const CliRun run = Run({"patch", "-o", "out.smd", "game.smd", "raw.bps"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(Holds(run.out, "(BPS applied to the file's own bytes, written as an SMD image"))
        << run.out;
    EXPECT_EQ(Read("out.smd"), changed);
}

TEST_F(PatchCommands, ChecksumIsNotedOrRepairedAfterTheCrcCheck) {
    Bytes badSum = m_modified;
    PutBigEndian16(badSum, 0x18E, 0x1234);
    Write("original.bin", m_original);
    Write("modified.bin", badSum);
    ASSERT_EQ(Run({"diff", "-o", "hack.ips", "original.bin", "modified.bin"}).status, 0);
    const std::string computed = [&] {
        char text[8];
        std::snprintf(text, sizeof text, "%04X", ExpectedChecksum(badSum));
        return std::string(text);
    }();

    const CliRun noted = Run({"patch", "-o", "noted.bin", "original.bin", "hack.ips"});
    ASSERT_EQ(noted.status, 0) << noted.err;
    EXPECT_TRUE(Holds(noted.out, "noted.bin: note: stored checksum 1234, computed " + computed +
                                     " (--fix-checksum repairs it)\n"))
        << noted.out;
    EXPECT_EQ(Read("noted.bin"), badSum);

    const CliRun fixed =
        Run({"patch", "--fix-checksum", "-o", "fixed.bin", "original.bin", "hack.ips"});
    ASSERT_EQ(fixed.status, 0) << fixed.err;
    EXPECT_TRUE(Holds(fixed.out, "fixed.bin: checksum repaired: stored 1234, now " + computed))
        << fixed.out;
    EXPECT_EQ(Read("fixed.bin"), m_modified);
}

TEST_F(PatchCommands, RefusesDamagedPatchesAndWritesNothing) {
    Write("original.bin", m_original);
    Write("modified.bin", m_modified);
    ASSERT_EQ(Run({"diff", "-o", "hack.ups", "original.bin", "modified.bin"}).status, 0);
    Bytes ups = Read("hack.ups");
    Bytes damaged = ups;
    damaged[10] ^= 0x40;
    Write("damaged.ups", damaged);
    Write("short.ups", Bytes(ups.begin(), ups.begin() + 8));
    Write("notes.txt", Bytes{'h', 'i'});
    const struct {
        const char* patch;
        const char* says;
    } kCases[] = {
        {"damaged.ups", "tarvelo-cli: damaged.ups: "},
        {"short.ups",
         "tarvelo-cli: short.ups: the patch ends early, at byte 8, before its CRC32s\n"},
        {"notes.txt",
         "tarvelo-cli: notes.txt: not a patch: no IPS, BPS or UPS mark at its start\n"},
        {"missing.bps", "tarvelo-cli: missing.bps: File not found\n"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.patch);
        const CliRun run = Run({"patch", "-o", "out.bin", "original.bin", c.patch});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err.rfind(c.says, 0), 0u) << run.err;
        EXPECT_FALSE(Exists("out.bin"));
    }
}

TEST_F(PatchCommands, InfoShowsFormatSizesAndCrcs) {
    Write("original.bin", m_original);
    Write("modified.bin", m_modified);
    ASSERT_EQ(Run({"diff", "-o", "hack.bps", "original.bin", "modified.bin"}).status, 0);
    ASSERT_EQ(Run({"diff", "-o", "hack.ips", "original.bin", "modified.bin"}).status, 0);
    const Bytes bps = Read("hack.bps");
    const CliRun run = Run({"patch", "--info", "hack.bps", "hack.ips"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(Holds(run.out, "hack.bps: BPS patch, " + std::to_string(bps.size()) + " bytes, "))
        << run.out;
    EXPECT_TRUE(Holds(run.out, "  source: " + std::to_string(m_original.size()) + " bytes, CRC32 " +
                                   Crc(m_original) + "\n"));
    EXPECT_TRUE(Holds(run.out, "  target: " + std::to_string(m_modified.size()) + " bytes, CRC32 " +
                                   Crc(m_modified) + "\n"));
    EXPECT_TRUE(Holds(run.out, "  patch CRC32: " +
                                   HexCrc32(patch::Crc32Of(std::span(bps).first(bps.size() - 4))) +
                                   ", correct\n"));
    EXPECT_TRUE(Holds(run.out, "hack.ips: IPS patch, "));
    EXPECT_TRUE(Holds(run.out, "  writes up to byte " + std::to_string(m_modified.size()) + "\n"));
}

TEST_F(PatchCommands, DatNamesTheGameThePatchIsFor) {
    Write("original.bin", m_original);
    Write("modified.bin", m_modified);
    ASSERT_EQ(Run({"diff", "-o", "hack.bps", "original.bin", "modified.bin"}).status, 0);
    WriteFile(m_dir / "games.dat",
              XmlDat({{"Test Game (World)", "Test Game (World).md",
                       std::to_string(m_original.size()), Crc(m_original), "", ""}},
                     "Sega - Mega Drive"));
    Write("wrong.bin", m_modified);
    Bytes other = m_original;
    other[0x3000] ^= 1;
    Write("other.bin", other);
    const CliRun run =
        Run({"patch", "--dat", "games.dat", "-o", "out.bin", "other.bin", "hack.bps"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "hack.bps: this patch is for: Test Game (World) (Sega - Mega Drive)\n");
    EXPECT_TRUE(Holds(run.err, "tarvelo-cli: other.bin: the patch is for an image of ")) << run.err;
    const CliRun info = Run({"patch", "--info", "--dat", "games.dat", "hack.bps"});
    EXPECT_TRUE(Holds(info.out, "hack.bps: this patch is for: Test Game (World)")) << info.out;
}

TEST_F(PatchCommands, DiffTakesTheFormatFromTheNameOrTheOption) {
    Write("original.bin", m_original);
    Write("modified.bin", m_modified);
    const CliRun unnamed = Run({"diff", "-o", "hack.patch", "original.bin", "modified.bin"});
    EXPECT_EQ(unnamed.status, 2);
    EXPECT_TRUE(Holds(unnamed.err, "names no patch format")) << unnamed.err;
    const CliRun named =
        Run({"diff", "--format", "ups", "-o", "hack.patch", "original.bin", "modified.bin"});
    ASSERT_EQ(named.status, 0) << named.err;
    const Bytes made = Read("hack.patch");
    EXPECT_EQ(Bytes(made.begin(), made.begin() + 4), (Bytes{'U', 'P', 'S', '1'}));
    const CliRun taken =
        Run({"diff", "--format", "ups", "-o", "hack.patch", "original.bin", "modified.bin"});
    EXPECT_EQ(taken.status, 1);
    EXPECT_EQ(taken.err, "tarvelo-cli: hack.patch: exists; -f replaces it\n");
}

}  // namespace
