// verify and rename as a user runs them: DATs and images made here, the program's lines, its
// exit status and the names left on the disk.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "dat/dat_fixtures.h"
#include "dat/image_hashes.h"
#include "platform/hex_text.h"

using namespace tarvelo;
using namespace tarvelo::test;

namespace {

struct Digests {
    std::string size, crc, sha1, md5, sha256;
};

Digests DigestsOf(const Bytes& image) {
    dat::ImageHasher hasher;
    hasher.Update(image.data(), image.size());
    const auto h = hasher.Finish();
    return {std::to_string(h.size), HexCrc32(h.crc32), dat::HexDigest(h.sha1),
            dat::HexDigest(h.md5), dat::HexDigest(h.sha256)};
}

// Three games, each with an image of its own so that every file kind matches one entry.
Bytes Game(int number) {
    Bytes image = MakeRomImage(2 * kSmdBlock, true);
    image[0x300] = static_cast<std::uint8_t>(number);
    return image;
}

DatEntry Entry(const std::string& game, const std::string& rom, const Bytes& image,
               const std::string& status = "", bool withSha1 = true) {
    const Digests d = DigestsOf(image);
    return {game, rom, d.size, d.crc, withSha1 ? d.sha1 : "", status};
}

std::set<std::string> Names(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        names.insert(std::filesystem::relative(entry.path(), folder).string());
    return names;
}

class DatCommands : public testing::Test {
  protected:
    CliRun Run(const std::vector<std::string>& args) { return RunCliProgram(m_dir.path(), args); }
    void Write(const std::string& name, const Bytes& bytes) { WriteFile(m_dir / name, bytes); }
    void Write(const std::string& name, const std::string& text) { WriteFile(m_dir / name, text); }
    // verify under a limit of the address space, as `ulimit -v` sets it.
    CliRun VerifyWithin(int limitMiB, const std::string& dat, const std::string& file) {
        const std::string script = "ulimit -v " + std::to_string(limitMiB * 1024) +
                                   " && exec \"$0\" verify --dat " + dat + " " + file;
        return RunCliProgram(m_dir.path(), {"-c", script, TARVELO_CLI_PATH}, {}, "/bin/sh");
    }
    // The smallest limit, in steps, under which verify of `file` succeeds; 1024 when none.
    int SmallestLimitFor(const std::string& dat, const std::string& file) {
        int limitMiB = 48;
        while (limitMiB < 1024 && VerifyWithin(limitMiB, dat, file).status != 0) limitMiB += 16;
        return limitMiB;
    }

    TempDir m_dir;
    const Bytes m_one = Game(1), m_two = Game(2), m_three = Game(3), m_bad = Game(4);
};

// Each kind of file is known by the plain image it holds; a bad dump and an unknown image are
// said so, and the exit status says that not every image was known.
TEST_F(DatCommands, VerifyNamesTheGameOfEachKindOfImage) {
    Write("games.dat", TextDat({Entry("One (World)", "One (World).md", m_one, "verified"),
                                Entry("Two (Japan)", "two.smd", m_two),
                                Entry("Three", "Three.bin", m_three, "", false),
                                Entry("Bad (Beta)", "Bad (Beta).bin", m_bad, "baddump")}));
    Write("one.bin", m_one);
    Write("two.smd", ToSmd(m_two));
    Write("three swapped.bin", ToSwapped(m_three));
    Write("bad.bin", m_bad);
    Write("mystery.gen", Game(5));
    const CliRun run = Run({"verify", "--dat", "games.dat", "one.bin", "two.smd",
                            "three swapped.bin", "bad.bin", "mystery.gen"});
    EXPECT_EQ(run.out,
              "one.bin: OK One (World) [One (World).md] (verified; file name differs)\n"
              "two.smd: OK Two (Japan) [two.smd] (SMD image)\n"
              "three swapped.bin: OK Three [Three.bin] (by size and CRC32 only: the DAT gives no "
              "SHA-1; file name differs; byte-swapped image)\n"
              "bad.bin: BAD DUMP Bad (Beta) [Bad (Beta).bin] (file name differs)\n"
              "mystery.gen: UNKNOWN\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 1);

    // Known images only, a bad dump among them: every image is known.
    EXPECT_EQ(Run({"verify", "--dat", "games.dat", "one.bin", "bad.bin"}).status, 0);
}

// The line names a system other than the Mega Drive, as the image's own bytes tell it.
TEST_F(DatCommands, VerifyNamesTheSystemOfOtherImages) {
    Bytes pico = Game(6);
    Put(pico, 0x100, "SEGA PICO       ");
    Bytes disc(4096, 0);
    Put(disc, 0, "SEGADISCSYSTEM  ");
    Write("games.dat", TextDat({Entry("Pico Game", "pico.bin", pico)}));
    Write("pico.smd", ToSmd(pico));
    Write("disc.bin", disc);
    const CliRun run = Run({"verify", "--dat", "games.dat", "pico.smd", "disc.bin"});
    EXPECT_EQ(run.out,
              "pico.smd: OK Pico Game [pico.bin] (SMD image; Pico)\n"
              "disc.bin: UNKNOWN (disc image)\n");
}

// Several DATs of both formats at once, folders walked in a stable order, and the games of
// each DAT that no path holds.
TEST_F(DatCommands, VerifyWalksFoldersAgainstSeveralDatsAndListsTheMissing) {
    Write("a.xml", XmlDat({Entry("One", "One.bin", m_one), Entry("Two", "Two.bin", m_two)}, "A"));
    Write("b.dat",
          TextDat({Entry("Three", "Three.bin", m_three), Entry("Four", "Four.bin", m_bad)}));
    std::filesystem::create_directories(m_dir / "roms/b");
    Write("roms/b/Two.bin", m_two);
    Write("roms/a.bin", m_one);
    Write("roms/notes.txt", std::string("not an image"));
    Write("roms/z.zip", MakeArchive(ARCHIVE_FORMAT_ZIP, {{"Three.bin", m_three}}));
    const CliRun run =
        Run({"verify", "--dat", "a.xml", "--dat", "b.dat", "-r", "--missing", "roms"});
    EXPECT_EQ(run.out,
              "roms/a.bin: OK One [One.bin] (in a.xml; file name differs)\n"
              "roms/b/Two.bin: OK Two [Two.bin] (in a.xml)\n"
              "roms/z.zip/Three.bin: OK Three [Three.bin] (in b.dat)\n"
              "a.xml: have 2 of 2 games, missing 0\n"
              "b.dat: MISSING Four\n"
              "b.dat: have 1 of 2 games, missing 1\n");
    EXPECT_EQ(run.status, 0);

    // A folder without -r is an error of its own, and the run goes on.
    const CliRun folder = Run({"verify", "--dat", "a.xml", "roms", "roms/a.bin"});
    EXPECT_EQ(folder.out, "roms/a.bin: OK One [One.bin] (file name differs)\n");
    EXPECT_EQ(folder.err, "tarvelo-cli: roms: a folder (give -r to take the images in it)\n");
    EXPECT_EQ(folder.status, 1);
}

TEST_F(DatCommands, VerifyGivesTheSameAsJson) {
    Write("games.dat",
          XmlDat({Entry("One", "One.bin", m_one, "verified"), Entry("Two", "Two.bin", m_two)}));
    Write("One.bin", m_one);
    Write("other.bin", Bytes(3, 'x'));
    const CliRun run = Run({"verify", "--dat", "games.dat", "--json", "--missing", "One.bin",
                            "other.bin", "gone.bin"});
    const Digests one = DigestsOf(m_one);
    EXPECT_EQ(
        run.out,
        "[\n"
        "  {\"file\": \"One.bin\", \"status\": \"ok\", \"kind\": \"plain\", "
        "\"system\": \"Mega Drive\", \"size\": 32768, "
        "\"crc32\": \"" +
            one.crc + "\", \"sha1\": \"" + one.sha1 +
            "\", \"matches\": "
            "[{\"dat\": \"games.dat\", \"datName\": \"Test\", \"game\": \"One\", \"rom\": "
            "\"One.bin\", \"romStatus\": \"verified\", \"matchedBy\": \"sha1\", "
            "\"nameDiffers\": false}]},\n"
            "  {\"file\": \"other.bin\", \"status\": \"unknown\", \"kind\": \"plain\", "
            "\"system\": \"unknown\", "
            "\"size\": 3, \"crc32\": \"" +
            DigestsOf(Bytes(3, 'x')).crc + "\", \"sha1\": \"" + DigestsOf(Bytes(3, 'x')).sha1 +
            "\", \"matches\": []},\n"
            "  {\"file\": \"gone.bin\", \"status\": \"error\", \"error\": \"File not found\"},\n"
            "  {\"status\": \"missing\", \"dat\": \"games.dat\", \"game\": \"Two\", \"count\": "
            "1},\n"
            "  {\"status\": \"report\", \"dat\": \"games.dat\", \"datName\": \"Test\", "
            "\"games\": 2, \"have\": 1, \"missing\": 1, \"unmatchable\": 0}\n"
            "]\n");
    EXPECT_EQ(run.err, "tarvelo-cli: gone.bin: File not found\n");
    EXPECT_EQ(run.status, 1);

    // A name that is no UTF-8 keeps its exact bytes beside the readable form.
    Write("caf\xE9.bin", m_one);
    const CliRun latin1 = Run({"verify", "--dat", "games.dat", "--json", "caf\xE9.bin"});
    EXPECT_NE(latin1.out.find("{\"file\": \"caf\xEF\xBF\xBD.bin\", \"fileHex\": "
                              "\"636166E92E62696E\", \"status\": \"ok\""),
              std::string::npos)
        << latin1.out;
}

// info --json gives the digests of the game a file holds, whatever its kind, as DATs list them.
TEST_F(DatCommands, InfoJsonAddsTheDigestsOfThePlainImage) {
    Write("one.smd", ToSmd(m_one));
    Write("one swapped.bin", ToSwapped(m_one));
    Bytes cut = ToSmd(m_one);
    cut.resize(cut.size() - 100);
    Write("cut.smd", cut);
    const CliRun run = Run({"info", "--json", "one.smd", "one swapped.bin", "cut.smd"});
    const Digests one = DigestsOf(m_one);
    const std::string digests = "    \"crc32\": \"" + one.crc + "\",\n    \"md5\": \"" + one.md5 +
                                "\",\n    \"sha1\": \"" + one.sha1 + "\",\n    \"sha256\": \"" +
                                one.sha256 + "\"\n  }";
    const std::size_t first = run.out.find(digests);
    ASSERT_NE(first, std::string::npos) << run.out;
    EXPECT_NE(run.out.find(digests, first + 1), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\"digestError\": \"Read beyond end of file\"\n  }\n]"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(run.status, 0);
}

// A damaged member is one failed entry: the good member before it keeps its line.
TEST_F(DatCommands, VerifyReadsArchivesAndGoesOnPastADamagedMember) {
    Write("games.dat", TextDat({Entry("One", "One.bin", m_one), Entry("Two", "Two.bin", m_two)}));
    Bytes zip = MakeArchive(ARCHIVE_FORMAT_ZIP, {{"One.bin", m_one}, {"Two.bin", m_two}});
    zip[Find(zip, m_two) + 1000] ^= 0x01;
    Write("set.zip", zip);
    Write("Two.bin", m_two);
    const CliRun run = Run({"verify", "--dat", "games.dat", "set.zip", "Two.bin"});
    EXPECT_EQ(run.out, "set.zip/One.bin: OK One [One.bin]\nTwo.bin: OK Two [Two.bin]\n");
    EXPECT_EQ(run.err.rfind("tarvelo-cli: set.zip/Two.bin: ", 0), 0u) << run.err;
    EXPECT_EQ(run.status, 1);
}

// Members named beyond ASCII were dropped, as libarchive could not give their names in the
// program's locale: a 7z's names (UTF-16) and a zip's flagged UTF-8 come as the archive says.
TEST_F(DatCommands, VerifyFindsMembersNamedBeyondAscii) {
    Write("games.dat", TextDat({Entry("One", "\u30BD\u30CB\u30C3\u30AF.bin", m_one),
                                Entry("Two", "\u00DCber.bin", m_two)}));
    const std::vector<std::pair<std::string, Bytes>> members = {
        {"\u30BD\u30CB\u30C3\u30AF.bin", m_one}, {"\u00DCber.bin", m_two}};
    const Bytes zip = MakeArchive(ARCHIVE_FORMAT_ZIP, members);
    ASSERT_NE(zip[7] & 0x08, 0) << "the zip's first member is flagged UTF-8";
    Write("set.zip", zip);
    Write("set.7z", MakeArchive(ARCHIVE_FORMAT_7ZIP, members));
    for (const char* archive : {"set.zip", "set.7z"}) {
        SCOPED_TRACE(archive);
        const CliRun run = Run({"verify", "--dat", "games.dat", archive});
        const std::string at = std::string(archive) + "/";
        EXPECT_EQ(run.out,
                  at + "\u30BD\u30CB\u30C3\u30AF.bin: OK One [\u30BD\u30CB\u30C3\u30AF.bin]\n" +
                      at + "\u00DCber.bin: OK Two [\u00DCber.bin]\n");
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.status, 0);
    }
}

// Crafted archives cost time and memory in proportion to their size: a zip of overlapping
// members (22 KB that unpack to 1 GiB) stops where no real archive would go on, a 7z of more
// members than any collection is cut off; each says so, and what came before keeps its line.
TEST_F(DatCommands, ArchivesBeyondAllReasonAreCutShortAndSaySo) {
    Write("games.dat", TextDat({Entry("One", "One.bin", m_one)}));
    Write("bomb.zip", MakeOverlappingZip(std::size_t{16} << 20, 64));
    const CliRun bomb = Run({"verify", "--dat", "games.dat", "bomb.zip"});
    EXPECT_EQ(bomb.status, 1);
    EXPECT_TRUE(bomb.out.starts_with("bomb.zip/m0000.bin: UNKNOWN")) << bomb.out;
    const auto hashed = std::count(bomb.out.begin(), bomb.out.end(), '\n');
    EXPECT_LT(hashed, 63);
    char stopped[64];
    std::snprintf(stopped, sizeof stopped,
                  "tarvelo-cli: bomb.zip/m%04d.bin: ", static_cast<int>(hashed));
    EXPECT_EQ(bomb.err, std::string(stopped) +
                            "the members unpack to more than 1100 times the archive's size, which "
                            "no real archive does (members that overlap?); the rest is not "
                            "checked\n");

    std::vector<std::pair<std::string, Bytes>> members = {{"One.bin", m_one}};
    for (int i = 0; i < 100'000; ++i) members.push_back({"note" + std::to_string(i) + ".txt", {}});
    Write("many.7z", MakeArchive(ARCHIVE_FORMAT_7ZIP, members));
    const CliRun many = Run({"verify", "--dat", "games.dat", "many.7z"});
    EXPECT_EQ(many.out, "many.7z/One.bin: OK One [One.bin]\n");
    EXPECT_EQ(many.err,
              "tarvelo-cli: many.7z: holds more than 100000 members, more than any real archive; "
              "the rest is not checked\n");
    EXPECT_EQ(many.status, 1);
}

// A 7z listing of a few kilobytes that declares ten million members made libarchive take
// gigabytes before the first member: within the memory that a real 7z needs, it is one line.
TEST_F(DatCommands, AHostileSevenZipListingIsOneLineWithinAMemoryLimit) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer reserves more address space than any limit leaves";
#else
    Write("games.dat", TextDat({Entry("One", "One.bin", m_one)}));
    Write("real.7z", MakeArchive(ARCHIVE_FORMAT_7ZIP, {{"One.bin", m_one}}));
    Write("hostile.7z", MakeSevenZipOfEmptyMembers(10'000'000));
    const int limitMiB = SmallestLimitFor("games.dat", "real.7z");
    ASSERT_LT(limitMiB, 1024);

    const CliRun run = VerifyWithin(limitMiB + 16, "games.dat", "hostile.7z");
    EXPECT_EQ(run.err,
              "tarvelo-cli: hostile.7z: declares more than 200000 entries, more than any real "
              "archive; it is not checked\n");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.status, 1);

    // Behind a stub of code, as a self-extracting archive has it, it is no archive read here.
    Bytes stubbed = {'M', 'Z'};
    stubbed.resize(0x27000);
    const Bytes hostile = MakeSevenZipOfEmptyMembers(10'000'000);
    stubbed.insert(stubbed.end(), hostile.begin(), hostile.end());
    Write("stubbed.7z", stubbed);
    const CliRun behindStub = VerifyWithin(limitMiB + 16, "games.dat", "stubbed.7z");
    EXPECT_EQ(behindStub.err, "tarvelo-cli: stubbed.7z: Unrecognized archive format\n");
    EXPECT_EQ(behindStub.status, 1);
#endif
}

// A DAT that cannot be read stops the run before any image is looked at.
TEST_F(DatCommands, ABrokenDatIsOneErrorAndNothingElseRuns) {
    Write("good.dat", TextDat({Entry("One", "One.bin", m_one)}));
    Write("bad.dat", std::string("game (\n name x\n rom ( name x.bin size ten )\n)\n"));
    Write("One.bin", m_one);
    for (const std::string command : {"verify", "rename"}) {
        const CliRun run = Run({command, "--dat", "good.dat", "--dat", "bad.dat", "One.bin"});
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "tarvelo-cli: bad.dat:3: invalid size value \"ten\"\n");
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(Names(m_dir.path()), (std::set<std::string>{"One.bin", "bad.dat", "good.dat"}));
    }
    const CliRun missing = Run({"verify", "One.bin"});
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("no DAT given"), std::string::npos);
}

// A DAT the memory limit cannot hold was a crash (std::bad_alloc, SIGABRT): it is one error line.
TEST_F(DatCommands, ADatBeyondTheMemoryLimitIsOneClearError) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer reserves more address space than any limit leaves";
#else
    Write("small.dat", TextDat({Entry("One", "One.bin", m_one)}));
    // A sparse gigabyte inside one string takes no disk space, but more memory than is left.
    Write("huge.dat", std::string("game (\n name \""));
    ASSERT_EQ(::truncate((m_dir / "huge.dat").c_str(), (std::int64_t{1} << 30) - 1), 0);
    Write("One.bin", m_one);
    // The smallest limit under which the program verifies a small DAT; a little more leaves room
    // for the start of the huge string only.
    const int limitMiB = SmallestLimitFor("small.dat", "One.bin");
    ASSERT_LT(limitMiB, 1024);

    const CliRun run = VerifyWithin(limitMiB + 16, "huge.dat", "One.bin");
    EXPECT_EQ(run.err, "tarvelo-cli: not enough memory to load huge.dat\n");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.status, 1);
#endif
}

// Renames keep the image's own kind of extension, never replace a file, and -n changes nothing.
TEST_F(DatCommands, RenameGivesTheDatNameWithoutReplacingAnything) {
    Write("games.dat", XmlDat({Entry("One (World)", "One (World).md", m_one),
                               Entry("Two", "Two.md", m_two), Entry("Three", "Three.bin", m_three),
                               Entry("Bad", "Bad.bin", m_bad, "baddump")}));
    std::filesystem::create_directories(m_dir / "sub");
    Write("sub/one.bin", m_one);
    Write("two.SMD", ToSmd(m_two));
    Write("three.bin", m_three);
    Write("Three.bin", std::string("someone else's file"));
    Write("bad.bin", m_bad);
    const std::set<std::string> before = Names(m_dir.path());

    const CliRun dry = Run({"rename", "--dat", "games.dat", "-n", "-r", "."});
    EXPECT_EQ(dry.out,
              "./Three.bin: UNKNOWN, not renamed\n"
              "./bad.bin: BAD DUMP Bad [Bad.bin], not renamed\n"
              "./sub/one.bin: would be renamed to One (World).bin\n"
              "./three.bin: not renamed: Three.bin is taken\n"
              "./two.SMD: would be renamed to Two.SMD\n");
    EXPECT_EQ(dry.status, 1);
    EXPECT_EQ(Names(m_dir.path()), before);

    const CliRun run = Run({"rename", "--dat", "games.dat", "sub/one.bin", "two.SMD", "three.bin"});
    EXPECT_EQ(run.out,
              "sub/one.bin: renamed to One (World).bin\n"
              "two.SMD: renamed to Two.SMD\n"
              "three.bin: not renamed: Three.bin is taken\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(ReadFile(m_dir / "sub/One (World).bin"), m_one);
    EXPECT_EQ(ReadFile(m_dir / "Two.SMD"), ToSmd(m_two));
    EXPECT_EQ(ReadFile(m_dir / "three.bin"), m_three);
    EXPECT_EQ(ReadFile(m_dir / "Three.bin"),
              Bytes({'s', 'o', 'm', 'e', 'o', 'n', 'e', ' ', 'e', 'l', 's', 'e', '\'', 's', ' ',
                     'f', 'i', 'l', 'e'}));
    EXPECT_EQ(Run({"rename", "--dat", "games.dat", "Two.SMD"}).out,
              "Two.SMD: already named as the DAT names it\n");
}

// A DAT's names are untrusted: none may lead out of the image's folder or hide in a name.
TEST_F(DatCommands, RenameRefusesHostileDatNames) {
    const std::string longName = std::string(252, 'n') + ".bin";
    const std::string cutName = std::string(253, 'n') + "\xE3\x82";  // 255 bytes, U+30BD cut
    const std::string fitsAsMd = std::string(252, 'n') + ".md";
    const struct {
        std::string name;
        std::string shown;
        std::string reason;
        std::string newShown = {};  // set where the new name, not the DAT's, fails
    } cases[] = {
        {"../escaped.bin", "../escaped.bin", "holds a path separator"},
        {"sub/inner.bin", "sub/inner.bin", "holds a path separator"},
        {"back\\slash.bin", "back\\\\slash.bin", "holds a path separator"},
        {"..", "..", "holds \"..\""},
        {"dots..bin", "dots..bin", "holds \"..\""},
        {"bell\x07.bin", "bell\\007.bin", "holds a control byte"},
        {"new\nline.bin", "new\\nline.bin", "holds a control byte"},
        {longName, longName, "is longer than 255 bytes"},
        {"c1\xC2\x9B.bin", "c1\\302\\233.bin", "holds a control character"},
        {"evil\u202Enib.exe", "evil\u202Enib.exe",
         "holds a bidirectional control, which shows the name in another order"},
        // Read as Latin-1, the cut character leaves a C1 control.
        {cutName, std::string(253, 'n') + "\xC3\xA3\\302\\202", "holds a control character"},
        {".", ".", "starts with '.', which hides the file"},
        {".hidden.bin", ".hidden.bin", "starts with '.', which hides the file"},
        // The image keeps its ".bin": one byte more than the DAT's name.
        {fitsAsMd, fitsAsMd, "is longer than 255 bytes", std::string(252, 'n') + ".bin"},
    };
    std::filesystem::create_directories(m_dir / "sub");
    Write("one.bin", m_one);
    Write("hostile.dat", std::string());
    const std::set<std::string> before = Names(m_dir.path());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        // A line break cannot stand in the text format's strings; XML carries it as a reference.
        std::string dat = TextDat({Entry("One", c.name, m_one)});
        if (c.name.find('\n') != std::string::npos)
            dat = XmlDat({Entry("One", "new&#10;line.bin", m_one)});
        Write("hostile.dat", dat);
        for (const char* dryRun : {"-n", "--"}) {
            const CliRun run = Run({"rename", "--dat", "hostile.dat", dryRun, "one.bin"});
            const std::string checked = c.newShown.empty() ? "the DAT's name \"" + c.shown + "\""
                                                           : "the new name \"" + c.newShown + "\"";
            EXPECT_EQ(run.out, "one.bin: not renamed: " + checked + " " + c.reason + "\n");
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(Names(m_dir.path()), before);
            EXPECT_FALSE(std::filesystem::exists(m_dir / "../escaped.bin"));
        }
    }
}

}  // namespace

namespace {

Bytes AsBytes(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

}  // namespace

// The groups ship their DATs zipped; a folder stands for the DATs in it; a DAT that holds no
// game, and an archive or folder with no DAT, is an error naming it.
TEST_F(DatCommands, VerifyReadsDatsZippedGzippedAndInFolders) {
    const Bytes one = AsBytes(TextDat({Entry("One", "One.bin", m_one)}));
    Write("set.zip", MakeArchive(ARCHIVE_FORMAT_ZIP, {{"readme.txt", AsBytes("hello")},
                                                      {"Sega - Mega Drive.dat", one}}));
    Write("set.dat.gz", Gzip(AsBytes(XmlDat({Entry("Two", "Two.bin", m_two)}))));
    std::filesystem::create_directories(m_dir / "dats/sub");
    Write("dats/a.7z", MakeArchive(ARCHIVE_FORMAT_7ZIP, {{"a.DAT", one}}));
    Write("dats/b.xml", XmlDat({Entry("Two", "Two.bin", m_two)}, "B"));
    Write("dats/notes.txt", std::string("not a DAT"));
    Write("dats/sub/c.dat", std::string("not read: folders are not walked"));
    Write("One.bin", m_one);
    Write("Two.bin", m_two);

    const CliRun zipped =
        Run({"verify", "--dat", "set.zip", "--dat", "set.dat.gz", "One.bin", "Two.bin"});
    EXPECT_EQ(zipped.out,
              "One.bin: OK One [One.bin] (in set.zip/Sega - Mega Drive.dat)\n"
              "Two.bin: OK Two [Two.bin] (in set.dat.gz/set.dat)\n");
    EXPECT_EQ(zipped.err, "");
    const CliRun folder = Run({"verify", "--dat", "dats", "--missing", "Two.bin"});
    EXPECT_EQ(folder.out,
              "Two.bin: OK Two [Two.bin] (in dats/b.xml)\n"
              "dats/a.7z/a.DAT: MISSING One\n"
              "dats/a.7z/a.DAT: have 0 of 1 games, missing 1\n"
              "dats/b.xml: have 1 of 1 games, missing 0\n");
    EXPECT_EQ(folder.status, 0);

    std::filesystem::create_directories(m_dir / "empty");
    Write("none.dat", XmlDat({}));
    Write("images.zip", MakeArchive(ARCHIVE_FORMAT_ZIP, {{"One.bin", m_one}}));
    const struct {
        std::string dat, error;
    } errors[] = {
        {"none.dat", "none.dat: holds no game"},
        {"images.zip", "images.zip: holds no DAT file (.dat or .xml)"},
        {"empty", "empty: holds no DAT file (.dat, .xml or an archive)"},
    };
    for (const auto& e : errors) {
        const CliRun run = Run({"verify", "--dat", e.dat, "One.bin"});
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "tarvelo-cli: " + e.error + "\n");
        EXPECT_EQ(run.status, 1);
    }
}

// Upper-case keywords, names in Latin-1, an MD5-only entry, a CRC-only one, a software list
// whose image is two roms laid out at their offsets, and what a DAT says that matches nothing.
TEST_F(DatCommands, VerifyReadsEveryFormatAndMatchesEveryEntryThatCan) {
    const Digests one = DigestsOf(m_one), two = DigestsOf(m_two), three = DigestsOf(m_three);
    Write("upper.dat",
          "CLRMAMEPRO ( NAME \"Upper\" HEADER \"copier.xml\" )\nGAME ( NAME \"Caf\xE9\" "
          "ROM ( NAME \"Caf\xE9.bin\" SIZE " +
              one.size + " CRC " + one.crc + " SHA1 " + one.sha1 +
              " ) )\nGAME ( NAME \"By MD5\" ROM ( NAME \"m.bin\" MD5 " + two.md5 +
              " ) )\nGAME ( NAME \"Sizes only\" ROM ( NAME \"s.bin\" SIZE 3 ) )\n");
    const Bytes split = [&] {
        Bytes image = m_three;
        image.insert(image.end(), m_one.begin(), m_one.end());
        return image;
    }();
    Write(
        "list.xml",
        "<?xml version=\"1.0\"?>\n<softwarelist name=\"md\">\n"
        "<software name=\"pair\"><description>Pair (Proto)</description>"
        "<part name=\"cart\" interface=\"md_cart\"><dataarea name=\"rom\" size=\"0x" +
            [] {
                char hex[16];
                std::snprintf(hex, sizeof hex, "%x", 4 * 16384);
                return std::string(hex);
            }() +
            "\"><rom name=\"hi.ic1\" size=\"32768\" crc=\"" + three.crc + "\" sha1=\"" +
            three.sha1 +
            "\" offset=\"0x000000\" loadflag=\"load16_word_swap\"/>"
            "<rom name=\"lo.ic2\" size=\"0x8000\" crc=\"" +
            one.crc + "\" sha1=\"" + one.sha1 +
            "\" offset=\"0x8000\"/></dataarea></part></software>"
            "<software name=\"crc\"><description>By CRC</description><part "
            "name=\"cart\"><dataarea name=\"rom\"><rom name=\"c.bin\" crc=\"" +
            three.crc + "\"/></dataarea></part></software></softwarelist>\n");
    Write("one.bin", m_one);
    Write("two.bin", m_two);
    Write("three.bin", m_three);
    Write("pair.bin", split);

    const CliRun run = Run({"verify", "--dat", "upper.dat", "--dat", "list.xml", "one.bin",
                            "two.bin", "three.bin", "pair.bin"});
    EXPECT_EQ(run.out,
              "one.bin: OK Caf\xC3\xA9 [Caf\xC3\xA9.bin] (in upper.dat; file name differs)\n"
              "two.bin: OK By MD5 [m.bin] (by size and MD5: the DAT gives no SHA-1; in "
              "upper.dat; file name differs)\n"
              "three.bin: OK By CRC [c.bin] (by CRC32 alone: the DAT gives no size or other "
              "digest; in list.xml; file name differs)\n"
              "pair.bin: OK Pair (Proto) [hi.ic1] (by the digests of its 2 parts; in list.xml; "
              "file name differs)\n");
    EXPECT_EQ(run.err,
              "tarvelo-cli: note: upper.dat names the header rule \"copier.xml\": images are "
              "matched by the plain game they hold\n"
              "tarvelo-cli: note: upper.dat: 1 entry can never match (no digest, or not "
              "dumped)\n");
    EXPECT_EQ(run.status, 0);

    const CliRun json = Run({"verify", "--dat", "upper.dat", "--json", "one.bin"});
    EXPECT_NE(json.out.find("\"game\": \"Caf\xC3\xA9\""), std::string::npos) << json.out;
}

// An SMD image holds its game in whole 16 KiB blocks: the entry whose size falls inside the last
// one matches where only the fill follows.
TEST_F(DatCommands, VerifyFindsTheGameOfAnSmdImageOfAnyGameSize) {
    const Bytes game = MakeRomImage(40000, true);
    Bytes padded = game;
    padded.resize(3 * kSmdBlock, 0xFF);
    Bytes notFill = padded;
    notFill[45000] = 0;
    Write("games.dat", TextDat({Entry("Odd", "Odd.md", game)}));
    Write("odd.smd", ToSmd(padded));
    Write("other.smd", ToSmd(notFill));
    const CliRun run = Run({"verify", "--dat", "games.dat", "odd.smd", "other.smd"});
    EXPECT_EQ(run.out,
              "odd.smd: OK Odd [Odd.md] (the game's 40000 bytes, the rest of its last block fill; "
              "file name differs; SMD image)\n"
              "other.smd: UNKNOWN (SMD image)\n");
    EXPECT_EQ(Run({"rename", "--dat", "games.dat", "-n", "odd.smd"}).out,
              "odd.smd: would be renamed to Odd.smd\n");
}

// Several DATs each give their answer; a name listed twice is missing once, with its count.
TEST_F(DatCommands, VerifyGivesEveryDatsMatchAndCountsRepeatedNames) {
    Write("a.dat", TextDat({Entry("One", "One.bin", m_one), Entry("Two", "Two.bin", m_two),
                            Entry("Two", "Two.bin", m_three)}));
    Write("b.xml", XmlDat({Entry("One (World)", "One (World).md", m_one, "baddump")}));
    Write("One.bin", m_one);
    const CliRun run = Run({"verify", "--dat", "a.dat", "--dat", "b.xml", "--missing", "One.bin"});
    EXPECT_EQ(run.out,
              "One.bin: OK One [One.bin] (in a.dat); BAD DUMP One (World) [One (World).md] (in "
              "b.xml; file name differs)\n"
              "a.dat: MISSING Two (listed 2 times)\n"
              "a.dat: have 1 of 3 games, missing 2\n"
              "b.xml: have 1 of 1 games, missing 0\n");
}

// The DAT's image itself takes the name over a swapped or SMD copy, whatever the order; a
// file that rename leaves as it is does not "differ" for verify.
TEST_F(DatCommands, RenameGivesTheNameToTheDatsImageAndAgreesWithVerify) {
    Write("games.dat", TextDat({Entry("One", "One.md", m_one)}));
    Write("a copy.bin", ToSwapped(m_one));
    Write("b dump.bin", m_one);
    Write("Two.bin", m_two);
    const CliRun run = Run({"rename", "--dat", "games.dat", "a copy.bin", "b dump.bin"});
    EXPECT_EQ(run.out,
              "a copy.bin: not renamed: One.bin is taken\n"
              "b dump.bin: renamed to One.bin\n");
    EXPECT_EQ(Names(m_dir.path()),
              (std::set<std::string>{"games.dat", "a copy.bin", "One.bin", "Two.bin"}));

    EXPECT_EQ(Run({"rename", "--dat", "games.dat", "One.bin"}).out,
              "One.bin: already named as the DAT names it\n");
    EXPECT_EQ(Run({"verify", "--dat", "games.dat", "One.bin"}).out, "One.bin: OK One [One.md]\n");
}
