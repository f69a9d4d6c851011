#include "rom/header_lint.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "test_support.h"

using namespace tarvelo;
using namespace tarvelo::test;

namespace {

// A well-formed image with the correct checksum, after `change`, the checksum made right again
// unless the change is to the checksum itself.
Bytes Image(const std::function<void(Bytes&)>& change = {}, std::size_t size = 8192,
            bool fixSum = true) {
    Bytes image = MakeRomImage(size, true);
    if (change) change(image);
    if (fixSum) PutBigEndian16(image, 0x18E, ExpectedChecksum(image));
    return image;
}

std::vector<Finding> Lint(const Bytes& image) {
    return LintHeader(ImageFactsOf(image));
}

std::string Fields(const std::vector<Finding>& findings) {
    std::string text;
    for (const Finding& finding : findings)
        text += std::string(text.empty() ? "" : " ") + SeverityText(finding.severity) + ":" +
                finding.field;
    return text;
}

std::string Hex4(std::uint16_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(value));
    return text;
}

void PutBackupRam(Bytes& image, const std::string& markAndType, std::uint32_t start,
                  std::uint32_t end) {
    Put(image, 0x1B0, markAndType);
    PutBigEndian32(image, 0x1B4, start);
    PutBigEndian32(image, 0x1B8, end);
}

TEST(HeaderLint, AWellFormedHeaderHasNoFinding) {
    const Bytes plain = Image();
    EXPECT_EQ(Fields(Lint(plain)), "");
    const Bytes withRam = Image([](Bytes& b) { PutBackupRam(b, "RA\xF8 ", 0x200001, 0x203FFF); });
    EXPECT_EQ(Fields(Lint(withRam)), "");
    const Bytes ssf = Image([](Bytes& b) { Put(b, 0x100, "SEGA SSF        "); });
    EXPECT_EQ(Fields(Lint(ssf)), "");
    // A 32X game on the SSF mapper above 4 MiB.
    Bytes mars = Image(
        [](Bytes& b) {
            Put(b, 0x100, "SEGA SSF        ");
            Put(b, 0x512, "MARS Initial & Security Program");
        },
        (5 << 20));
    EXPECT_EQ(SystemOfPlainImage(ImageFactsOf(mars).head), ConsoleSystem::k32X);
    EXPECT_EQ(Fields(Lint(mars)), "");
    const Bytes pico = Image([](Bytes& b) {
        Put(b, 0x100, "SEGA PICO       ");
        Put(b, 0x180, "MK-49031-00   ");
        Put(b, 0x1F0, "8F              ");
    });
    EXPECT_EQ(Fields(Lint(pico)), "");
    // Other ways of writing a field that are fine.
    const Bytes others = Image([](Bytes& b) {
        Put(b, 0x100, "SEGA GENESIS    ");
        Put(b, 0x180, "GM T-12046 -00");
        Put(b, 0x190, "J6 4  M         ");
        Put(b, 0x1F0, "F               ");
        PutBackupRam(b, "RA\xE8\x40", 0x200001, 0x200001);  // a serial EEPROM
    });
    EXPECT_EQ(Fields(Lint(others)), "");
}

TEST(HeaderLint, EachMalformedFieldIsOneFinding) {
    struct Case {
        const char* what;
        std::function<void(Bytes&)> change;
        const char* findings;
    };
    const Case kCases[] = {
        {"an unknown SEGA text", [](Bytes& b) { Put(b, 0x100, "SEGA MD NEOMYTH "); },
         "warning:system"},
        {"a text the boot check refuses", [](Bytes& b) { Put(b, 0x100, "sega genesis    "); },
         "error:system"},
        {"a serial of another form", [](Bytes& b) { Put(b, 0x180, "GM G-4060   00"); },
         "warning:serial"},
        {"an unknown device", [](Bytes& b) { Put(b, 0x190, "JX              "); },
         "warning:devices"},
        {"a ROM end past the file", [](Bytes& b) { PutBigEndian32(b, 0x1A4, 0x0FFFFF); },
         "error:rom-end"},
        {"the SSF text with backup RAM",
         [](Bytes& b) {
             Put(b, 0x100, "SEGA SSF        ");
             PutBackupRam(b, "RA\xF8 ", 0x200001, 0x203FFF);
         },
         "error:system"},
        {"another mark", [](Bytes& b) { PutBackupRam(b, "RB\xF8 ", 0x200001, 0x203FFF); },
         "error:backup-ram"},
        {"a bad type", [](Bytes& b) { PutBackupRam(b, "RA\x20\x20", 0x200000, 0x20FFFF); },
         "error:backup-ram"},
        {"a bad byte after the type",
         [](Bytes& b) { PutBackupRam(b, "RA\xF8\x00", 0x200001, 0x203FFF); }, "error:backup-ram"},
        {"a start after the end", [](Bytes& b) { PutBackupRam(b, "RA\xE0 ", 0x210000, 0x200001); },
         "error:backup-ram"},
        {"odd memory ending even", [](Bytes& b) { PutBackupRam(b, "RA\xF8 ", 0x200001, 0x204000); },
         "error:backup-ram"},
        {"even memory starting odd",
         [](Bytes& b) { PutBackupRam(b, "RA\xF0 ", 0x200001, 0x203FFE); }, "error:backup-ram"},
        {"an unknown region letter", [](Bytes& b) { Put(b, 0x1F0, "USA"); }, "warning:region"},
        {"no region", [](Bytes& b) { Put(b, 0x1F0, std::string(16, ' ')); }, "warning:region"},
        {"a flash save", [](Bytes& b) { PutBackupRam(b, "FL  ", 0x3F0000, 0x3FFFFF); }, ""},
        {"the 32X kit's mark",
         [](Bytes& b) {
             Put(b, 0x100, "SEGA 32X        ");
             Put(b, 0x1B0, std::string("MR\0\0", 4));
         },
         ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Fields(Lint(Image(c.change))), c.findings);
    }
}

TEST(HeaderLint, FindingsSayWhatTheFieldHoldsAndWhatIsExpected) {
    const Bytes image = Image([](Bytes& b) {
        Put(b, 0x190, "J\xFF");
        Put(b, 0x1F0, "JAP");
        PutBigEndian32(b, 0x1A4, 0x4FFFFF);
    });
    const std::vector<Finding> findings = Lint(image);
    ASSERT_EQ(findings.size(), 4u);
    EXPECT_EQ(findings[0].text,
              "holds 'J\\xFF': '\\xFF' names no device; expected the letters J, 6, 0, 4, A, G, K, "
              "R, P, T, B, V, F, C, L, M, D");
    EXPECT_EQ(findings[1].text,
              "holds 0x4FFFFF, past the file's last byte 0x001FFF; expected 0x001FFF");
    EXPECT_EQ(findings[2].text,
              "holds 0x4FFFFF, past 4 MiB (0x3FFFFF) while the system text names no mapper; "
              "expected at most 0x3FFFFF, or the system text 'SEGA SSF' for the SSF mapper");
    EXPECT_EQ(findings[3].text,
              "holds 'JAP': 'P' is no region code; expected the letters J, U and E, or one "
              "hexadecimal digit");
}

TEST(HeaderLint, TheChecksumIsMeasuredOverTheFileAndUpToTheRomEnd) {
    // A wrong sum says both.
    Bytes wrong = Image({}, 8192, false);
    PutBigEndian16(wrong, 0x18E, 0x1234);
    std::vector<Finding> findings = Lint(wrong);
    ASSERT_EQ(Fields(findings), "error:checksum");
    EXPECT_EQ(findings[0].text, "holds 0x1234, expected " + std::string("0x") +
                                    Hex4(ExpectedChecksum(wrong)) +
                                    " (the sum from 0x200 to the end)");

    // Padding past the ROM end that changes the sum: the stored one is right for the game.
    Bytes game = Image({}, 8192);
    Bytes padded = game;
    padded.resize(12288, 0xFF);
    findings = Lint(padded);
    ASSERT_EQ(Fields(findings), "warning:checksum-range");
    EXPECT_EQ(findings[0].text,
              "the sum up to the ROM end 0x001FFF is 0x" + Hex4(ExpectedChecksum(game)) +
                  ", over the whole file 0x" + Hex4(ExpectedChecksum(padded)) +
                  ": 4096 bytes past the ROM end (an over-dump or padding); expected a ROM end "
                  "of 0x002FFF");
    // Zeros change no sum: the file's own ROM end is then all there is to say.
    Bytes zeroPadded = game;
    zeroPadded.resize(12288, 0);
    EXPECT_EQ(Fields(Lint(zeroPadded)), "");

    // Neither sum: both are named.
    PutBigEndian16(padded, 0x18E, 0x1234);
    findings = Lint(padded);
    ASSERT_EQ(Fields(findings), "error:checksum warning:checksum-range");
    EXPECT_NE(findings[0].text.find("; 0x" + Hex4(ExpectedChecksum(game)) + " up to the ROM end)"),
              std::string::npos);
}

// SGDK's build tool stores a checksum of its own: a deliberate choice, not damage.
TEST(HeaderLint, SgdksChecksumIsAWarning) {
    Bytes image = Image({}, 8192);
    PutBigEndian16(image, 0x18E, 0);
    std::uint32_t xorred = 0;
    for (std::size_t i = 0; i < image.size(); i += 4)
        xorred ^= std::uint32_t{image[i]} << 24 | std::uint32_t{image[i + 1]} << 16 |
                  std::uint32_t{image[i + 2]} << 8 | image[i + 3];
    PutBigEndian16(image, 0x18E, static_cast<std::uint16_t>(xorred ^ (xorred >> 16)));
    const std::vector<Finding> findings = Lint(image);
    ASSERT_EQ(Fields(findings), "warning:checksum");
    EXPECT_TRUE(findings[0].text.find("the XOR checksum of SGDK's build tool") != std::string::npos)
        << findings[0].text;
}

TEST(HeaderLint, TheFileReaderAgreesWithTheMemoryOne) {
    Bytes image = Image({}, 600 * 1024 + 6);
    image.resize(700 * 1024 + 3, 0xA5);  // past the ROM end, an odd length, several chunks
    const TempDir dir;
    WriteFile(dir / "plain.bin", image);
    WriteFile(dir / "copy.smd", MakeSmdOf(image));
    const ImageFacts memory = ImageFactsOf(image);
    const ImageFacts file = ReadImageFacts(dir / "plain.bin", FileKind::kPlain);
    EXPECT_EQ(file.head, memory.head);
    EXPECT_EQ(file.size, memory.size);
    EXPECT_EQ(file.sumWhole, memory.sumWhole);
    EXPECT_EQ(file.sumToRomEnd, memory.sumToRomEnd);
    EXPECT_EQ(file.sgdkChecksum, memory.sgdkChecksum);
    EXPECT_NE(file.sumWhole, file.sumToRomEnd);
    // The SMD image holds the image padded to whole blocks with zeros, which change no sum.
    const ImageFacts smd = ReadImageFacts(dir / "copy.smd", FileKind::kSmd);
    EXPECT_EQ(smd.sumWhole, memory.sumWhole);
    EXPECT_EQ(smd.head, memory.head);

    WriteFile(dir / "short.bin", Bytes(0x1FF, 0));
    EXPECT_EQ(IoFailureOf([&] { ReadImageFacts(dir / "short.bin", FileKind::kPlain); }).first,
              io_code::kReadBeyondEnd);
    EXPECT_EQ(IoFailureOf([&] { ImageFactsOf(Bytes(0x1FF, 0)); }).first, io_code::kReadBeyondEnd);
    EXPECT_EQ(IoFailureOf([&] { ReadImageFacts(dir / "gone.bin", FileKind::kPlain); }).first,
              ENOENT);
}

TEST(HeaderLint, TheRepairWritesTheRomEndAndTheChecksumOnly) {
    const TempDir dir;
    Bytes image = Image({}, 8192);
    image.resize(12288, 0xFF);
    WriteFile(dir / "game.bin", image);
    ::chmod((dir / "game.bin").c_str(), 0640);
    const ImageFacts facts = ReadImageFacts(dir / "game.bin", FileKind::kPlain);
    EXPECT_EQ(RepairRomEnd(dir / "game.bin", facts), RepairOutcome::kRepaired);
    Bytes expected = image;
    PutBigEndian32(expected, 0x1A4, 12287);
    PutBigEndian16(expected, 0x18E, ExpectedChecksum(image));
    EXPECT_EQ(ReadFile(dir / "game.bin"), expected);
    struct stat status {};
    ::stat((dir / "game.bin").c_str(), &status);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    EXPECT_EQ(Fields(Lint(expected)), "");
    EXPECT_EQ(FolderEntries(dir.path()), std::set<std::string>{"game.bin"});

    // Right already: nothing is written.
    const ImageFacts now = ReadImageFacts(dir / "game.bin", FileKind::kPlain);
    EXPECT_EQ(RepairRomEnd(dir / "game.bin", now), RepairOutcome::kAlreadyRight);
    // Changed since it was read: it is left as it is.
    WriteFile(dir / "game.bin", image);
    EXPECT_EQ(RepairRomEnd(dir / "game.bin", facts), RepairOutcome::kFileChanged);
    EXPECT_EQ(ReadFile(dir / "game.bin"), image);
}

TEST(HeaderLint, TheRepairLeavesImagesAbove4MiBToTheMapper) {
    const TempDir dir;
    Bytes image = Image({}, (4 << 20) + 16384);
    PutBigEndian32(image, 0x1A4, 0x3FFFFF);
    WriteFile(dir / "big.bin", image);
    EXPECT_EQ(RepairRomEnd(dir / "big.bin", ReadImageFacts(dir / "big.bin", FileKind::kPlain)),
              RepairOutcome::kTooLarge);
    EXPECT_EQ(ReadFile(dir / "big.bin"), image);
    Put(image, 0x100, "SEGA SSF        ");
    WriteFile(dir / "big.bin", image);
    EXPECT_EQ(RepairRomEnd(dir / "big.bin", ReadImageFacts(dir / "big.bin", FileKind::kPlain)),
              RepairOutcome::kRepaired);
    EXPECT_EQ(Fields(Lint(ReadFile(dir / "big.bin"))), "");
}

}  // namespace
