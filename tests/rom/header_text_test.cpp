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
        SmdInfo_ smd;
        ReadSmdHeaderInto(dir / "a.smd", smd);
        EXPECT_EQ(FormatSmdText(smd), c.expected);
    }
}

struct ReadableCase {
    std::string bytes;
    std::string expected;
};

const ReadableCase kReadableCases[] = {
    {"AZ az 09 ~!", "AZ az 09 ~!"},
    {"a\r\nb\r\n", "a\r\nb\r\n"},
    // Only the pair is a line break; a field's own CR or LF must not break the line.
    {"a\rb\nc\n\r", "a b c  "},
    {std::string("a\0b\x01\x1F\x7F", 6), "a b   "},
    {"\xA1\xB6\xDE\xD1\xDF", "\uFF61\uFF76\uFF9E\uFF91\uFF9F"},
    {"\x83\x5C\x83\x6A\x83\x62\x83\x4E", "\u30BD\u30CB\u30C3\u30AF"},  // katakana below 0x7F
    {"\x83\x80\x83\x96", "\u30E0\u30F6"},                              // and after the gap
    {"\x82\x9F\x82\xA0\x82\xF1", "\u3041\u3042\u3093"},
    {"\x82\x4F\x82\x58\x82\x60\x82\x79\x82\x81\x82\x9A", "\uFF10\uFF19\uFF21\uFF3A\uFF41\uFF5A"},
    {"\x81\x40\x81\x45\x81\x5B\x81\x75\x81\x76\x81\x49", "\u3000\u30FB\u30FC\u300C\u300D\uFF01"},
    {"\x88\x9F\xE0\x40", "\uFFFD\uFFFD"},  // kanji: no table here
    {"A\x83", "A "},                       // a lead byte at the end stands alone
    {"\x83 \x83\r\n", "   \r\n"},          // a lead byte before no trail byte
    {"\xA0\xE9\xFF\xF0\x41", "\u00A0\u00E9\u00FF\u00F0A"},
    {"\x80\x9F", "  "},
    {"\xE9m", "\uFFFD"},  // the documented ambiguity: read as Shift-JIS
};

TEST(ReadableText, Cases) {
    for (const ReadableCase& c : kReadableCases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        EXPECT_EQ(ReadableText(c.bytes), c.expected);
    }
}

// Checks that `text` is well-formed UTF-8 with no control character but the CR LF pair.
::testing::AssertionResult IsDisplayableUtf8(const std::string& text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n;) {
        unsigned char b = p[i];
        char32_t cp = 0;
        std::size_t len = 0;
        if (b < 0x80) {
            cp = b;
            len = 1;
        } else if ((b & 0xE0) == 0xC0) {
            cp = b & 0x1F;
            len = 2;
        } else if ((b & 0xF0) == 0xE0) {
            cp = b & 0x0F;
            len = 3;
        } else {
            return ::testing::AssertionFailure() << "bad lead byte at " << i;
        }
        if (i + len > n) return ::testing::AssertionFailure() << "cut sequence at " << i;
        for (std::size_t k = 1; k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                return ::testing::AssertionFailure() << "bad continuation at " << i;
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (cp >= 0xD800 && cp < 0xE000))
            return ::testing::AssertionFailure() << "overlong or surrogate at " << i;
        if (cp == '\r') {
            if (i + 1 >= n || p[i + 1] != '\n')
                return ::testing::AssertionFailure() << "lone CR at " << i;
            len = 2;
        } else if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) {
            return ::testing::AssertionFailure() << "control character at " << i;
        }
        i += len;
    }
    return ::testing::AssertionSuccess();
}

// Every one- and two-byte input, and each of them before an ASCII letter.
TEST(ReadableText, AlwaysDisplayableUtf8) {
    for (int a = 0; a < 256; ++a) {
        std::string one(1, static_cast<char>(a));
        ASSERT_TRUE(IsDisplayableUtf8(ReadableText(one))) << a;
        for (int b = 0; b < 256; ++b) {
            std::string two = one + static_cast<char>(b);
            ASSERT_TRUE(IsDisplayableUtf8(ReadableText(two))) << a << " " << b;
            ASSERT_TRUE(IsDisplayableUtf8(ReadableText(two + "x"))) << a << " " << b;
        }
    }
}

TEST(ReadableText, ComposedHeaderKeepsItsLines) {
    iBIN_ header = SmallHeader();
    header.DName = std::string("\x83\x5C\x83\x6A\x83\x62\x83\x4E\0\0", 10);
    header.Memo = std::string("end\0", 4);
    std::string shown = ReadableText(FormatHeaderText(header));
    EXPECT_EQ(shown,
              "platform: SEGA\r\ncopyright: (C)T\r\nD-name: \u30BD\u30CB\u30C3\u30AF  \r\n"
              "O-name: O\r\ntype: Game\r\nversion:  1\r\ncountry: J\r\nROM size: 1\r\n"
              "File size: 2\r\nhdr CRC=1234\r\nfile CRC=ABCD\r\nsupported I/O devices:\r\n"
              "> 3-button joypad\r\nend ");
}

}  // namespace
