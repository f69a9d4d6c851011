#include "dat/dat_file.h"

#include <gtest/gtest.h>

#include <stop_token>
#include <string>

#include "dat/dat_library.h"
#include "dat/image_hashes.h"
#include "dat_fixtures.h"

using namespace tarvelo;
using namespace tarvelo::dat;
using namespace tarvelo::test;

namespace {

const std::string kSha1 = "0123456789abcdef0123456789ABCDEF01234567";

const std::vector<DatEntry> kEntries = {
    {"Alpha (World)", "Alpha (World).md", "524288", "0A1B2C3D", kSha1, "verified"},
    {"Beta & Co (Beta)", "Beta.bin", "1048576", "ffffffff", "", "baddump"},
    {"Gamma", "Gamma.gen", "131072", "12", "", ""},
};

std::string Escaped(const std::string& text) {
    std::string out;
    for (char c : text) out += c == '&' ? std::string("&amp;") : std::string(1, c);
    return out;
}

const DatRom& RomOf(const DatFile& dat, std::size_t game, std::size_t rom = 0) {
    return dat.roms[dat.games[game].firstRom + rom];
}

std::string Sha1Of(const DatRom& rom) {
    return rom.Has(kRomSha1) ? HexDigest(rom.digest) : "";
}

DatError ParseFails(const std::string& bytes) {
    try {
        ParseDat(bytes, "bad.dat");
    } catch (const DatError& error) {
        return error;
    }
    ADD_FAILURE() << "no error for\n" << bytes;
    return DatError("", 0, "");
}

// Both formats of the same list read alike, with every field matching needs.
TEST(ParseDat, ReadsBothFormatsAlike) {
    std::vector<DatEntry> xmlEntries = kEntries;
    for (DatEntry& e : xmlEntries) e.game = Escaped(e.game);
    for (const std::string& text :
         {XmlDat(xmlEntries, "Sega &amp; Co"), TextDat(kEntries, "Sega & Co")}) {
        SCOPED_TRACE(text);
        const DatFile dat = ParseDat(text, "list.dat");
        EXPECT_EQ(dat.path, "list.dat");
        EXPECT_EQ(dat.name, "Sega & Co");
        EXPECT_EQ(dat.version, "1");
        ASSERT_EQ(dat.games.size(), 3u);
        EXPECT_EQ(std::string(dat.games[1].name), "Beta & Co (Beta)");
        ASSERT_EQ(dat.games[0].romCount, 1u);
        const DatRom& alpha = RomOf(dat, 0);
        EXPECT_EQ(dat.RomName(alpha), "Alpha (World).md");
        EXPECT_EQ(alpha.size, 524288u);
        EXPECT_EQ(alpha.crc32, 0x0A1B2C3Du);
        EXPECT_EQ(Sha1Of(alpha), "0123456789abcdef0123456789abcdef01234567");
        EXPECT_EQ(alpha.status, DumpStatus::kVerified);
        const DatRom& beta = RomOf(dat, 1);
        EXPECT_EQ(dat.RomName(beta), "Beta.bin");
        EXPECT_FALSE(beta.Has(kRomSha1));
        EXPECT_EQ(beta.status, DumpStatus::kBadDump);
        EXPECT_EQ(RomOf(dat, 2).crc32, 0x12u);
        EXPECT_EQ(RomOf(dat, 2).status, DumpStatus::kGood);
    }
}

// Parts the reader does not use are passed over, in both formats.
TEST(ParseDat, SkipsWhatMatchingDoesNotUse) {
    const DatFile xml = ParseDat(
        "\xEF\xBB\xBF<datafile><header><name>N</name><clrmamepro forcenodump=\"x\"/></header>"
        "<machine name=\"M\" cloneof=\"P\"><year>1991</year><disk name=\"d\" sha1=\"zz\"/>"
        "<rom name=\"m.bin\" size=\"4\" crc=\"\" md5=\"900150983cd24fb0d6963f7d28e17f72\" "
        "serial=\"x\"/><rom name=\"n.bin\" status=\"nodump\"/></machine></datafile>",
        "x.xml");
    ASSERT_EQ(xml.games.size(), 1u);
    ASSERT_EQ(xml.games[0].romCount, 2u);
    EXPECT_FALSE(RomOf(xml, 0, 0).Has(kRomCrc32));
    EXPECT_TRUE(RomOf(xml, 0, 0).Has(kRomMd5));
    EXPECT_EQ(RomOf(xml, 0, 1).status, DumpStatus::kNoDump);

    const DatFile text = ParseDat(
        "emulator ( name \"e\" )\r\ngame ( name g year 1991 sample ( name s ) rom ( name g.bin "
        "size 4 crc 1 serial \"T-1\" ) disk ( name d sha1 zz ) )\r\n",
        "x.dat");
    ASSERT_EQ(text.games.size(), 1u);
    EXPECT_EQ(std::string(text.games[0].name), "g");
    ASSERT_EQ(text.games[0].romCount, 1u);
    EXPECT_EQ(text.RomName(RomOf(text, 0)), "g.bin");
}

// A DAT that cannot be read is one error naming the file and the line.
TEST(ParseDat, NamesTheFileAndTheLineOfAnError) {
    const struct {
        std::string bytes;
        std::size_t line;
        std::string message;
    } cases[] = {
        {"<datafile>\n<game name=\"a\">\n<rom name=\"a\" size=\"1\"\n</datafile>", 4,
         "error parsing attribute name"},
        {"<datafile>\n<game name=\"a\">\n</datafile>", 3,
         "Opening and ending tag mismatch: game line 2 and datafile"},
        {"<datafile>\n\n<game name=\"a\"><rom name=\"a\" sha1=\"123\"/></game></datafile>", 3,
         "invalid sha1 value \"123\""},
        {"<datafile><game name=\"a\">\n<rom name=\"a\" size=\"-1\"/></game></datafile>", 2,
         "invalid size value \"-1\""},
        {"<datafile>\n<game><rom name=\"a\"/></game></datafile>", 2, "<game> without a name"},
        {"<?xml version=\"1.0\"?>\n<html></html>", 2,
         "not a DAT file: the root element is <html>, not <datafile>"},
        {"game (\n name \"a\n rom ( name a )\n)", 2, "a quoted string is not closed on its line"},
        {"clrmamepro ( name x )\n\ngame (\n name a\n rom ( name a size 1 )\n", 3,
         "the block opened here is not closed before the end of the file"},
        {"game (\n name a\n rom ( name a\n crc 0x12 ) )", 4, "invalid crc value \"0x12\""},
        {"game (\n name a\n rom ( name a flags broken ) )", 3, "invalid flags value \"broken\""},
        {"game ( name a rom ( name ) )", 1, "the key 'name' has no value"},
        {"game ( rom ( name a ) )", 1, "a game without a name"},
        // Kept as C strings, such names came out empty or cut short.
        {std::string("game ( name \"\0\0 x\" rom ( name a ) )", 35), 1,
         "a game's name holds a NUL byte"},
        {std::string("game ( name g\n rom ( name \"a\0b\" ) )", 35), 2,
         "a rom's name holds a NUL byte"},
        {"game ( name a )\n)", 2, "expected a block such as 'game ('"},
        {"game (\r name a\r\n rom ( name a\r crc x ) )", 4, "invalid crc value \"x\""},
        {"PK\x03\x04 binary", 1, "not a DAT file: expected a block such as 'game ('"},
        {"\n\n", 1, "not a DAT file: it is empty"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        const DatError error = ParseFails(c.bytes);
        EXPECT_EQ(error.file(), "bad.dat");
        EXPECT_EQ(error.line(), c.line);
        EXPECT_EQ(error.message(), c.message);
        EXPECT_EQ(std::string(error.what()),
                  "bad.dat:" + std::to_string(c.line) + ": " + c.message);
    }
}

TEST(LoadDat, ReadsAFileAndNamesOneThatCannotBeRead) {
    TempDir dir;
    WriteFile(dir / "list.dat", TextDat(kEntries));
    EXPECT_EQ(LoadDat(dir / "list.dat").games.size(), 3u);
    for (const std::string& path : {dir / "missing.dat", dir.path()}) {
        try {
            LoadDat(path);
            ADD_FAILURE() << path;
        } catch (const DatError& error) {
            EXPECT_EQ(error.file(), path);
            EXPECT_EQ(error.line(), 0u);
            EXPECT_EQ(std::string(error.what()), path + ": " + error.message());
            EXPECT_TRUE(error.message() == "File not found" ||
                        error.message() == "File access denied")
                << error.message();
        }
    }
}

// A "billion laughs" DAT is refused rather than expanded.
TEST(ParseDat, RefusesExponentialEntityExpansion) {
    std::string xml = "<?xml version=\"1.0\"?>\n<!DOCTYPE d [\n<!ENTITY a0 \"lol\">\n";
    for (int i = 1; i < 12; ++i)
        xml += "<!ENTITY a" + std::to_string(i) + " \"" + [&] {
            std::string s;
            for (int k = 0; k < 10; ++k) s += "&a" + std::to_string(i - 1) + ";";
            return s;
        }() + "\">\n";
    xml += "]>\n<datafile><game name=\"&a11;\"/></datafile>";
    EXPECT_THROW(ParseDat(xml, "laughs.dat"), DatError);
}

}  // namespace

// The window's DAT folder: a broken DAT leaves the others their answers; a stop requested while
// it loads leaves nothing half loaded.
TEST(DatLibrary, LoadsTheReadableDatsOfAFolderAndStopsWhenAsked) {
    TempDir dir;
    WriteFile(dir / "good.dat", TextDat(kEntries));
    WriteFile(dir / "broken.dat", std::string("game ( name"));
    const auto library = DatLibrary::LoadFolder(dir.path());
    EXPECT_EQ(library->DatCount(), 1u);
    WriteFile(dir / "Gamma.gen", std::string(131072, 'x'));
    EXPECT_EQ(library->DumpLine(dir / "Gamma.gen"), "DAT: unknown");
    EXPECT_EQ(library->DumpLine(dir / "missing.gen"), "");

    std::stop_source stop;
    stop.request_stop();
    EXPECT_TRUE(DatLibrary::LoadFolder(dir.path(), stop.get_token())->empty());
    try {
        LoadDats(dir / "good.dat", stop.get_token());
        ADD_FAILURE() << "no stop";
    } catch (const DatError& error) {
        EXPECT_EQ(error.message(), "reading stopped");
    }
    EXPECT_TRUE(DatLibrary::LoadFolder(dir / "missing")->empty());
}
