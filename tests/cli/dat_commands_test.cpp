// verify and rename as a user runs them: DATs and images made here, the program's lines, its
// exit status and the names left on the disk.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "dat/dat_fixtures.h"
#include "dat/image_hashes.h"

using namespace tarvelo;
using namespace tarvelo::test;

namespace {

struct Digests {
    std::string size, crc, sha1, md5, sha256;
};

Digests DigestsOf(const Bytes& image) {
    dat::ImageHasher hasher;
    hasher.Update(image.data(), image.size());
    const dat::ImageHashes h = hasher.Finish();
    return {std::to_string(h.size), dat::HexCrc32(h.crc32), dat::HexDigest(h.sha1),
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
        "  {\"file\": \"One.bin\", \"status\": \"ok\", \"kind\": \"plain\", \"size\": 32768, "
        "\"crc32\": \"" +
            one.crc + "\", \"sha1\": \"" + one.sha1 +
            "\", \"matches\": "
            "[{\"dat\": \"games.dat\", \"datName\": \"Test\", \"game\": \"One\", \"rom\": "
            "\"One.bin\", \"romStatus\": \"verified\", \"matchedBy\": \"sha1\", "
            "\"nameDiffers\": false}]},\n"
            "  {\"file\": \"other.bin\", \"status\": \"unknown\", \"kind\": \"plain\", "
            "\"size\": 3, \"crc32\": \"" +
            DigestsOf(Bytes(3, 'x')).crc + "\", \"sha1\": \"" + DigestsOf(Bytes(3, 'x')).sha1 +
            "\", \"matches\": []},\n"
            "  {\"file\": \"gone.bin\", \"status\": \"error\", \"error\": \"File not found\"},\n"
            "  {\"status\": \"missing\", \"dat\": \"games.dat\", \"game\": \"Two\"},\n"
            "  {\"status\": \"report\", \"dat\": \"games.dat\", \"datName\": \"Test\", "
            "\"games\": 2, \"have\": 1, \"missing\": 1}\n"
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
    const struct {
        std::string name;
        std::string shown;
        std::string reason;
    } cases[] = {
        {"../escaped.bin", "../escaped.bin", "holds a path separator"},
        {"sub/inner.bin", "sub/inner.bin", "holds a path separator"},
        {"back\\slash.bin", "back\\\\slash.bin", "holds a path separator"},
        {"..", "..", "holds \"..\""},
        {"dots..bin", "dots..bin", "holds \"..\""},
        {"bell\x07.bin", "bell\\007.bin", "holds a control byte"},
        {"new\nline.bin", "new\\nline.bin", "holds a control byte"},
        {longName, longName, "is longer than 255 bytes"},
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
            EXPECT_EQ(run.out, "one.bin: not renamed: the DAT's name \"" + c.shown + "\" " +
                                   c.reason + "\n");
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(Names(m_dir.path()), before);
            EXPECT_FALSE(std::filesystem::exists(m_dir / "../escaped.bin"));
        }
    }
}

}  // namespace
