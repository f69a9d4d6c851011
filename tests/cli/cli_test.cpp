// tarvelo-cli as a user runs it: the real program in a folder of images, its output, its exit
// status and what it leaves on the disk.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <QString>
#include <QStringList>

#include "cli_runner.h"
#include "conversion_write_cases.h"
#include "disk_faults.h"
#include "engines/sound_engine_table.h"
#include "gems/gems_fix_run.h"
#include "gems/pitch_tables.h"
#include "rom/multi_writer.h"
#include "rom/rom_header.h"
#include "rom/smd_convert.h"
#include "test_support.h"

using namespace tarvelo;
using namespace tarvelo::test;

namespace {

// The hint after a usage error: the command's own help where the slip is within a command.
std::string UsageHint(const std::vector<std::string>& args) {
    // The first argument must equal a command's name exactly. So {"info", "-x"} gets the hint for
    // info, while {"--version", "a.bin"} falls through to the general one.
    for (const char* command :
         {"info", "checksum", "smd2bin", "gems", "multi", "engines", "verify", "rename"})
        if (!args.empty() && args[0] == command)
            return std::string("Try 'tarvelo-cli ") + command + " --help' for more information.\n";
    // Reached with no arguments, with an unknown command, and when an option stands first.
    return "Try 'tarvelo-cli --help' for more information.\n";
}

using CliResult = CliRun;

// The iterator range copies NUL bytes too, where a C string would end at the first one.
std::string AsText(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// Runs the program in `folder` with no shell in between, so arguments reach it as given.
CliResult RunCliIn(const std::string& folder, const std::vector<std::string>& args,
                   const std::string& stdoutPath = {}) {
    // With an empty stdoutPath the output goes to a temporary file and comes back in `out`. With a
    // path given, `out` stays empty and the caller has to look at that path.
    return RunCliProgram(folder, args, stdoutPath);
}

// Gives four upper-case digits with leading zeros, as the program prints checksums: 0x1A3 becomes
// "01A3". A 16-bit value needs at most four digits, so eight bytes hold the text and its end.
std::string Hex4(std::uint16_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(value));
    return text;
}

// The checksum stands at 0x18E with the high byte first: 0x12 0x34 reads as 0x1234. at() throws
// for an image shorter than 0x190 bytes, so a wrong test image fails loudly instead of reading
// past its end.
std::uint16_t StoredChecksum(const Bytes& image) {
    return static_cast<std::uint16_t>((image.at(0x18E) << 8) | image.at(0x18F));
}

// Stores each word low byte first and moves on by two bytes: 0x1234 at 0x301 puts 0x34 at 0x301
// and 0x12 at 0x302. Writing byte by byte lets a table start at an odd offset, and at() throws
// when the words run past the image.
template <typename Words>
void PlaceWords(Bytes& image, std::size_t offset, const Words& words) {
    for (auto word : words) {
        image.at(offset++) = static_cast<std::uint8_t>(word & 0xFF);
        image.at(offset++) = static_cast<std::uint8_t>((word >> 8) & 0xFF);
    }
}

// An image holding the GEMS tables of scale 1, which a run finds and rewrites.
Bytes ImageWithGemsTables() {
    // The tables go in after the image is made and the header checksum is not renewed here, so
    // tests must not expect the stored value to match.
    Bytes image = MakeRomImage(4096);
    // The FM table starts at an odd offset, so a search that steps over even offsets would miss
    // it. It has to fit in the 255 bytes from 0x301 to 0x3FF, because the PSG table is placed
    // afterwards and would overwrite its end.
    PlaceWords(image, 0x301, BuildFmTable(1.0));
    PlaceWords(image, 0x400, BuildPsgTable(1.0));
    return image;
}

// Common ground of the tests: one folder in which the files are laid out, the program is run and
// the results are read back. The aliases such as CliInfo only give groups of tests their own suite
// name; CliKinds, CliGems, CliMulti and CliUsage add files or parameters to it.
class CliTest : public testing::Test {
  protected:
    // The child's working folder is m_dir, so tests pass bare names, and the messages they compare
    // hold those names without a temporary path in front.
    CliResult Run(const std::vector<std::string>& args) { return RunCliIn(m_dir.path(), args); }
    void Write(const std::string& name, const Bytes& bytes) { WriteFile(m_dir / name, bytes); }
    Bytes Read(const std::string& name) { return ReadFile(m_dir / name); }

    // GoogleTest builds a new fixture object for each test, and for each parameter of a TEST_P, so
    // no test sees the files of another.
    TempDir m_dir;
};

// --- info ---

// The DAT commands run in a partner program; copied away from it, tarvelo-cli says so for
// them and still does the rest. The line alone decides, before anything is printed: a hand-on
// never follows lines of its own (which the partner would print again).
TEST_F(CliTest, WithoutItsPartnerTheDatCommandsSaySoAndTheOthersWork) {
    // Holds a copy of the program and nothing else, so no partner can be found next to it.
    const TempDir alone;
    std::filesystem::copy_file(TARVELO_CLI_PATH, alone / "tarvelo-cli");
    const Bytes game = MakeRomImage();
    Bytes changed = game;
    // Flipping one byte makes the two images differ in exactly one place, which gives the patches
    // something to record.
    changed[0x300] ^= 0xFF;
    Write("game.bin", game);
    Write("changed.bin", changed);
    // The same bytes as game.bin under an archive's name. As game.bin is patched without the
    // partner and game.zip is not, the cases below show that the name alone sends a file there.
    Write("game.zip", game);
    WriteFile(m_dir / "games.dat",
              "game ( name \"Game\" rom ( name \"game.bin\" size 1 crc 00000000 ) )\n");
    // Starts the copy in `alone` instead of the program at TARVELO_CLI_PATH, in the same folder of
    // files.
    const auto run = [&](const std::vector<std::string>& args) {
        return RunCliProgram(m_dir.path(), args, {}, alone / "tarvelo-cli");
    };
    // IPS and UPS patches of plain files are made and applied without the partner.
    const CliResult made = run({"diff", "-o", "hack.ips", "game.bin", "changed.bin"});
    // An assertion that stops the test, since the patch command and two of the cases below need
    // hack.ips.
    ASSERT_EQ(made.status, 0) << made.err;
    const CliResult applied = run({"patch", "-o", "out.bin", "game.bin", "hack.ips"});
    EXPECT_EQ(applied.status, 0) << applied.err;
    // Compared inside EXPECT_TRUE, so that a mismatch does not print two whole images.
    EXPECT_TRUE(ReadFile(m_dir / "out.bin") == changed);
    // hack.ups is used again below, where --info with a DAT needs the partner although both
    // patches were made without it.
    EXPECT_EQ(run({"diff", "-o", "hack.ups", "game.bin", "changed.bin"}).status, 0);

    // The text ends in the system's wording for ENOENT, and the same sentence is expected for
    // every command in the list below.
    const std::string cannot =
        "tarvelo-cli: tarvelo-cli-dat, which verify, rename, info --json, DATs, archives and "
        "making BPS patches need, cannot be started: No such file or directory\n";
    // The first element spells out its type so that the list is one of vectors of strings; the
    // braces after it then convert by themselves.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"verify", "--dat", "games.dat", "game.bin"},
          {"rename", "--dat", "games.dat", "game.bin"},
          {"info", "--json", "game.bin"},
          {"patch", "--info", "hack.ips", "hack.ups", "--dat", "games.dat"},
          {"patch", "-o", "zipped.bin", "game.zip", "hack.ips"},
          {"diff", "-o", "hack.bps", "game.bin", "changed.bin"},
          {"diff", "-o", "zipped.ips", "game.bin", "game.zip"}}) {
        SCOPED_TRACE(args[0] + " " + args[1]);
        const CliResult result = run(args);
        EXPECT_EQ(result.status, 1);
        // Empty output matters most for info --json, where an opening bracket printed before the
        // failure would leave a script with half an array.
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, cannot);
    }
    // The same command without --json, run after the failures, shows that it is the option and not
    // the command that needs the partner.
    const CliResult info = run({"info", "game.bin"});
    EXPECT_EQ(info.status, 0);
    EXPECT_NE(info.out, "");
    // The outputs named in the refused commands, zipped.bin, hack.bps and zipped.ips, are missing
    // from this set: a command that cannot start the partner must not leave an empty or partial
    // file behind.
    EXPECT_EQ(FolderEntries(m_dir.path()),
              (std::set<std::string>{"game.bin", "changed.bin", "game.zip", "games.dat", "hack.ips",
                                     "hack.ups", "out.bin"}));
}

// Out of the build tree tarvelo-cli runs only the partner under the libexec folder, never a
// copy that lies beside it; the partner refuses to run for a tarvelo-cli of another version.
TEST_F(CliTest, ThePartnerIsTheInstalledOneOfTheSameVersion) {
    const TempDir alone;
    std::filesystem::copy_file(TARVELO_CLI_PATH, alone / "tarvelo-cli");
    WriteFile(alone / "tarvelo-cli-dat", "#!/bin/sh\necho beside\n");
    ::chmod((alone / "tarvelo-cli-dat").c_str(), 0755);
    Write("game.bin", MakeRomImage());
    const CliResult beside =
        RunCliProgram(m_dir.path(), {"info", "--json", "game.bin"}, {}, alone / "tarvelo-cli");
    EXPECT_EQ(beside.status, 1);
    EXPECT_EQ(beside.out, "");
    // The same message as with no partner at all: the one lying beside the program is not even
    // mentioned.
    EXPECT_EQ(beside.err,
              "tarvelo-cli: tarvelo-cli-dat, which verify, rename, info --json, DATs, archives and "
              "making BPS patches need, cannot be started: No such file or directory\n");

    // The partner that stands next to the program under test. It is started directly here, without
    // tarvelo-cli in front of it.
    const std::string partner =
        std::filesystem::path(TARVELO_CLI_PATH).parent_path() / "tarvelo-cli-dat";
    // Must be set before the run, because SpawnCli hands this process's environment to the child.
    // The partner compares the value with its own version and names both in its refusal.
    const ScopedEnvironment other("TARVELO_CLI_VERSION", "0.0.0-other");
    const CliResult mismatch =
        RunCliProgram(m_dir.path(), {"info", "--json", "game.bin"}, {}, partner);
    EXPECT_EQ(mismatch.status, 1);
    EXPECT_EQ(mismatch.out, "");
    EXPECT_EQ(mismatch.err, std::string("tarvelo-cli: tarvelo-cli-dat ") + TARVELO_VERSION +
                                " is not the partner of tarvelo-cli 0.0.0-other: install the two "
                                "again together\n");
}

using CliInfo = CliTest;

// The panel's text of MakeRomImage(4096) with a Latin-1 letter and a NUL in its titles.
Bytes InfoImage() {
    Bytes image = MakeRomImage(4096);
    image[0x121] = 0xF1;  // с in code page 1251
    image[0x155] = 0x00;
    return image;
}

// Only the two checksums are taken from `image`; the sizes and titles are fixed text. It therefore
// fits InfoImage() alone, and a test that changes a title has to change the expected text as well.
// Each title is 18 characters and 30 blanks, the 48 bytes of its field.
std::string InfoImageText(const Bytes& image) {
    return "platform: SEGA MEGA DRIVE \n"
           "copyright: (C)SEGA 1991.APR\n"
           "D-name: T\u0441ST GAME DOMESTIC" +
           std::string(30, ' ') +
           "\n"
           "O-name: TEST  AME OVERSEAS" +
           std::string(30, ' ') +
           "\n"
           "type: Game\n"
           "version:  00001009-0\n"
           "country: JUE             \n"
           "ROM size: 4096\n"
           "File size: 4096\n"
           "hdr CRC=" +
           Hex4(StoredChecksum(image)) + "\nfile CRC=" + Hex4(ExpectedChecksum(image)) +
           "\n"
           "supported I/O devices:\n"
           "> 3-button joypad\n" +
           std::string(40, ' ') + "\n";
}

// The text for MakeSmdImage(8, 8, 0xFF): a header of 512 bytes and 8 blocks of 16384 bytes make
// 131584.
constexpr char kSmdText[] = "# blocks: 8\nSplit: Yes\nRom size: 131584\nFile size: 131584\n";

TEST_F(CliInfo, ShowsThePanelTextReadablyWithLfLineEnds) {
    const Bytes image = InfoImage();
    Write("game.bin", image);
    // The suffix in capitals must be taken for .smd all the same.
    Write("GAME.SMD", MakeSmdImage(8, 8, 0xFF));

    const CliResult plain = Run({"info", "game.bin"});
    EXPECT_EQ(plain.status, 0);
    EXPECT_EQ(plain.out, InfoImageText(image));
    EXPECT_EQ(plain.err, "");

    const CliResult smd = Run({"info", "GAME.SMD"});
    EXPECT_EQ(smd.status, 0);
    EXPECT_EQ(smd.out, kSmdText);
}

// The panel shows a CR LF in a field as a line break; on the terminal it would add a line that
// a script takes for a field of its own.
TEST_F(CliInfo, AFieldKeepsToItsLineAndShowsItsLineBreaksEscaped) {
    Bytes image = InfoImage();
    // Eighteen bytes with a line break, what looks like a field of its own, and a backslash at the
    // end. They also cover the changed letter at 0x121, so that one is gone from the expected
    // title.
    const std::string title = "A\r\nplatform: FAKE\\";
    std::copy(title.begin(), title.end(), image.begin() + 0x120);
    Write("game.bin", image);

    const CliResult result = Run({"info", "game.bin"});

    EXPECT_EQ(result.status, 0);
    std::string expected = InfoImageText(image);
    // The backslash of the title is doubled, which keeps a real backslash apart from the ones that
    // begin an escape.
    const std::string shownTitle = "A\\r\\nplatform: FAKE\\\\";
    // The 8 is the length of "D-name: ", so `at` points to the title's first byte. The replacement
    // counts bytes of UTF-8: the 18 characters take 19 bytes, as the Cyrillic letter needs two.
    const std::size_t at = expected.find("D-name: ") + 8;
    // The title covers the field's first 18 bytes, "T\u0441ST GAME DOMESTIC" in the panel.
    expected.replace(at, std::string("T\u0441ST GAME DOMESTIC").size(), shownTitle);
    EXPECT_EQ(result.out, expected);
}

TEST_F(CliInfo, BatchTitlesEachImageAndGoesOnAfterFailures) {
    const Bytes image = InfoImage();
    Write("a.gen", image);
    Write("c.smd", MakeSmdImage(8, 8, 0xFF));
    // A file that exists but has no image suffix, so the batch meets two different reasons to
    // fail.
    Write("notes.txt", Bytes{'h', 'i'});

    const CliResult result = Run({"info", "a.gen", "missing.bin", "c.smd", "notes.txt"});

    // One failed file is enough for status 1, although two images were shown.
    EXPECT_EQ(result.status, 1);
    // The blank line stands between images that were shown. A file that failed leaves neither a
    // title nor a blank line on standard output.
    EXPECT_EQ(result.out,
              "==> a.gen <==\n" + InfoImageText(image) + "\n==> c.smd <==\n" + kSmdText);
    EXPECT_EQ(result.err,
              "tarvelo-cli: missing.bin: File not found\n"
              "tarvelo-cli: notes.txt: not a .bin, .gen, .md or .smd image\n");
}

TEST_F(CliInfo, ReportsWhatKeepsAnImageFromBeingRead) {
    // 0x150 is 336 bytes, which reaches the titles but not the end of the header at 0x200.
    Write("short.bin", Bytes(0x150, 0));
    Write("empty.smd", Bytes{});
    // The suffix is that of an image, so the name passes and the refusal has to come from what
    // stands there.
    std::filesystem::create_directory(m_dir / "folder.bin");
    struct Case {
        const char* file;
        const char* message;
    };
    // No file called "image" is created. Its message is about the suffix and not "File not found",
    // so the name is judged before the disk is asked.
    constexpr Case kCases[] = {
        {"missing.smd", "File not found"},
        {"short.bin", "too short for a cartridge header (336 bytes)"},
        {"empty.smd", "empty file"},
        {"folder.bin", "a folder (give -r to take the images in it)"},
        {"image", "not a .bin, .gen, .md or .smd image"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.file);
        const CliResult result = Run({"info", c.file});
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, std::string("tarvelo-cli: ") + c.file + ": " + c.message + "\n");
    }
}

TEST_F(CliInfo, JsonGivesEveryFieldAsOneArray) {
    Bytes image = InfoImage();
    // Replaces the first three letters of the overseas title with Q, a quote and a backslash, the
    // two characters that JSON has to escape. The rest, "T", a blank and the NUL, follows as
    // before.
    Put(image, 0x150, "Q\"\\");
    Write("a.bin", image);
    // Eight real blocks with a block count of 0 in the header, which counts as 256. RomSize
    // follows the count, 256 * 16384 + 512 = 4194816, while FileSize is what lies on the disk, 8 *
    // 16384 + 512 = 131584.
    Write("b.smd", MakeSmdImage(8, 0, 0));

    const CliResult result = Run({"info", "--json", "a.bin", "missing.bin", "b.smd"});

    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "tarvelo-cli: missing.bin: File not found\n");
    const std::string& json = result.out;
    EXPECT_TRUE(
        json.starts_with("[\n  {\n    \"file\": \"a.bin\",\n    \"kind\": \"plain\",\n"
                         "    \"system\": \"Mega Drive\",\n"))
        << json;
    EXPECT_TRUE(json.ends_with("\n  }\n]\n")) << json;
    const std::string expected[] = {
        "\"Platform\": {\"text\": \"SEGA MEGA DRIVE \", \"hex\": "
        "\"53454741204D45474120445249564520\"}",
        "\"DName\": {\"text\": \"T\u0441ST GAME DOMESTIC",
        "\"hex\": \"54F1535420",
        "\"OName\": {\"text\": \"Q\\\"\\\\T  AME OVERSEAS",
        "\"RomType\": {\"text\": \"GM\", \"hex\": \"474D\"}",
        "\"Version\": {\"text\": \" 00001009-0\"",
        "\"HdrCrc\": " + std::to_string(StoredChecksum(image)) + ",",
        "\"FileCrc\": " + std::to_string(ExpectedChecksum(image)) + ",",
        "\"IoDevices\": {\"text\": \"J               \"",
        "\"RomStart\": 0,",
        "\"RomEnd\": 4095,",
        "\"RomSize\": 4096,",
        "\"FileSize\": 4096,",
        "\"Modem\": {\"text\": \"            \"",
        "\"Memo\": {\"text\": \"",
        "\"Country\": {\"text\": \"JUE             \"",
        "\"productCode\": {\"text\": \"GM 00001009-00\", \"hex\": "
        "\"474D2030303030313030392D3030\"}",
        "\"region\": {\"letters\": [\"Japan\", \"Americas\", \"Europe\"], \"hexDigit\": null},\n"
        "    \"crc32\": \"",
        "  },\n  {\n    \"file\": \"b.smd\",\n    \"kind\": \"smd\",\n    \"system\": "
        "\"unknown\",\n"
        "    \"Blocks\": 256,\n"
        "    \"blockCountByte\": 0,\n    \"Split\": false,\n    \"RomSize\": 4194816,\n"
        "    \"FileSize\": 131584,\n    \"productCode\": ",
    };
    for (const std::string& part : expected) EXPECT_NE(json.find(part), std::string::npos) << part;
}

// --- checksum ---

using CliChecksum = CliTest;

// A checksum that does not match is a result and not an error: its line goes to standard output
// and standard error stays empty, but the status is 1 as for a failure.
TEST_F(CliChecksum, ReportsOkAndBadWithBothValues) {
    const Bytes good = MakeRomImage(4096, true);
    const Bytes bad = MakeRomImage(2048, false);
    Write("good.bin", good);
    Write("bad.GEN", bad);
    // For a good image both values are the same, so ExpectedChecksum serves for the stored one
    // too.
    const std::string goodLine = "good.bin: OK stored " + Hex4(ExpectedChecksum(good)) +
                                 " computed " + Hex4(ExpectedChecksum(good)) + "\n";

    const CliResult both = Run({"checksum", "good.bin", "bad.GEN"});
    EXPECT_EQ(both.status, 1);
    EXPECT_EQ(both.out, goodLine + "bad.GEN: BAD stored " + Hex4(StoredChecksum(bad)) +
                            " computed " + Hex4(ExpectedChecksum(bad)) + "\n");
    EXPECT_EQ(both.err, "");

    const CliResult goodOnly = Run({"checksum", "good.bin"});
    EXPECT_EQ(goodOnly.status, 0);
    EXPECT_EQ(goodOnly.out, goodLine);
    // Without --fix even a bad image is left as it stands.
    EXPECT_EQ(Read("bad.GEN"), bad);
}

TEST_F(CliChecksum, FixChangesExactlyTheTwoChecksumBytesOfEachBadImage) {
    const Bytes good = MakeRomImage(4096, true);
    const Bytes bad1 = MakeRomImage(4096, false);
    const Bytes bad2 = MakeRomImage(1001, false);  // odd length: the last byte counts high
    Write("bad1.bin", bad1);
    Write("good.bin", good);
    Write("bad2.gen", bad2);

    // The good image stands between the bad ones, to show that the repair passes over it and still
    // reaches the last.
    const CliResult fixed = Run({"checksum", "--fix", "bad1.bin", "good.bin", "bad2.gen"});

    // A bad image that was repaired counts as success, unlike in a run that only checks.
    EXPECT_EQ(fixed.status, 0);
    EXPECT_EQ(fixed.err, "");
    EXPECT_EQ(Read("good.bin"), good);
    for (const auto& [name, before] : {std::pair{"bad1.bin", bad1}, std::pair{"bad2.gen", bad2}}) {
        SCOPED_TRACE(name);
        const Bytes after = Read(name);
        // Stops the test when the sizes differ, since the loop below indexes `before` by the size
        // of `after`.
        ASSERT_EQ(after.size(), before.size());
        // Collects the offsets that differ. The comparison holds only if both checksum bytes
        // change, so a new test image needs a stored value that differs from the computed one in
        // its high byte and in its low byte.
        std::set<std::size_t> changed;
        for (std::size_t i = 0; i < after.size(); ++i)
            if (after[i] != before[i]) changed.insert(i);
        EXPECT_EQ(changed, (std::set<std::size_t>{0x18E, 0x18F}));
        // The sum is computed over the image before the repair. Writing the new value must not
        // alter that sum, and the second run below confirms it by finding nothing bad.
        EXPECT_EQ(StoredChecksum(after), ExpectedChecksum(before));
        EXPECT_NE(
            fixed.out.find(std::string(name) + ": BAD stored " + Hex4(StoredChecksum(before)) +
                           " computed " + Hex4(ExpectedChecksum(before)) + ", fixed\n"),
            std::string::npos)
            << fixed.out;
    }

    const CliResult again = Run({"checksum", "bad1.bin", "good.bin", "bad2.gen"});
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(again.out.find("BAD"), std::string::npos) << again.out;
}

// Of the four files the last is the one that can be repaired, so the run has to get past three
// failures of different kinds to reach it.
TEST_F(CliChecksum, BatchGoesOnAfterFilesItCannotCheckOrFix) {
    const Bytes bad = MakeRomImage(4096, false);
    const Bytes locked = MakeRomImage(2048, false);
    const Bytes smd = MakeSmdImage(1, 1);
    Write("bad.bin", bad);
    Write("locked.bin", locked);
    MakeReadOnly(m_dir / "locked.bin");
    Write("copy.smd", smd);

    const CliResult result =
        Run({"checksum", "--fix", "locked.bin", "missing.bin", "copy.smd", "bad.bin"});

    EXPECT_EQ(result.status, 1);
    // The locked image was read, so it has a verdict, but without ", fixed"; the reason stands on
    // standard error. The missing file and the SMD image get no verdict at all.
    EXPECT_EQ(result.out, "locked.bin: BAD stored " + Hex4(StoredChecksum(locked)) + " computed " +
                              Hex4(ExpectedChecksum(locked)) + "\nbad.bin: BAD stored " +
                              Hex4(StoredChecksum(bad)) + " computed " +
                              Hex4(ExpectedChecksum(bad)) + ", fixed\n");
    EXPECT_EQ(result.err,
              "tarvelo-cli: locked.bin: File access denied\n"
              "tarvelo-cli: missing.bin: File not found\n"
              "tarvelo-cli: copy.smd: SMD image: only a plain image's checksum is checked and "
              "repaired\n");
    // A failed repair must leave the image whole, not cut short or partly written.
    EXPECT_EQ(Read("locked.bin"), locked);
    EXPECT_EQ(Read("copy.smd"), smd);
    EXPECT_EQ(StoredChecksum(Read("bad.bin")), ExpectedChecksum(bad));
}

// --- smd2bin ---

using CliSmdToBin = CliTest;

TEST_F(CliSmdToBin, ConvertsEachImageBesideItAsTheWindowDoes) {
    // The library writes its .bin beside the input. Running it in a folder of its own keeps its
    // files apart from those the program has to produce.
    const TempDir reference;
    const Bytes first = MakeSmdImage(3, 3);
    const Bytes second = MakeSmdImage(2, 2, 0xFF);
    Write("first.SMD", first);
    Write("second.smd", second);
    Write("notes.txt", Bytes{'x'});
    WriteFile(reference / "first.smd", first);
    WriteFile(reference / "second.smd", second);

    const CliResult result =
        Run({"smd2bin", "first.SMD", "missing.smd", "notes.txt", "second.smd"});

    EXPECT_EQ(result.status, 1);
    // The input is named as it was typed, capitals included, and the output gets a lower-case .bin
    // in place of the suffix.
    EXPECT_EQ(result.out, "first.SMD -> first.bin\nsecond.smd -> second.bin\n");
    EXPECT_EQ(result.err,
              "tarvelo-cli: missing.smd: File not found\n"
              "tarvelo-cli: notes.txt: not a .smd image\n");
    // The program finds the block count by itself; the library call is given it, 3 here and 2
    // below, matching the images made above.
    EXPECT_EQ(Read("first.bin"), ReadFile(ConvertSmdToBin(reference / "first.smd", 3)));
    EXPECT_EQ(Read("second.bin"), ReadFile(ConvertSmdToBin(reference / "second.smd", 2)));
    // The whole listing is compared, so a file left over from the failed names or from the writing
    // would show.
    EXPECT_EQ(
        FolderEntries(m_dir.path()),
        (std::set<std::string>{"first.SMD", "first.bin", "second.smd", "second.bin", "notes.txt"}));
}

// --- files as real collections hold them: known by their bytes ---

class CliKinds : public CliTest {
  protected:
    // Two names that contradict their bytes, a byte-swapped image, and game.md whose name and
    // bytes agree. GoogleTest calls this before each test body, when m_plain already has its
    // value.
    void SetUp() override {
        Write("plain.smd", m_plain);
        Write("copy.bin", MakeSmdOf(m_plain));
        Write("swapped.bin", SwapPairs(m_plain));
        Write("game.md", m_plain);
    }
    // Exactly two SMD blocks of 16384 bytes, hence "# blocks: 2" for its copy.
    const Bytes m_plain = MakeRomImage(2 * 16384);
};

TEST_F(CliKinds, InfoSaysWhatEachFileIs) {
    struct Case {
        const char* file;
        const char* start;
    };
    // A "kind:" line comes first where the name or the byte order would mislead. game.md has none,
    // and its text starts with the platform at once.
    constexpr Case kCases[] = {
        {"plain.smd", "kind: plain image named .smd\nplatform: SEGA MEGA DRIVE \n"},
        {"copy.bin", "kind: SMD image named .bin\n# blocks: 2\nSplit: No\n"},
        {"swapped.bin", "kind: byte-swapped image\nplatform: SEGA MEGA DRIVE \n"},
        {"game.md", "platform: SEGA MEGA DRIVE \n"},
    };
    // Only the start of the text is compared, which is where the kind shows.
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.file);
        const CliResult result = Run({"info", c.file});
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, "");
        EXPECT_TRUE(result.out.starts_with(c.start)) << result.out;
    }
    // A byte-swapped image shows the checksum the console computes over the image it holds.
    EXPECT_NE(
        Run({"info", "swapped.bin"}).out.find("file CRC=" + Hex4(ExpectedChecksum(m_plain)) + "\n"),
        std::string::npos);
}

// The bytes decide and not the name: plain.smd is repaired in spite of its suffix, copy.bin is
// refused in spite of its own.
TEST_F(CliKinds, TheRepairWritesOnlyIntoPlainImages) {
    const CliResult result =
        Run({"checksum", "--fix", "copy.bin", "swapped.bin", "plain.smd", "game.md"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              "tarvelo-cli: copy.bin: SMD image named .bin: only a plain image's checksum is "
              "checked and repaired\n"
              "tarvelo-cli: swapped.bin: byte-swapped image: only a plain image's checksum is "
              "checked and repaired\n");
    // What a repaired image must look like: the same bytes with the two at 0x18E replaced, high
    // byte first. Both plain files start from the same image, so one expectation serves for both.
    Bytes repaired = m_plain;
    PutBigEndian16(repaired, 0x18E, ExpectedChecksum(m_plain));
    EXPECT_EQ(Read("copy.bin"), MakeSmdOf(m_plain));
    EXPECT_EQ(Read("swapped.bin"), SwapPairs(m_plain));
    EXPECT_EQ(Read("plain.smd"), repaired);
    EXPECT_EQ(Read("game.md"), repaired);
}

// The two refusals have different reasons. plain.smd holds nothing to convert, while the output of
// copy.bin would be copy.bin itself, and writing it would destroy the only source.
TEST_F(CliKinds, Smd2binConvertsOnlySmdImagesAndNeverOverItsInput) {
    const CliResult result = Run({"smd2bin", "plain.smd", "copy.bin"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err,
              "tarvelo-cli: plain.smd: plain image named .smd: no SMD image to convert\n"
              "tarvelo-cli: copy.bin: SMD image named .bin: its plain image would replace it; "
              "rename it to .smd first\n");
    // No plain.bin has appeared, so the refusal comes before an output is created.
    EXPECT_EQ(FolderEntries(m_dir.path()),
              (std::set<std::string>{"plain.smd", "copy.bin", "swapped.bin", "game.md"}));
    EXPECT_EQ(Read("copy.bin"), MakeSmdOf(m_plain));
}

TEST_F(CliKinds, SmdImagesOver4MiBConvertWhole) {
    // A mebibyte is 64 blocks, so these are 320 and 512 blocks. One byte in the header cannot hold
    // either number, so the count has to come from the size of the file.
    for (std::size_t mebibytes : {5u, 8u}) {
        SCOPED_TRACE(mebibytes);
        const Bytes plain = MakeRomImage(mebibytes << 20);
        Write("big.smd", MakeSmdOf(plain));
        const CliResult info = Run({"info", "big.smd"});
        EXPECT_TRUE(info.out.starts_with("# blocks: " + std::to_string(mebibytes * 64) + "\n"))
            << info.out;
        // The second round finds big.bin from the first, and without --force it would be refused.
        const CliResult result = Run({"smd2bin", "--force", "big.smd"});
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_TRUE(Read("big.bin") == plain);
    }
}

TEST_F(CliKinds, MultiRepairsOnlyPlainImagesAndSaysSo) {
    // Text without a cartridge header, under a suffix that other commands refuse. multi takes it
    // as a game and only declines to repair it.
    Write("notes.txt", Bytes(2048, 'a'));
    const CliResult result = Run({"multi", "-o", "out.bin", "--fix-crc", "--no-swap", "game.md",
                                  "copy.bin", "swapped.bin", "notes.txt"});
    // What was not repaired is reported on standard error, but the multi image is complete, so the
    // status is 0.
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err,
              "tarvelo-cli: copy.bin: checksum not repaired: SMD image named .bin, copied as it "
              "stands\n"
              "tarvelo-cli: swapped.bin: checksum not repaired: byte-swapped image, copied as it "
              "stands\n"
              "tarvelo-cli: notes.txt: no cartridge header: not fixed, copied as it stands\n");
    // --fix-crc writes into the game's own file, not just into the copy in the output. The other
    // three sources must come out unchanged.
    Bytes repaired = m_plain;
    PutBigEndian16(repaired, 0x18E, ExpectedChecksum(m_plain));
    EXPECT_EQ(Read("game.md"), repaired);
    EXPECT_EQ(Read("copy.bin"), MakeSmdOf(m_plain));
    EXPECT_EQ(Read("swapped.bin"), SwapPairs(m_plain));
    EXPECT_EQ(Read("notes.txt"), Bytes(2048, 'a'));
}

TEST_F(CliKinds, CyrillicAndJapaneseTitlesReadInTheirScript) {
    const Bytes image = MakeCyrillicAndJapaneseTitledImage();
    Write("titles.bin", image);
    const CliResult text = Run({"info", "titles.bin"});
    EXPECT_NE(text.out.find("copyright: (C)X\u045FA\uFFFD 2024    \n"), std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find("D-name: \u041F\u0420\u0418\u0412\u0415\u0422 \u041C\u0418\u0420 "),
              std::string::npos)
        << text.out;
    // The two titles of this one image come out in different scripts, so the script is told for
    // each field and not once for the whole file.
    EXPECT_NE(text.out.find("O-name: \u9B54\u754C\u6751 \u30BD\u30CB\u30C3\u30AF "),
              std::string::npos)
        << text.out;
    // The JSON output has to decode the titles in the same way as the plain text.
    const CliResult json = Run({"info", "--json", "titles.bin"});
    EXPECT_NE(json.out.find("\"OName\": {\"text\": \"\u9B54\u754C\u6751 "), std::string::npos)
        << json.out;
}

TEST_F(CliKinds, JsonTellsTheKindTheBlocksTheProductCodeAndTheRegion) {
    // 5 MiB is 320 blocks. The header byte can hold only 320 - 256 = 64, and the JSON gives both:
    // "Blocks" with the true number and "blockCountByte" with the byte.
    Bytes plain = MakeRomImage(5 << 20);
    // Fourteen characters fill 0x180 to 0x18D and end just before the checksum at 0x18E.
    Put(plain, 0x180, "GM T-123456-07");
    // F is none of the letters J, U and E, so it is read as a hexadecimal digit. Its four bits are
    // all set, which gives all four areas. swapped.bin still has "JUE" and shows the other form,
    // with letters and no digit.
    Put(plain, 0x1F0, "F               ");
    Write("big.smd", MakeSmdOf(plain));
    const CliResult result = Run({"info", "--json", "big.smd", "swapped.bin"});
    EXPECT_EQ(result.status, 0) << result.err;
    const std::string expected[] = {
        "\"kind\": \"smd\",\n    \"system\": \"Mega Drive\",\n    \"Blocks\": 320,\n"
        "    \"blockCountByte\": 64,",
        "\"productCode\": {\"text\": \"GM T-123456-07\", \"hex\": "
        "\"474D20542D3132333435362D3037\"}",
        "\"region\": {\"letters\": [], \"hexDigit\": {\"digit\": \"F\", \"areas\": [\"Japan\", "
        "\"Asia\", \"Americas\", \"Europe\"]}}",
        "\"kind\": \"byte-swapped\",",
        "\"region\": {\"letters\": [\"Japan\", \"Americas\", \"Europe\"], \"hexDigit\": null}",
    };
    for (const std::string& part : expected)
        EXPECT_NE(result.out.find(part), std::string::npos) << part << "\n" << result.out;
}

// --- folders (-r) and JSON verdicts ---

using CliFolders = CliTest;

// Builds the line from the image as it was before the run, so for a repaired one the caller passes
// the old bytes and the suffix ", fixed".
std::string VerdictOf(const std::string& path, const Bytes& image, const char* suffix = "") {
    const bool ok = StoredChecksum(image) == ExpectedChecksum(image);
    return path + (ok ? ": OK" : ": BAD") + " stored " + Hex4(StoredChecksum(image)) +
           " computed " + Hex4(ExpectedChecksum(image)) + suffix + "\n";
}

// The order must not depend on the file system or the locale, a trash or a link back up the
// tree must not be walked into, and the images are those the command takes by name.
TEST_F(CliFolders, WalkTakesTheImagesInByteOrderOfTheirNames) {
    const Bytes good = MakeRomImage(1024, true);
    const Bytes bad = MakeRomImage(2048, false);
    // create_directory makes a single level, so a folder has to stand in this list before those
    // inside it. "sub" and "Sub" are two folders only on a file system that tells case apart.
    for (const char* folder : {"roms", "roms/sub", "roms/Sub", "roms/.Trash-0", "roms/sub/deep"})
        std::filesystem::create_directory(m_dir / folder);
    Write("roms/a.gen", bad);
    Write("roms/B.bin", good);
    Write("roms/notes.txt", Bytes{'x'});
    Write("roms/c.smd", MakeSmdImage(1, 1));
    Write("roms/Sub/y.BIN", good);
    Write("roms/sub/z.bin", good);
    Write("roms/sub/deep/w.bin", good);
    Write("roms/.Trash-0/x.bin", good);
    Write("outside.bin", good);
    // The target is relative to the link's own folder, roms/sub, so the link leads back to roms. A
    // walk that followed it would go round in circles.
    ASSERT_EQ(::symlink("..", (m_dir / "roms/sub/up").c_str()), 0);
    // A link to an image, unlike one to a folder, is taken, and it is reported under the link's
    // own name.
    ASSERT_EQ(::symlink("../outside.bin", (m_dir / "roms/linked.bin").c_str()), 0);

    // The slash after "roms" must not be doubled in the names that are printed.
    const CliResult result = Run({"checksum", "-r", "roms/", "outside.bin"});

    EXPECT_EQ(result.status, 1);  // a.gen is BAD
    // Capitals come before small letters in byte order: B, Sub, a, linked, sub. Within roms/sub,
    // "deep" comes before "z.bin". notes.txt and c.smd are passed over without a message, and
    // outside.bin comes last because the arguments keep their order.
    EXPECT_EQ(result.out, VerdictOf("roms/B.bin", good) + VerdictOf("roms/Sub/y.BIN", good) +
                              VerdictOf("roms/a.gen", bad) + VerdictOf("roms/linked.bin", good) +
                              VerdictOf("roms/sub/deep/w.bin", good) +
                              VerdictOf("roms/sub/z.bin", good) + VerdictOf("outside.bin", good));
    EXPECT_EQ(result.err, "");  // never a progress line into a file

    // info takes .smd images as well, so here c.smd is shown where checksum passed over it.
    const CliResult info = Run({"info", "--recursive", "roms/Sub", "roms/c.smd"});
    EXPECT_EQ(info.status, 0);
    EXPECT_TRUE(info.out.starts_with("==> roms/Sub/y.BIN <==\n")) << info.out;
    EXPECT_NE(info.out.find("\n==> roms/c.smd <==\n"), std::string::npos) << info.out;

    // Without -r a folder is an error of its own, and the other files are still done.
    const CliResult unasked = Run({"checksum", "roms", "outside.bin"});
    // The folder is an error even though nothing in it was looked at, and it does not keep
    // outside.bin from being checked.
    EXPECT_EQ(unasked.status, 1);
    EXPECT_EQ(unasked.out, VerdictOf("outside.bin", good));
    EXPECT_EQ(unasked.err, "tarvelo-cli: roms: a folder (give -r to take the images in it)\n");
    EXPECT_EQ(Read("roms/a.gen"), bad);
}

// Another user plants a link to a file outside the folder, or an image of their own, in a folder
// that root repairs: a walk reads and reports them but writes into neither. Named on the command
// line, the link is the user's choice and is written through.
TEST_F(CliFolders, TheRepairOfAWalkNeverWritesThroughALinkNorIntoAnotherUsersFile) {
    const Bytes bad = MakeRomImage(2048, false);
    std::filesystem::create_directory(m_dir / "roms");
    Write("outside.bin", bad);
    Write("roms/own.bin", bad);
    Write("roms/planted.bin", bad);
    ASSERT_EQ(::symlink("../outside.bin", (m_dir / "roms/evil.bin").c_str()), 0);
    // Giving a file to another user takes root. For anyone else planted.bin stays their own file,
    // and the test then expects it to be repaired like own.bin.
    const bool planted = ::geteuid() == 0;
    if (planted) {
        ASSERT_EQ(::chown((m_dir / "roms/planted.bin").c_str(), 65534, 65534), 0);
    }

    const CliResult result = Run({"checksum", "--fix", "-r", "roms"});

    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(Read("outside.bin"), bad);
    // All three get a verdict, since reading is allowed; ", fixed" is added only where the walk
    // wrote.
    EXPECT_EQ(result.out, VerdictOf("roms/evil.bin", bad) +
                              VerdictOf("roms/own.bin", bad, ", fixed") +
                              VerdictOf("roms/planted.bin", bad, planted ? "" : ", fixed"));
    // The errors follow the order of the walk, evil.bin before planted.bin, so the second one is
    // appended.
    std::string errors =
        "tarvelo-cli: roms/evil.bin: a link met in a folder is read but never written through; "
        "not fixed\n";
    if (planted) {
        EXPECT_EQ(Read("roms/planted.bin"), bad);
        errors += "tarvelo-cli: roms/planted.bin: " + std::string(kOtherOwnerText) + "\n";
    }
    EXPECT_EQ(result.err, errors);

    // The same link, named by the user. The write goes through it, so the change shows in
    // outside.bin.
    const CliResult named = Run({"checksum", "--fix", "roms/evil.bin"});
    EXPECT_EQ(named.status, 0) << named.err;
    EXPECT_NE(Read("outside.bin"), bad);
}

TEST_F(CliFolders, SmdToBinConvertsTheSmdImagesOfATree) {
    std::filesystem::create_directories(m_dir / "roms/sub");
    const Bytes smd = MakeSmdImage(1, 1);
    Write("roms/one.smd", smd);
    Write("roms/sub/two.SMD", smd);
    Write("roms/sub/plain.bin", MakeRomImage(1024));

    // plain.bin has no .smd suffix and is passed over, so the status stays 0. The same kind of
    // file named on the command line would be an error.
    const CliResult result = Run({"smd2bin", "-r", "roms"});

    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "roms/one.smd -> roms/one.bin\nroms/sub/two.SMD -> roms/sub/two.bin\n");
    EXPECT_EQ(FolderEntries(m_dir / "roms/sub"),
              (std::set<std::string>{"two.SMD", "two.bin", "plain.bin"}));
}

// Runs the program with standard error on a terminal of its own (the other end read here) and
// standard output into a file.
CliResult RunWithTerminalStderr(const std::string& folder, const std::vector<std::string>& args) {
    CliResult result;
    // O_NOCTTY keeps the new terminal from becoming the controlling terminal of the test process.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    // The other end can be opened only after grantpt and unlockpt, and the child opens it by name.
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        ADD_FAILURE() << "no terminal to test with";
        return result;
    }
    const TempDir streams;
    // ptsname returns a buffer that a later call may overwrite, so the name is copied into the
    // string at once. `true` makes SpawnCli open it for reading and writing, without creating or
    // truncating anything.
    const CliStreams paths{streams / "out", ::ptsname(master), true};
    const pid_t pid = SpawnCli(folder, args, paths);
    if (pid > 0) {
        // Read while it runs, so that a full terminal buffer never holds the program up.
        int wstatus = 0;
        // The state of the child is asked for first and the terminal is read second. The round
        // that sees the exit therefore still collects what the child wrote last; in the other
        // order those bytes could be lost.
        for (bool exited = false; !exited;) {
            // With WNOHANG waitpid gives 0 while the child runs and its pid once it has ended.
            // Only then does wstatus hold a status.
            exited = ::waitpid(pid, &wstatus, WNOHANG) == pid;
            pollfd ready{master, POLLIN, 0};
            // Waits up to 20 ms for output while the child runs, which keeps the loop from
            // spinning, and not at all once it has ended. A hang-up without data leaves the inner
            // loop, as there is nothing to read.
            while (::poll(&ready, 1, exited ? 0 : 20) > 0 && (ready.revents & POLLIN)) {
                char buffer[4096];
                const ssize_t count = ::read(master, buffer, sizeof buffer);
                // On Linux, reading a terminal whose other end is closed fails with an error
                // instead of giving 0, so both count as the end.
                if (count <= 0) break;
                result.err.append(buffer, static_cast<std::size_t>(count));
            }
        }
        // A child ended by a signal leaves the status at -1, which no test takes for an exit
        // status.
        if (WIFEXITED(wstatus)) result.status = WEXITSTATUS(wstatus);
        // Read after the loop, when the child has ended and its output is complete.
        result.out = AsText(ReadFile(paths.out));
    }
    ::close(master);
    return result;
}

// The progress line belongs on a terminal only, and must be gone when the run ends.
TEST_F(CliFolders, ProgressLineOnATerminalOnly) {
    std::filesystem::create_directory(m_dir / "roms");
    const Bytes good = MakeRomImage(1024, true);
    for (const char* name : {"roms/a.bin", "roms/b.bin", "roms/c.bin"}) Write(name, good);

    // The same command twice, once with standard error on a terminal and once into a file.
    // Standard output must be the same in both.
    const CliResult terminal = RunWithTerminalStderr(m_dir.path(), {"checksum", "-r", "roms"});
    const CliResult piped = Run({"checksum", "-r", "roms"});

    EXPECT_EQ(terminal.status, 0);
    EXPECT_EQ(terminal.out, piped.out);
    // The carriage return goes back to the start of the line, and ESC [K clears what an earlier,
    // longer text left to the right.
    EXPECT_TRUE(terminal.err.starts_with("\rfiles found: 1\x1B[K")) << terminal.err;
    EXPECT_TRUE(terminal.err.ends_with("\r\x1B[K")) << terminal.err;
    // A line feed would leave a progress text standing and begin a new line, so not a single one
    // may appear.
    EXPECT_EQ(terminal.err.find('\n'), std::string::npos) << terminal.err;
    EXPECT_EQ(piped.err, "");

    // Files named one by one are no walk: nothing to show.
    const CliResult named = RunWithTerminalStderr(m_dir.path(), {"checksum", "roms/a.bin"});
    EXPECT_EQ(named.status, 0);
    EXPECT_EQ(named.err, "");
}

// A script reading the array must learn of every file, the failed ones included.
TEST_F(CliFolders, JsonHoldsEveryFileWithItsVerdictOrError) {
    const Bytes good = MakeRomImage(1024, true);
    const Bytes bad = MakeRomImage(2048, false);
    const Bytes locked = MakeRomImage(1536, false);
    std::filesystem::create_directory(m_dir / "roms");
    Write("roms/bad.bin", bad);
    Write("roms/good.bin", good);
    Write("locked.bin", locked);
    MakeReadOnly(m_dir / "locked.bin");

    const CliResult result =
        Run({"checksum", "--json", "--fix", "-r", "roms", "missing.bin", "locked.bin"});

    EXPECT_EQ(result.status, 1);
    // Builds one element without the comma after it, which the caller adds, as the last element
    // must not have one. `image` is the file before the run: a repaired image therefore shows its
    // old checksum with "ok" false and "fixed" true.
    const auto object = [](const std::string& file, const Bytes& image, bool fixed,
                           const char* error) {
        std::string json = "  {\n    \"file\": \"" + file +
                           "\",\n    \"HdrCrc\": " + std::to_string(StoredChecksum(image)) +
                           ",\n    \"FileCrc\": " + std::to_string(ExpectedChecksum(image)) +
                           ",\n    \"ok\": " +
                           (StoredChecksum(image) == ExpectedChecksum(image) ? "true" : "false") +
                           ",\n    \"fixed\": " + (fixed ? "true" : "false");
        if (error != nullptr) json += ",\n    \"error\": \"" + std::string(error) + "\"";
        return json + "\n  }";
    };
    // The missing file has nothing but its name and the error. The locked one was read, so it has
    // its values as well as the error.
    EXPECT_EQ(result.out, "[\n" + object("roms/bad.bin", bad, true, nullptr) + ",\n" +
                              object("roms/good.bin", good, false, nullptr) +
                              ",\n  {\n    \"file\": \"missing.bin\",\n    \"error\": \"File not "
                              "found\"\n  },\n" +
                              object("locked.bin", locked, false, "File access denied") + "\n]\n");
    // Failures are reported twice, in the array for the script and here for the person watching.
    EXPECT_EQ(result.err,
              "tarvelo-cli: missing.bin: File not found\n"
              "tarvelo-cli: locked.bin: File access denied\n");
    EXPECT_EQ(StoredChecksum(Read("roms/bad.bin")), ExpectedChecksum(bad));
    EXPECT_EQ(Read("locked.bin"), locked);

    // A folder given without -r takes its place in the array as an element with an error, and the
    // image after it is still described.
    const CliResult info = Run({"info", "--json", "roms", "roms/good.bin"});
    EXPECT_EQ(info.status, 1);
    EXPECT_TRUE(
        info.out.starts_with("[\n  {\n    \"file\": \"roms\",\n    \"error\": \"a folder "
                             "(give -r to take the images in it)\"\n  },\n  {\n    "
                             "\"file\": \"roms/good.bin\",\n"))
        << info.out;
    EXPECT_EQ(info.err, "tarvelo-cli: roms: a folder (give -r to take the images in it)\n");

    // roms/.. is the test's own folder. The way it was typed stays in the names, and locked.bin
    // comes before the folder roms in byte order.
    const CliResult none = Run({"checksum", "--json", "-r", "roms/.."});
    EXPECT_EQ(none.status, 1);  // roms/../locked.bin is BAD
    EXPECT_TRUE(none.out.starts_with("[\n  {\n    \"file\": \"roms/../locked.bin\"")) << none.out;
}

// --- gems ---

struct GemsCase {
    // The options as typed, without the two file names, which the test puts after them.
    std::vector<std::string> options;
    // The scales that the options must amount to. They go straight to the library, so a preset or
    // number read wrongly shows up as a different image.
    double fm;
    double psg;
    bool checksum;
    // Whether in.bin holds the pitch tables. Where it does, the test also demands that the output
    // differs from the input.
    bool withTables;
    const char* result;  // standard output's one line
};

// GoogleTest finds this by the type of its argument and prints the options for a failed case, not
// the raw bytes of the struct.
void PrintTo(const GemsCase& c, std::ostream* os) {
    *os << testing::PrintToString(c.options);
}

// Besides the scales, the rows vary how options are written: a value after a blank or after "=",
// preset names in other cases and with an underscore, and numbers such as 2e0. The preset
// "pellomar" has different scales for FM and PSG, so mixing the two up would be noticed.
const GemsCase kGemsCases[] = {
    {{"--preset", "Little Hi"},
     1.5,
     1.5,
     true,
     true,
     "in.bin -> out.bin: FM and PSG tables retuned, checksum written\n"},
    {{"--preset=pellomar"},
     1.25,
     1.5,
     true,
     true,
     "in.bin -> out.bin: FM and PSG tables retuned, checksum written\n"},
    {{"--preset", "VERY_LOW", "--no-checksum"},
     0.001,
     0.001,
     false,
     true,
     "in.bin -> out.bin: FM and PSG tables retuned\n"},
    {{"--fm", "1.2345", "--no-checksum", "--psg=0.75"},
     1.2345,
     0.75,
     false,
     true,
     "in.bin -> out.bin: FM and PSG tables retuned\n"},
    {{"--fm", "2e0", "--psg", "33"},
     2.0,
     33.0,
     true,
     true,
     "in.bin -> out.bin: FM and PSG tables retuned, checksum written\n"},
};

class CliGems : public CliTest, public testing::WithParamInterface<GemsCase> {};

TEST_P(CliGems, WritesWhatTheLibraryRunWrites) {
    const GemsCase& c = GetParam();
    const Bytes input = c.withTables ? ImageWithGemsTables() : MakeRomImage(4096);
    Write("in.bin", input);
    const TempDir reference;
    WriteFile(reference / "in.bin", input);
    // The expected image is made by the library in a folder of its own, with the scales from the
    // table and not from a preset name.
    RunGemsFix({reference / "in.bin", reference / "out.bin", c.fm, c.psg, c.checksum}, {});

    std::vector<std::string> args = {"gems"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.insert(args.end(), {"in.bin", "out.bin"});
    const CliResult result = Run(args);

    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, c.result);
    EXPECT_EQ(result.err, "");
    // Comparing with the library's file covers the tables and, where it is asked for, the
    // checksum, so no expected bytes have to be kept here.
    EXPECT_EQ(Read("out.bin"), ReadFile(reference / "out.bin"));
    EXPECT_EQ(Read("in.bin"), input);
    if (c.withTables) {
        // Guards the comparison above, which would also hold if the program and the library had
        // both left the image as it was.
        EXPECT_NE(Read("out.bin"), input);
    }
}

INSTANTIATE_TEST_SUITE_P(Scales, CliGems, testing::ValuesIn(kGemsCases));

using CliGemsFailure = CliTest;

// A copy that only looks retuned must not be written, nor an existing output replaced by one;
// one table alone still is fixed and written. The run's steps go to standard error, and only
// when asked for: standard output holds the result alone.
TEST_F(CliGemsFailure, WritesNothingWhenNeitherTableIsFound) {
    const Bytes plain = MakeRomImage(4096);
    Write("plain.bin", plain);
    Write("old.bin", MakeRomImage(512));

    // One output that does not exist and one that does: the first must not be created and the
    // second must not be replaced.
    for (const char* out : {"new.bin", "old.bin"}) {
        SCOPED_TRACE(out);
        const CliResult result = Run({"gems", "--preset", "Little Hi", "plain.bin", out});
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "tarvelo-cli: plain.bin: no GEMS pitch table found; " +
                                  std::string(out) + " not written\n");
    }
    const CliResult verbose =
        Run({"gems", "--verbose", "--preset", "Default", "plain.bin", "v.bin"});
    EXPECT_EQ(verbose.out, "");
    // The steps come before the error, and both go to standard error. Without --verbose the same
    // failure shows the last line alone.
    EXPECT_EQ(verbose.err,
              "Loading..\nfm not fixed\npsg not fixed\n"
              "tarvelo-cli: plain.bin: no GEMS pitch table found; v.bin not written\n");
    EXPECT_EQ(FolderEntries(m_dir.path()), (std::set<std::string>{"plain.bin", "old.bin"}));
    EXPECT_EQ(Read("old.bin"), MakeRomImage(512));
    EXPECT_EQ(Read("plain.bin"), plain);

    Bytes fmOnly = ImageWithGemsTables();
    // Clears everything from 0x400, where the PSG table starts, and leaves the FM table at 0x301
    // in place.
    std::fill(fmOnly.begin() + 0x400, fmOnly.end(), 0);
    Write("fm.bin", fmOnly);
    const CliResult result = Run({"gems", "--preset", "Little Hi", "fm.bin", "fm-hi.bin"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out,
              "fm.bin -> fm-hi.bin: FM table retuned, no PSG table, checksum written\n");
    EXPECT_NE(Read("fm-hi.bin"), fmOnly);
}

TEST_F(CliGemsFailure, NamesTheFileThatFailed) {
    const Bytes input = ImageWithGemsTables();
    Write("in.bin", input);
    Write("locked.bin", MakeRomImage(512));
    MakeReadOnly(m_dir / "locked.bin");
    struct Case {
        const char* in;
        const char* out;
        const char* err;
    };
    // An input that is missing, an output that may not be written, and an output in a folder that
    // does not exist. The last has the same reason as the first, so only the name tells which of
    // the two files failed.
    const Case kCases[] = {
        {"missing.bin", "out.bin", "tarvelo-cli: missing.bin: File not found\n"},
        {"in.bin", "locked.bin", "tarvelo-cli: locked.bin: File access denied\n"},
        {"in.bin", "no/out.bin", "tarvelo-cli: no/out.bin: File not found\n"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.err);
        const CliResult result = Run({"gems", "--preset", "Default", c.in, c.out});
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, c.err);
    }
    // out.bin must not exist after the failed input, nor any temporary file after the failed
    // outputs.
    EXPECT_EQ(FolderEntries(m_dir.path()), (std::set<std::string>{"in.bin", "locked.bin"}));
    EXPECT_EQ(Read("locked.bin"), MakeRomImage(512));
}

// --- multi ---

struct MultiCase {
    // The options as typed; the two flags after them are what the library must be given to write
    // the same image.
    std::vector<std::string> options;
    bool fixCrc;
    bool swapBytes;
};

void PrintTo(const MultiCase& c, std::ostream* os) {
    *os << testing::PrintToString(c.options);
}

// The four combinations of the two flags. Bytes are swapped unless --no-swap is given, while the
// checksums are repaired only on request.
const MultiCase kMultiCases[] = {
    {{}, false, true},
    {{"--no-swap"}, false, false},
    {{"--fix-crc", "--no-swap"}, true, false},
    {{"--fix-crc"}, true, true},
};

class CliMulti : public CliTest, public testing::WithParamInterface<MultiCase> {};

TEST_P(CliMulti, WritesWhatTheLibraryWritesWithTheLargestGameAsSlot) {
    const MultiCase& c = GetParam();
    // The largest game stands in the middle, so taking the slot size from the first or last one
    // would give a different image. The sizes 2561 and 3000 leave part of their slots to be
    // filled.
    const std::vector<std::pair<std::string, Bytes>> games = {
        {"small.bin", MakeRomImage(2561)},
        {"large.bin", MakeRomImage(4096)},
        {"mid.gen", MakeRomImage(3000, true)}};
    // The library gets copies of its own, since with fixCrc it writes into the games as well.
    const TempDir reference;
    std::vector<std::string> referencePaths;
    std::vector<std::string> args = {"multi"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.insert(args.end(), {"-o", "out.bin"});
    for (const auto& [name, bytes] : games) {
        Write(name, bytes);
        WriteFile(reference / name, bytes);
        referencePaths.push_back(reference / name);
        args.push_back(name);
    }
    // 4096 is the size of large.bin. The program has to find it by itself; the library is told.
    WriteMultiImage(referencePaths, 4096, {c.fixCrc, c.swapBytes}, reference / "out.bin");

    const CliResult result = Run(args);

    EXPECT_EQ(result.status, 0);
    // Three slots of 4096 bytes make 12288, however short the other games are.
    EXPECT_EQ(result.out, "out.bin: 3 games in slots of 4096 bytes, 12288 bytes\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(Read("out.bin"), ReadFile(reference / "out.bin"));
    for (const auto& [name, bytes] : games) {
        SCOPED_TRACE(name);
        // The games after the run are compared with those the library worked on, so a repair has
        // to agree in the sources too.
        EXPECT_EQ(Read(name), ReadFile(reference / name));
        // Without the repair the games are input and nothing else, and must keep every byte.
        if (!c.fixCrc) {
            EXPECT_EQ(Read(name), bytes);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Options, CliMulti, testing::ValuesIn(kMultiCases));

using CliMultiFailure = CliTest;

TEST_F(CliMultiFailure, WritesNothingWhenAGameCannotBeRead) {
    const Bytes a = MakeRomImage(4096);
    const Bytes b = MakeRomImage(2048);
    Write("a.bin", a);
    Write("b.bin", b);
    Write("short.bin", Bytes(0x100, 0));

    // Good games stand before and after the two that fail. With --fix-crc a run that repaired as
    // it went would already have changed a.bin when it met missing.bin, so the games have to be
    // checked before the first write.
    const CliResult result =
        Run({"multi", "--fix-crc", "-o", "out.bin", "a.bin", "missing.bin", "short.bin", "b.bin"});

    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    // Both failures are reported, not just the first, and then what became of the output.
    EXPECT_EQ(result.err,
              "tarvelo-cli: missing.bin: File not found\n"
              "tarvelo-cli: short.bin: too short for a cartridge header (256 bytes)\n"
              "tarvelo-cli: out.bin: not written\n");
    EXPECT_EQ(FolderEntries(m_dir.path()), (std::set<std::string>{"a.bin", "b.bin", "short.bin"}));
    EXPECT_EQ(Read("a.bin"), a);
    EXPECT_EQ(Read("b.bin"), b);
}

TEST_F(CliMultiFailure, RefusesToOverwriteOneOfItsGames) {
    const Bytes a = MakeRomImage(4096);
    Write("a.bin", a);
    Write("b.bin", MakeRomImage(2048));
    // The output's name is not in the list of games, so comparing names would find nothing. Only
    // following the link shows that it is a.bin.
    ASSERT_EQ(::symlink("a.bin", (m_dir / "link.bin").c_str()), 0);

    // The value may follow -o directly, without a blank.
    const CliResult result = Run({"multi", "-olink.bin", "a.bin", "b.bin"});

    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              "tarvelo-cli: link.bin: The output file is one of the games of the list\n");
    EXPECT_EQ(Read("a.bin"), a);
}

// --- engines ---

using CliEngines = CliTest;

std::string RowLine(const SoundEngineRow& row) {
    return std::string(row.title) + "\t" + std::string(row.engine) + "\n";
}

// A string_view need not end in a NUL, so the length is passed along with the pointer.
QString FromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

TEST_F(CliEngines, ListsTheRowsWhoseTitleContainsTheTextInAnyCase) {
    const std::span<const SoundEngineRow> rows = SoundEngineRows();
    ASSERT_FALSE(rows.empty());
    std::string all;
    for (const SoundEngineRow& row : rows) all += RowLine(row);
    // Without a text, all rows are listed in the order of the table.
    EXPECT_EQ(Run({"engines"}).out, all);

    // A title of several words, typed without quotes and in another case.
    const SoundEngineRow* wordy = nullptr;
    // Both rows are picked from the table at run time, so changing the table does not break the
    // test. accented may stay null when no title goes beyond ASCII.
    const SoundEngineRow* accented = nullptr;
    for (const SoundEngineRow& row : rows) {
        if (!wordy && row.title.find(' ') != std::string::npos) wordy = &row;
        // The cast is needed where char is signed: a byte of 0x80 or more is negative there and
        // would not compare as such.
        for (char c : row.title)
            if (!accented && static_cast<unsigned char>(c) >= 0x80) accented = &row;
    }
    ASSERT_NE(wordy, nullptr);
    std::vector<std::string> args = {"engines"};
    const QString upper = FromUtf8(wordy->title).toUpper();
    // Each word becomes an argument of its own, as a shell would pass them. SkipEmptyParts keeps a
    // double blank in a title from giving an empty argument.
    for (const QString& word : upper.split(' ', Qt::SkipEmptyParts))
        args.push_back(word.toStdString());
    const CliResult found = Run(args);
    EXPECT_EQ(found.status, 0);
    // The row is searched for in the output, because other titles may contain the same words.
    EXPECT_NE(found.out.find(RowLine(*wordy)), std::string::npos) << found.out;
    EXPECT_EQ(found.err, "");

    // Case folding must reach beyond ASCII ("é" matches "É").
    if (accented != nullptr) {
        const CliResult folded =
            Run({"engines", FromUtf8(accented->title).toUpper().toStdString()});
        EXPECT_NE(folded.out.find(RowLine(*accented)), std::string::npos) << accented->title;
    }

    // No match is a failure, as grep has it, so that a script can tell.
    const CliResult none = Run({"engines", "no such game at all"});
    // Status 1 with nothing on standard error: the caller learns it from the status alone.
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.out, "");
    EXPECT_EQ(none.err, "");
}

// --- the command line itself ---

struct UsageCase {
    // The arguments after the program's name.
    std::vector<std::string> args;
    // The message without the program's name before it and the hint after it, both of which the
    // test adds.
    const char* message;
};

// Rows that name a.bin refer to a real image, which the test creates; the other files do not
// exist. That a row complains about its options and not about a missing file shows that the line
// is checked before the disk.
const UsageCase kUsageCases[] = {
    {{}, "no command given"},
    {{"frobnicate", "a.bin"}, "unknown command 'frobnicate'"},
    {{"--version", "a.bin"}, "--version takes no arguments"},
    // Arguments echoed in a message are escaped, so they cannot command the terminal.
    {{"frob\x1b[2Jnicate"}, "unknown command 'frob\\033[2Jnicate'"},
    {{"verify", "--da\at=x.dat", "a.bin"}, "unknown option '--da\\007t'"},
    {{"-V", "a.bin"}, "-V takes no arguments"},
    // A repeated option is a slip that must not pass with one of its values silently kept.
    {{"multi", "-o", "x.bin", "--output=y.bin", "a.bin"}, "option '--output' given more than once"},
    {{"checksum", "--fix", "a.bin", "--fix"}, "option '--fix' given more than once"},
    {{"gems", "--fm", "1", "--fm", "2", "--psg", "1", "a.bin", "o.bin"},
     "option '--fm' given more than once"},
    // "-" would be standard output or input to most programs; no command has those.
    {{"multi", "-o", "-", "a.bin"},
     "multi: '-' (standard input or output) is not supported; write './-' for a file of that name"},
    {{"multi", "-o", "x.bin", "-"},
     "multi: '-' (standard input or output) is not supported; write './-' for a file of that name"},
    {{"gems", "--preset", "Default", "a.bin", "-"},
     "gems: '-' (standard input or output) is not supported; write './-' for a file of that name"},
    {{"info", "a.bin", "-"},
     "info: '-' (standard input or output) is not supported; write './-' for a file of that name"},
    {{"checksum", "--fix", "-"},
     "checksum: '-' (standard input or output) is not supported; write './-' for a file of that "
     "name"},
    {{"smd2bin", "-"},
     "smd2bin: '-' (standard input or output) is not supported; write './-' for a file of that "
     "name"},
    {{"info"}, "info: no file given"},
    {{"info", "--bogus", "a.bin"}, "unknown option '--bogus'"},
    {{"info", "-x", "a.bin"}, "unknown option '-x'"},
    {{"checksum"}, "checksum: no file given"},
    {{"checksum", "--fix=yes", "a.bin"}, "option '--fix' takes no value"},
    {{"smd2bin"}, "smd2bin: no file given"},
    {{"verify", "a.bin"}, "verify: no DAT given (--dat FILE)"},
    {{"rename", "--dat", "games.dat"}, "rename: no file given"},
    {{"rename", "--dat", "games.dat", "-"},
     "rename: '-' (standard input or output) is not supported; write './-' for a file of that "
     "name"},
    {{"multi", "a.bin"}, "multi: no output given (-o OUT)"},
    {{"multi", "a.bin", "-o"}, "option '-o' needs a value"},
    {{"multi", "-o", "out.bin"}, "multi: no game given"},
    {{"gems", "a.bin", "out.bin"}, "gems: give --preset NAME, or both --fm SCALE and --psg SCALE"},
    {{"gems", "--fm", "1.5", "a.bin", "out.bin"},
     "gems: give --preset NAME, or both --fm SCALE and --psg SCALE"},
    {{"gems", "--preset", "Default", "--psg", "1", "a.bin", "out.bin"},
     "gems: --preset and --fm/--psg exclude each other"},
    {{"gems", "--preset", "Loud", "a.bin", "out.bin"},
     "gems: unknown preset 'Loud' (presets: Pellomar, Very Hi, Little Hi, Default, Little Low, "
     "Very Low)"},
    {{"gems", "--preset", "custom", "a.bin", "out.bin"},
     "gems: give custom scales with --fm and --psg"},
    {{"gems", "--preset", "Default", "a.bin"}, "gems: give one input and one output file"},
    {{"gems", "--preset", "Default", "a.bin", "b.bin", "c.bin"},
     "gems: give one input and one output file"},
    {{"gems", "--preset", "Default", "a.bin", ""}, "gems: a file name is empty"},
    {{"gems", "--fm", "0", "--psg", "1", "a.bin", "out.bin"},
     "gems: --fm: '0' is not a number greater than 0"},
    {{"gems", "--fm", "1", "--psg", "-1", "a.bin", "out.bin"},
     "gems: --psg: '-1' is not a number greater than 0"},
    {{"gems", "--fm", "1,5", "--psg", "1", "a.bin", "out.bin"},
     "gems: --fm: '1,5' is not a number greater than 0"},
    {{"gems", "--fm", "1.5x", "--psg", "1", "a.bin", "out.bin"},
     "gems: --fm: '1.5x' is not a number greater than 0"},
    {{"gems", "--fm", " 1", "--psg", "1", "a.bin", "out.bin"},
     "gems: --fm: ' 1' is not a number greater than 0"},
    {{"gems", "--fm=", "--psg", "1", "a.bin", "out.bin"},
     "gems: --fm: '' is not a number greater than 0"},
    {{"gems", "--fm", "abc", "--psg", "1", "a.bin", "out.bin"},
     "gems: --fm: 'abc' is not a number greater than 0"},
    {{"gems", "--fm", "nan", "--psg", "1", "a.bin", "out.bin"},
     "gems: --fm: 'nan' is not a number greater than 0"},
    {{"gems", "--fm", "1", "--psg", "inf", "a.bin", "out.bin"},
     "gems: --psg: 'inf' is not a number greater than 0"},
};

void PrintTo(const UsageCase& c, std::ostream* os) {
    *os << testing::PrintToString(c.args);
}

class CliUsage : public CliTest, public testing::WithParamInterface<UsageCase> {};

// A usage error must stop the command before any file is read or written.
TEST_P(CliUsage, ExitsWithTwoAndTouchesNothing) {
    const Bytes image = MakeRomImage(4096);
    // A real image, so that a command that wrongly got past its options would have something to
    // read or change.
    Write("a.bin", image);

    std::vector<std::string> args = GetParam().args;
    const CliResult result = Run(args);

    // Status 2 is kept for mistakes on the command line. A file that fails and a checksum that is
    // bad give 1.
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    // UsageHint works out the last line from the same arguments, so the table need not repeat it.
    EXPECT_EQ(result.err,
              std::string("tarvelo-cli: ") + GetParam().message + "\n" + UsageHint(args));
    // No output may have been created, not even by the rows that give a valid output name next to
    // their mistake.
    EXPECT_EQ(FolderEntries(m_dir.path()), std::set<std::string>{"a.bin"});
    EXPECT_EQ(Read("a.bin"), image);
}

INSTANTIATE_TEST_SUITE_P(Errors, CliUsage, testing::ValuesIn(kUsageCases));

using CliCommandLine = CliTest;

TEST_F(CliCommandLine, HelpAndVersion) {
    // Help is given wherever it is asked for, even after a command that does not exist.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--help"}, {"-h"}, {"--help", "info"}, {"frobnicate", "-h"}}) {
        SCOPED_TRACE(testing::PrintToString(args));
        const CliResult help = Run(args);
        EXPECT_EQ(help.status, 0);
        EXPECT_TRUE(help.out.starts_with("Usage: tarvelo-cli COMMAND")) << help.out;
        for (const char* command : {"info", "checksum", "smd2bin", "gems", "multi", "engines"})
            EXPECT_NE(help.out.find(std::string("\n  ") + command + " "), std::string::npos)
                << command;
        EXPECT_EQ(help.err, "");
    }
    // A command's help wins over whatever else its line holds, a bad option value included.
    struct CommandHelp {
        std::vector<std::string> args;
        const char* usage;
    };
    // Each line also holds something that would be a usage error or a missing file without the
    // help option. For gems and multi only the start of the usage line is compared.
    const CommandHelp kCommandHelps[] = {
        {{"info", "--help"}, "Usage: tarvelo-cli info [--json] [-r] FILE...\n"},
        {{"checksum", "a.bin", "-h"},
         "Usage: tarvelo-cli checksum [--fix [-f]] [--json] [-r] FILE...\n"},
        {{"smd2bin", "--bogus", "--help"}, "Usage: tarvelo-cli smd2bin [-f] [-r] FILE...\n"},
        {{"gems", "--fm", "x", "--help"}, "Usage: tarvelo-cli gems (--preset NAME"},
        {{"multi", "-h", "-o"}, "Usage: tarvelo-cli multi -o OUT"},
        {{"engines", "--help"}, "Usage: tarvelo-cli engines [TEXT...]\n"},
    };
    for (const CommandHelp& c : kCommandHelps) {
        SCOPED_TRACE(c.usage);
        // No files are laid out for this test, so a command that did its work in place of showing
        // help would fail on a.bin.
        const CliResult help = Run(c.args);
        EXPECT_EQ(help.status, 0);
        EXPECT_TRUE(help.out.starts_with(c.usage)) << help.out;
        EXPECT_NE(help.out.find("-h, --help"), std::string::npos);
        EXPECT_EQ(help.err, "");
    }
    // After "--" it is a file name.
    EXPECT_EQ(Run({"checksum", "--", "-h.bin"}).err, "tarvelo-cli: -h.bin: File not found\n");

    for (const char* option : {"--version", "-V"}) {
        const CliResult version = Run({option});
        EXPECT_EQ(version.status, 0);
        EXPECT_EQ(version.out, std::string("tarvelo-cli ") + TARVELO_VERSION + "\n");
    }
}

// A file name from outside must stay a file name, even when it looks like an option.
TEST_F(CliCommandLine, DoubleDashEndsTheOptions) {
    const Bytes image = MakeRomImage(4096, true);
    Write("--fix.bin", image);
    Write("-o.bin", image);

    const CliResult result = Run({"checksum", "--", "--fix.bin", "-o.bin"});

    EXPECT_EQ(result.status, 0);
    // The images are good, so the stored and the computed value are the same.
    const std::string values = " stored " + Hex4(ExpectedChecksum(image)) + " computed " +
                               Hex4(ExpectedChecksum(image)) + "\n";
    // The names are printed as they were typed, without a "./" put in front.
    EXPECT_EQ(result.out, "--fix.bin: OK" + values + "-o.bin: OK" + values);
    EXPECT_EQ(result.err, "");
}

// Output that never arrived must not pass for success.
TEST_F(CliCommandLine, FailsWhenItsOutputCannotBeWritten) {
    Write("a.bin", MakeRomImage(4096, true));

    // Every write to /dev/full fails with ENOSPC. As a path is given for the output it is not read
    // back, so just the status and the error can be checked.
    const CliResult result = RunCliIn(m_dir.path(), {"info", "a.bin"}, "/dev/full");

    // The image itself is read without trouble, so the status comes from the output alone.
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "tarvelo-cli: standard output: No space left on device\n");
}

}  // namespace

// --- names on the terminal ---

using CliNames = CliTest;

// A name must never forge a result line or reach the terminal as a command.
TEST_F(CliNames, ControlBytesOfNamesAreQuotedSoEachFileGivesOneLine) {
    struct Name {
        std::string bytes;
        std::string shown;
    };
    // Control bytes become short escapes or three octal digits, and a backslash is doubled.
    // Without the doubling, a name that really holds a backslash and an n would look the same as
    // one with a line feed.
    const Name names[] = {
        {"new\nline.bin", "new\\nline.bin"},
        {"esc\033[31m.bin", "esc\\033[31m.bin"},
        {"tab\tcr\r.bin", "tab\\tcr\\r.bin"},
        {"back\\slash.bin", "back\\\\slash.bin"},
        {"csi\xC2\x9B.bin", "csi\\302\\233.bin"},          // U+009B, a C1 control
        {"raw\x9B.bin", "raw\\233.bin"},                   // the same control as a Latin-1 byte
        {"caf\xC3\xA9 \xE9.bin", "caf\xC3\xA9 \xE9.bin"},  // letters stay, UTF-8 or not
    };
    std::vector<std::string> args = {"checksum"};
    std::string expectedOut, expectedErr;
    const Bytes image = MakeRomImage(1024, true);
    const std::uint16_t sum = StoredChecksum(image);
    // Creating these files needs a file system that takes any bytes in a name, as the usual Linux
    // ones do.
    for (const Name& name : names) {
        Write(name.bytes, image);
        args.push_back(name.bytes);
        expectedOut += name.shown + ": OK stored " + Hex4(sum) + " computed " + Hex4(sum) + "\n";
    }
    // Not created, so that a name is also quoted on its way through an error message.
    args.push_back("gone\n.bin");
    expectedErr = "tarvelo-cli: gone\\n.bin: File not found\n";

    const CliResult result = Run(args);

    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, expectedOut);
    EXPECT_EQ(result.err, expectedErr);
}

TEST_F(CliNames, JsonKeepsNamesExactAndGivesTheBytesOfNamesThatAreNoUtf8) {
    Write("caf\xC3\xA9.bin", MakeRomImage(1024));
    // The byte E9 is followed by ".", so it is no valid UTF-8 and cannot stand in JSON as it is.
    Write("caf\xE9.bin", MakeRomImage(1024));
    const CliResult result = Run({"info", "--json", "caf\xC3\xA9.bin", "caf\xE9.bin"});
    EXPECT_EQ(result.status, 0);
    EXPECT_NE(result.out.find("\"file\": \"caf\xC3\xA9.bin\",\n    \"kind\""), std::string::npos)
        << result.out;
    // The byte shows as U+FFFD, which would be the same for any other invalid byte. "fileHex"
    // tells such names apart: 63 61 66 E9 2E 62 69 6E.
    EXPECT_NE(result.out.find("\"file\": \"caf\xEF\xBF\xBD.bin\",\n    \"fileHex\": "
                              "\"636166E92E62696E\",\n"),
              std::string::npos)
        << result.out;
    // The first and the last occurrence are the same one, so there is exactly one; the check above
    // has shown that there is one at all.
    EXPECT_EQ(result.out.find("fileHex"), result.out.rfind("fileHex"));  // only the Latin-1 one
}

// --- what a write leaves on the disk ---

using CliWrites = CliTest;

// The cases where writing the output has to take care: privileges, owners, links and long names
// at the output, and failures that must not cost the user the file that stood there.
TEST_F(CliWrites, TheOutputIsANewFileWithTheOldModeOrTheOldFileUntouched) {
    const bool root = ::geteuid() == 0;
    const ConversionWriteCases table;
    using Failure = ConversionWriteCases::Failure;
    // The child inherits this mask, so the modes of new files do not depend on who runs the test.
    // The old mask is put back after the loop.
    const mode_t umask = ::umask(022);
    for (const ConversionWriteCases::Case& c : table.cases()) {
        SCOPED_TRACE(c.what);
        // Not run without root; the other cases of the table still are.
        if (c.needsRoot && !root) continue;
        // Lays out the files of this case and gives their names, which ExpectOutcome gets back
        // after the run.
        const std::set<std::string> names = ConversionWriteCases::Prepare(c, m_dir.path());

        // The table's outputs that stand already are to be replaced: that needs -f.
        const CliResult result = Run({"smd2bin", "-f", c.name + ".smd"});

        const std::string shortError = "tarvelo-cli: game.smd: Read beyond end of file\n";
        // A case without failure prints nothing. A short input over an old output gives the read
        // error alone, since the old file stays. Any other failure adds a second line, as game.bin
        // then exists but holds only part of the image.
        const std::string err = c.failure == Failure::kNone ? ""
                                : c.failure == Failure::kShortOverOld
                                    ? shortError
                                    : shortError +
                                          "tarvelo-cli: game.bin: incomplete: holds the blocks "
                                          "converted before the failure\n";
        EXPECT_EQ(result.status, err.empty() ? 0 : 1);
        EXPECT_EQ(result.err, err);
        table.ExpectOutcome(c, m_dir.path(), names);
    }
    ::umask(umask);
}

// A build that fails on a full disk names the file that failed and keeps the image that stood.
TEST_F(CliWrites, AFullDiskKeepsTheOldImageAndNamesTheOutput) {
    // A small disk of 1 MiB under the test's folder. It has to be a real one, because the program
    // runs as another process and a fault simulated in this one would not reach it.
    FullDisk disk(m_dir / "disk", 1 << 20);
    if (!disk.real()) GTEST_SKIP() << "a full disk for another process needs a tmpfs";
    const Bytes old(100, 0xEE);
    WriteFile(disk / "a.bin", MakeRomImage(64 * 1024));
    WriteFile(disk / "b.bin", MakeRomImage(64 * 1024));
    WriteFile(disk / "out.bin", old);
    // Two games of 64 KiB need 128 KiB in the output, and room is left for half of that. The
    // failure therefore comes in the middle of the writing, not when the file is opened.
    disk.RunOutAfter(64 * 1024);

    const CliResult result = RunCliIn(disk.folder(), {"multi", "-o", "out.bin", "a.bin", "b.bin"});
    disk.Refill();

    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "tarvelo-cli: out.bin: Disk full\n");
    // The 100 old bytes are still there, so a failed build has not truncated the file it was to
    // replace.
    EXPECT_EQ(ReadFile(disk / "out.bin"), old);
    // No half-written file is left to take up space on the full disk.
    EXPECT_EQ(FolderEntries(disk.folder()), (std::set<std::string>{"a.bin", "b.bin", "out.bin"}));
}

// --- nothing done that the user did not ask for ---

// A text named .bin, an SMD image whose .bin stands already, and what each command must do
// with them: refuse to write into a file that is no cartridge image, never replace a file
// without -f, and say why in words a user understands.
TEST_F(CliTest, RefusesWhatWouldSurpriseAUserAndSaysWhy) {
    Bytes text(4096, 'a');  // no "SEGA" at 0x100 or 0x101
    // One SMD block exactly, so the conversion of `smd` gives back `plain` byte for byte.
    const Bytes plain = MakeRomImage(16384);
    const Bytes smd = MakeSmdOf(plain);
    const Bytes other = MakeRomImage(512);
    // The text reads as stored 6161 below because both bytes at 0x18E are the letter a, 0x61.
    const std::string textCrc = Hex4(ExpectedChecksum(text));
    Bytes textFixed = text;
    PutBigEndian16(textFixed, 0x18E, ExpectedChecksum(text));
    struct Case {
        std::vector<std::string> args;
        // The files laid out before the run, by name.
        std::map<std::string, Bytes> before;
        int status;
        std::string out;
        std::string err;
        std::map<std::string, Bytes> after;  // besides what stands before
    };
    const std::string notFixed =
        "tarvelo-cli: x.bin: no cartridge header: not fixed (give --force to fix it)\n";
    // The three conversions of game.smd differ only in what stands at game.bin and in -f. A
    // different file is refused, an equal one counts as done with status 0, and -f replaces it.
    // The row with --force but no --fix is a mistake in the line and gives 2.
    const Case cases[] = {
        {{"checksum", "--fix", "x.bin"},
         {{"x.bin", text}},
         1,
         "x.bin: BAD stored 6161 computed " + textCrc + "\n",
         notFixed,
         {{"x.bin", text}}},
        {{"checksum", "--fix", "--force", "x.bin"},
         {{"x.bin", text}},
         0,
         "x.bin: BAD stored 6161 computed " + textCrc + ", fixed\n",
         "",
         {{"x.bin", textFixed}}},
        {{"multi", "--fix-crc", "--no-swap", "-o", "out.bin", "x.bin"},
         {{"x.bin", text}},
         0,
         "out.bin: 1 game in slots of 4096 bytes, 4096 bytes\n",
         "tarvelo-cli: x.bin: no cartridge header: not fixed, copied as it stands\n",
         {{"x.bin", text}, {"out.bin", text}}},
        {{"smd2bin", "game.smd"},
         {{"game.smd", smd}, {"game.bin", other}},
         1,
         "",
         "tarvelo-cli: game.smd: game.bin exists (give -f to replace it)\n",
         {{"game.bin", other}}},
        {{"smd2bin", "game.smd"},
         {{"game.smd", smd}, {"game.bin", plain}},
         0,
         "game.smd -> game.bin (already converted)\n",
         "",
         {{"game.bin", plain}}},
        {{"smd2bin", "-f", "game.smd"},
         {{"game.smd", smd}, {"game.bin", other}},
         0,
         "game.smd -> game.bin\n",
         "",
         {{"game.bin", plain}}},
        {{"smd2bin", "empty.smd", "short.smd"},
         {{"empty.smd", {}}, {"short.smd", Bytes(300, 0)}},
         1,
         "",
         "tarvelo-cli: empty.smd: empty file\n"
         "tarvelo-cli: short.smd: too short for a cartridge header (300 bytes)\n",
         {}},
        {{"checksum", "--force", "x.bin"},
         {{"x.bin", text}},
         2,
         "",
         "tarvelo-cli: checksum: --force goes with --fix\n"
         "Try 'tarvelo-cli checksum --help' for more information.\n",
         {{"x.bin", text}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        // A folder for each case, so that a file written by one cannot make the next one refuse.
        const TempDir dir;
        // Gathers the names from before and after the run. Comparing them with the listing catches
        // a file that no case expects, such as an empty.bin left by a refused conversion.
        std::set<std::string> names;
        for (const auto& [name, bytes] : c.before) {
            WriteFile(dir / name, bytes);
            names.insert(name);
        }
        const CliResult result = RunCliIn(dir.path(), c.args);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, c.err);
        for (const auto& [name, bytes] : c.after) {
            EXPECT_TRUE(ReadFile(dir / name) == bytes) << name;
            // A file that stood before and is checked again is in the set already; adding it twice
            // changes nothing.
            names.insert(name);
        }
        EXPECT_EQ(FolderEntries(dir.path()), names);
    }

    // The text is still shown; the warning goes beside it, to standard error.
    Write("x.bin", text);
    // Runs in the fixture's folder, which the cases above did not use.
    const CliResult info = Run({"info", "x.bin"});
    // A missing header is a warning for info, which writes nothing, while it stops a repair
    // without --force.
    EXPECT_EQ(info.status, 0);
    EXPECT_TRUE(info.out.starts_with("kind: no cartridge header found\n")) << info.out;
    EXPECT_EQ(info.err, "tarvelo-cli: x.bin: no cartridge header found\n");
}
