#include "rom/header_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>

#include "rom/rom_header.h"
#include "rom/smd_header.h"
#include "test_support.h"

using namespace tarvelo;
using namespace tarvelo::test;

namespace {

std::string Pad(std::string text, std::size_t size) {
    text.resize(size, ' ');
    return text;
}

TEST(HeaderText, TypicalHeader) {
    iBIN_ header;
    header.Platform = "SEGA MEGA DRIVE ";
    header.Copyright = "(C)SEGA 1991.APR";
    header.DName = Pad("TEST GAME DOMESTIC", 48);
    header.OName = Pad("TEST GAME OVERSEAS", 48);
    header.RomType = "GM";
    header.Version = " 00001009-0";
    header.HdrCrc = 0x264B;
    header.FileCrc = 0xB3C2;
    header.IoDevices = Pad("J", 16);
    header.RomStart = 0;
    header.RomEnd = 0x7FFFF;
    header.RomSize = 524288;
    header.FileSize = 524800;
    header.Modem = Pad("", 12);
    header.Memo = Pad("", 40);
    header.Country = Pad("JUE", 16);

    const std::string expected =
        "platform: SEGA MEGA DRIVE \r\n"
        "copyright: (C)SEGA 1991.APR\r\n"
        "D-name: TEST GAME DOMESTIC                              \r\n"
        "O-name: TEST GAME OVERSEAS                              \r\n"
        "type: Game\r\n"
        "version:  00001009-0\r\n"
        "country: JUE             \r\n"
        "ROM size: 524288\r\n"
        "File size: 524800\r\n"
        "hdr CRC=264B\r\n"
        "file CRC=B3C2\r\n"
        "supported I/O devices:\r\n"
        "> 3-button joypad\r\n"
        "                                        ";
    EXPECT_EQ(FormatHeaderText(header), expected);
}

// A header with one-letter fields, so that each case below can spell out its whole text.
iBIN_ SmallHeader() {
    iBIN_ header;
    header.Platform = "SEGA";
    header.Copyright = "(C)T";
    header.DName = "D";
    header.OName = "O";
    header.RomType = "GM";
    header.Version = " 1";
    header.Country = "J";
    header.RomSize = 1;
    header.FileSize = 2;
    header.HdrCrc = 0x1234;
    header.FileCrc = 0xABCD;
    header.IoDevices = "J";
    header.Modem = "            ";
    header.Memo = "memo";
    return header;
}

struct HeaderCase {
    const char* name;
    std::function<void(iBIN_&)> change;
    std::string expected;
};

const std::string kHead = "platform: SEGA\r\ncopyright: (C)T\r\nD-name: D\r\nO-name: O\r\n";

const HeaderCase kHeaderCases[] = {
    {"6 before J still lists the 3-button pad first",
     [](iBIN_& h) { h.IoDevices = "6J              "; },
     kHead + "type: Game\r\nversion:  1\r\ncountry: J\r\nROM size: 1\r\nFile size: 2\r\n"
             "hdr CRC=1234\r\nfile CRC=ABCD\r\nsupported I/O devices:\r\n"
             "> 3-button joypad\r\n> 6-button joypad\r\nmemo"},
    {"every device, given backwards and twice, in table order once each",
     [](iBIN_& h) { h.IoDevices = "MCVTR04LFBPK6JJM"; },
     kHead + "type: Game\r\nversion:  1\r\ncountry: J\r\nROM size: 1\r\nFile size: 2\r\n"
             "hdr CRC=1234\r\nfile CRC=ABCD\r\nsupported I/O devices:\r\n"
             "> 3-button joypad\r\n> 6-button joypad\r\n> keyboard\r\n> printer\r\n"
             "> control ball\r\n> floppy disk drive\r\n> Activator\r\n> team play\r\n"
             "> joystick for MS\r\n> serial RS232C\r\n> tablet\r\n> paddle controller\r\n"
             "> CD-ROM\r\n> mega mouse\r\nmemo"},
    {"lower-case gm is a game", [](iBIN_& h) { h.RomType = "gm"; },
     kHead +
         "type: Game\r\nversion:  1\r\ncountry: J\r\nROM size: 1\r\nFile size: 2\r\n"
         "hdr CRC=1234\r\nfile CRC=ABCD\r\nsupported I/O devices:\r\n> 3-button joypad\r\nmemo"},
    {"Al is education", [](iBIN_& h) { h.RomType = "Al"; },
     kHead +
         "type: Education\r\nversion:  1\r\ncountry: J\r\nROM size: 1\r\nFile size: 2\r\n"
         "hdr CRC=1234\r\nfile CRC=ABCD\r\nsupported I/O devices:\r\n> 3-button joypad\r\nmemo"},
    {"neither GM nor AL: no type line", [](iBIN_& h) { h.RomType = "BR"; },
     kHead +
         "version:  1\r\ncountry: J\r\nROM size: 1\r\nFile size: 2\r\n"
         "hdr CRC=1234\r\nfile CRC=ABCD\r\nsupported I/O devices:\r\n> 3-button joypad\r\nmemo"},
    {"no device, no modem: the memo follows the device heading",
     [](iBIN_& h) { h.IoDevices = "jkpbflrtvcm     "; },
     kHead + "type: Game\r\nversion:  1\r\ncountry: J\r\nROM size: 1\r\nFile size: 2\r\n"
             "hdr CRC=1234\r\nfile CRC=ABCD\r\nsupported I/O devices:\r\nmemo"},
    {"modem field by 1-based positions", [](iBIN_& h) { h.Modem = "MOFIRM02.3  "; },
     kHead +
         "type: Game\r\nversion:  1\r\ncountry: J\r\nROM size: 1\r\nFile size: 2\r\n"
         "hdr CRC=1234\r\nfile CRC=ABCD\r\nsupported I/O devices:\r\n> 3-button joypad\r\n"
         "> Modem support: \r\n   firmware: FIRM\r\n   modem No: 02\r\n   version: 3\r\n\r\nmemo"},
    {"MO anywhere in the field counts", [](iBIN_& h) { h.Modem = "ABCDEFGHIJMO"; },
     kHead +
         "type: Game\r\nversion:  1\r\ncountry: J\r\nROM size: 1\r\nFile size: 2\r\n"
         "hdr CRC=1234\r\nfile CRC=ABCD\r\nsupported I/O devices:\r\n> 3-button joypad\r\n"
         "> Modem support: \r\n   firmware: CDEF\r\n   modem No: GH\r\n   version: J\r\n\r\nmemo"},
    {"lower-case mo is no modem", [](iBIN_& h) { h.Modem = "moFIRM02.3  "; },
     kHead +
         "type: Game\r\nversion:  1\r\ncountry: J\r\nROM size: 1\r\nFile size: 2\r\n"
         "hdr CRC=1234\r\nfile CRC=ABCD\r\nsupported I/O devices:\r\n> 3-button joypad\r\nmemo"},
    {"negative sizes in signed decimal",
     [](iBIN_& h) {
         h.RomSize = -4;
         h.FileSize = std::numeric_limits<std::int32_t>::min();
     },
     kHead +
         "type: Game\r\nversion:  1\r\ncountry: J\r\nROM size: -4\r\nFile size: -2147483648\r\n"
         "hdr CRC=1234\r\nfile CRC=ABCD\r\nsupported I/O devices:\r\n> 3-button joypad\r\nmemo"},
    {"hex keeps leading zeros",
     [](iBIN_& h) {
         h.HdrCrc = 0x000A;
         h.FileCrc = 0;
     },
     kHead +
         "type: Game\r\nversion:  1\r\ncountry: J\r\nROM size: 1\r\nFile size: 2\r\n"
         "hdr CRC=000A\r\nfile CRC=0000\r\nsupported I/O devices:\r\n> 3-button joypad\r\nmemo"},
    {"NUL and high bytes pass through, nothing after the memo",
     [](iBIN_& h) {
         h.Version = std::string(" \0\x82", 3);
         h.Memo = std::string("m\0\xFF\r", 4);
     },
     kHead + "type: Game\r\nversion:  " + std::string("\0\x82", 2) +
         "\r\ncountry: J\r\nROM size: 1\r\nFile size: 2\r\n"
         "hdr CRC=1234\r\nfile CRC=ABCD\r\nsupported I/O devices:\r\n> 3-button joypad\r\n" +
         std::string("m\0\xFF\r", 4)},
};

TEST(HeaderText, Variants) {
    for (const HeaderCase& c : kHeaderCases) {
        SCOPED_TRACE(c.name);
        iBIN_ header = SmallHeader();
        c.change(header);
        EXPECT_EQ(FormatHeaderText(header), c.expected);
    }
}

// A record filled by hand may hold a modem field shorter than the header's 12 bytes.
TEST(HeaderText, ShortModemFieldDoesNotThrow) {
    iBIN_ header = SmallHeader();
    header.Modem = "MOAB";
    std::string text = FormatHeaderText(header);
    EXPECT_NE(text.find("   firmware: AB\r\n   modem No: \r\n   version: \r\n\r\nmemo"),
              std::string::npos);
}

TEST(SmdText, FromHeaderOnDisk) {
    struct Case {
        std::uint8_t blockByte;
        std::uint8_t splitFlag;
        int blocksInFile;
        std::string expected;
    };
    const Case cases[] = {
        {0, 0x00, 1, "# blocks: 256\r\nSplit: No\r\nRom size: 4194816\r\nFile size: 16896"},
        {8, 0xFF, 8, "# blocks: 8\r\nSplit: Yes\r\nRom size: 131584\r\nFile size: 131584"},
        {8, 0x40, 2, "# blocks: 8\r\nSplit: No\r\nRom size: 131584\r\nFile size: 33280"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        WriteFile(dir / "a.smd", MakeSmdImage(c.blocksInFile, c.blockByte, c.splitFlag));
        EXPECT_EQ(FormatSmdText(ReadSmdHeader(dir / "a.smd")), c.expected);
    }
}

TEST(HeaderText, PiecesJoinToTheTextAndKeepEachFieldApart) {
    iBIN_ header = SmallHeader();
    header.Modem = "MOSEGA01.2  ";
    const std::vector<TextPiece> pieces = HeaderTextPieces(header);
    std::string joined;
    std::vector<std::string> fields;
    for (const TextPiece& piece : pieces) {
        joined += piece.bytes;
        if (piece.fromHeader) fields.push_back(piece.bytes);
    }
    EXPECT_EQ(joined, FormatHeaderText(header));
    const std::vector<std::string> expected = {
        header.Platform, header.Copyright, header.DName, header.OName, header.Version,
        header.Country,  "SEGA",           "01",         "2",          header.Memo};
    EXPECT_EQ(fields, expected);
}

TEST(HeaderText, CharsetIsDecidedFromTheFieldsOwnBytes) {
    struct Case {
        const char* what;
        std::string bytes;
        FieldCharset charset;
    };
    const Case cases[] = {
        {"ASCII", "SONIC THE HEDGEHOG  ", FieldCharset::kAscii},
        {"controls are ASCII", std::string("A\0\x1F\x7F", 4), FieldCharset::kAscii},
        {"Cyrillic capitals", "\xCF\xD0\xC8\xC2\xC5\xD2 \xCC\xC8\xD0", FieldCharset::kCp1251},
        {"Cyrillic small letters", "\xEF\xF0\xE8\xE2\xE5\xF2", FieldCharset::kCp1251},
        {"Cyrillic in guillemets", "\xAB\xCF\xF0\xE8\xE2\xE5\xF2\xBB", FieldCharset::kCp1251},
        {"Cyrillic with yo", "\xA8\xCB\xCA\xC0", FieldCharset::kCp1251},
        {"full-width katakana", "\x83\x5C\x83\x6A\x83\x62\x83\x4E", FieldCharset::kShiftJis},
        {"kanji", "\x96\x82\x8A\x45\x91\xBA", FieldCharset::kShiftJis},
        {"kana and kanji", "\x82\xA0\x88\x9F", FieldCharset::kShiftJis},
        {"half-width katakana", "\xBF\xC6\xAF\xB8", FieldCharset::kShiftJis},
        {"a lead cut off at the end", "\x83\x5C\x83\x6A\x83", FieldCharset::kShiftJis},
        // One pair alone is no evidence: the letter after 0x9F must not vanish into it.
        {"0x9F before a letter",
         "X\x9F"
         "A",
         FieldCharset::kCp1251},
        {"no Shift-JIS pairing", "\x80\x81", FieldCharset::kCp1251},
        {"a lead before a blank", "\x83 \x83\x5C", FieldCharset::kCp1251},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CharsetOfField(c.bytes), c.charset);
    }
}

// What the decoder was handed, so the piece handling around it shows.
std::string Marked(std::string_view bytes, FieldCharset charset) {
    const char* name = charset == FieldCharset::kShiftJis ? "sjis" : "1251";
    return std::string("<") + name + ":" + std::string(bytes) + ">";
}

TEST(ReadableText, EachHeaderPieceIsDecodedAloneWithItsControlsBlank) {
    struct Case {
        const char* what;
        std::vector<TextPiece> pieces;
        std::string expected;
    };
    const Case cases[] = {
        {"own words as they stand", {{"a: \r\n", false}}, "a: \r\n"},
        {"ASCII needs no decoder", {{"x: ", false}, {"AZ 09", true}}, "x: AZ 09"},
        {"a field's controls become blanks, its CR LF stays",
         {{std::string("a\0b\rc\nd\x01\x7F\r\ne", 12), true}},
         "a b c d  \r\ne"},
        {"each field in its own set",
         {{"\xCF\xD0\xC8", true}, {"\r\n", false}, {"\x83\x5C\x83\x6A", true}},
         "<1251:\xCF\xD0\xC8>\r\n<sjis:\x83\x5C\x83\x6A>"},
        {"a cut lead shows as U+FFFD",
         {{std::string("\x83\x5C\x83\x6A\x83", 5), true}},
         "<sjis:\x83\x5C\x83\x6A>\uFFFD"},
        {"a NUL in a Shift-JIS field",
         {{std::string("\x83\x5C\0\x83\x6A", 5), true}},
         "<sjis:\x83\x5C \x83\x6A>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ReadableText(c.pieces, Marked), c.expected);
    }
}

// The window and the command line show a field through this one decoder: an undefined byte or
// pair must cost one U+FFFD and nothing after it.
TEST(DecodeField, GivesUtf8AndOneReplacementPerUndefinedByteOrPair) {
    struct Case {
        const char* what;
        std::string bytes;
        FieldCharset charset;
        std::string text;
    };
    const Case cases[] = {
        {"ASCII as it stands", "AZ 09", FieldCharset::kAscii, "AZ 09"},
        {"Cyrillic", "\xCF\xD0\xC8", FieldCharset::kCp1251, "\u041F\u0420\u0418"},
        {"1251 leaves 0x98 undefined",
         "A\x98"
         "B",
         FieldCharset::kCp1251,
         "A\uFFFD"
         "B"},
        {"kana, kanji and the wave dash as Windows reads them", "\x82\xA0\x96\x82\x81\x60",
         FieldCharset::kShiftJis, "\u3042\u9B54\uFF5E"},
        {"half-width katakana alone", "\xB1\xB2", FieldCharset::kShiftJis, "\uFF71\uFF72"},
        {"an undefined pair",
         "\x85\x40"
         "A",
         FieldCharset::kShiftJis,
         "\uFFFD"
         "A"},
        {"an undefined single byte", "\x82\xA0\xA0", FieldCharset::kShiftJis, "\u3042\uFFFD"},
        {"a lead before a byte no trail can be", "\x82 A", FieldCharset::kShiftJis, "\uFFFD A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(DecodeField(c.bytes, c.charset), c.text);
    }
}

TEST(HeaderText, KindNoteNamesWhatTheNameHides) {
    struct Case {
        FileKind kind;
        const char* path;
        const char* note;
        bool headerFound = true;
    };
    const Case cases[] = {
        {FileKind::kPlain, "a/x.bin", ""},
        {FileKind::kPlain, "a/x.MD", ""},
        {FileKind::kSmd, "a/x.SMD", ""},
        {FileKind::kPlain, "a/x.smd", "kind: plain image named .smd\r\n"},
        {FileKind::kSmd, "a/x.bin", "kind: SMD image named .bin\r\n"},
        {FileKind::kSmd, "a/x.Gen", "kind: SMD image named .Gen\r\n"},
        {FileKind::kSwapped, "a/x.bin", "kind: byte-swapped image\r\n"},
        {FileKind::kSwapped, "a/x.smd", "kind: byte-swapped image\r\n"},
        {FileKind::kNone, "a/x.txt", ""},
        {FileKind::kPlain, "a/x.bin", "kind: no cartridge header found\r\n", false},
        {FileKind::kSmd, "a/x.smd", "kind: no cartridge header found\r\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(KindNoteLine(c.kind, c.path, c.headerFound), c.note);
    }
}

}  // namespace
