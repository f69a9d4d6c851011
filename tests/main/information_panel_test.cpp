#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>

#include <QCryptographicHash>

#include "disk_faults.h"
#include "form_fixture.h"

namespace tarvelo::test {
namespace {

constexpr std::size_t kChecksumOffset = 0x18E;
constexpr std::size_t kSmdHeader = 512;
constexpr std::size_t kSmdBlock = 16384;

std::string Hex4(std::uint16_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(value));
    return text;
}

std::uint16_t StoredChecksum(const Bytes& image) {
    return static_cast<std::uint16_t>((image.at(kChecksumOffset) << 8) |
                                      image.at(kChecksumOffset + 1));
}

// The two checksum lines of the header text.
QString ChecksumLines(std::uint16_t stored, std::uint16_t computed) {
    return QString::fromStdString("hdr CRC=" + Hex4(stored) + "\r\nfile CRC=" + Hex4(computed) +
                                  "\r\n");
}

// The first `blocks` blocks of an SMD image in cartridge order, worked out independently.
Bytes PlainImage(const Bytes& smd, std::size_t blocks) {
    Bytes plain;
    for (std::size_t b = 0; b < blocks; ++b) {
        const std::size_t base = kSmdHeader + b * kSmdBlock;
        for (std::size_t j = 0; j < kSmdBlock / 2; ++j) {
            plain.push_back(smd.at(base + kSmdBlock / 2 + j));
            plain.push_back(smd.at(base + j));
        }
    }
    return plain;
}

bool Exists(const std::string& path) {
    return std::filesystem::exists(path);
}

class InformationPanelTest : public FormTest {
  protected:
    QString PanelText() const { return LabelText(kInfoText); }
    bool Listed(const std::string& name) const {
        const std::vector<std::string> names = ListedNames();
        return std::find(names.begin(), names.end(), name) != names.end();
    }
    int IndexOf(const std::string& name) const {
        const std::vector<std::string> names = ListedNames();
        return static_cast<int>(std::find(names.begin(), names.end(), name) - names.begin());
    }
};

TEST_F(InformationPanelTest, RepairWritesTheComputedChecksumAndNothingElse) {
    const Bytes original = MakeRomImage(4096);
    const std::uint16_t computed = ExpectedChecksum(original);
    ASSERT_NE(StoredChecksum(original), computed);
    WriteFile(dir / "bad.bin", original);
    StartForm();

    PressItemNamed("bad.bin");
    EXPECT_TRUE(PanelText().contains(ChecksumLines(StoredChecksum(original), computed)));
    EXPECT_TRUE(Enabled(kChecksumButton));
    EXPECT_EQ(CurrentFile(), dir / "bad.bin");

    Click(kChecksumButton);
    EXPECT_TRUE(errors.empty());
    EXPECT_TRUE(PanelText().contains(ChecksumLines(computed, computed)));
    EXPECT_FALSE(Enabled(kChecksumButton));
    Bytes expected = original;
    PutBigEndian16(expected, kChecksumOffset, computed);
    EXPECT_EQ(ReadFile(dir / "bad.bin"), expected);
}

// Selecting a large image froze the window while its checksum was summed. The header shows at
// once, the sum when a worker has it, and a sum for a selection that has moved on is dropped.
TEST_F(InformationPanelTest, ALargeImageShowsItsHeaderAtOnceAndItsSumWhenReady) {
    const Bytes large = MakeRomImage(std::size_t{4} << 20);
    const Bytes small = MakeRomImage(4096, true);
    ASSERT_NE(StoredChecksum(large), ExpectedChecksum(large));
    WriteFile(dir / "large.bin", large);
    WriteFile(dir / "small.bin", small);
    StartForm();
    const ScopedFaultReset reset;
    HoldReadsFrom(std::int64_t{1} << 20);  // a disk that delivers the rest only when told

    PressItemNamed("large.bin");
    EXPECT_TRUE(PanelText().contains(
        "hdr CRC=" + QString::fromStdString(Hex4(StoredChecksum(large))) + "\r\nfile CRC=...\r\n"))
        << PanelText().toStdString();
    EXPECT_TRUE(PanelText().contains("D-name: "));
    EXPECT_FALSE(Enabled(kChecksumButton));  // the repair waits for the sum it writes
    QTRY_VERIFY_WITH_TIMEOUT(HeldReads() == 1, 20000);

    // The selection moves on while the worker waits for the disk.
    PressItemNamed("small.bin");
    EXPECT_TRUE(
        PanelText().contains(ChecksumLines(StoredChecksum(small), ExpectedChecksum(small))));
    ReleaseHeldReads();
    QTRY_VERIFY_WITH_TIMEOUT(HeldReads() == 0, 20000);
    QCoreApplication::processEvents();
    EXPECT_TRUE(
        PanelText().contains(ChecksumLines(StoredChecksum(small), ExpectedChecksum(small))));

    PressItemNamed("large.bin");
    QTRY_VERIFY_WITH_TIMEOUT(
        PanelText().contains(ChecksumLines(StoredChecksum(large), ExpectedChecksum(large))), 20000);
    EXPECT_TRUE(Enabled(kChecksumButton));
    EXPECT_TRUE(errors.empty());
}

TEST_F(InformationPanelTest, ShowsTheWholeHeaderReadably) {
    Bytes image = MakeRomImage(4096);
    // A Shift-JIS domestic title, two devices, a modem and a memo with a NUL and katakana.
    Put(image, 0x120, std::string("\x82\xA0TEST GAME DOMESTIC") + std::string(28, ' '));
    Put(image, 0x190, "J6");
    Put(image, 0x1BC, "MOSEGA01.2  ");
    Put(image, 0x1C8, std::string("HELLO\0\xB1\xB2", 8) + std::string(32, ' '));
    WriteFile(dir / "jp.bin", image);
    StartForm();

    PressItemNamed("jp.bin");
    const std::string expected =
        "platform: SEGA MEGA DRIVE \r\n"
        "copyright: (C)SEGA 1991.APR\r\n"
        "D-name: \xE3\x81\x82TEST GAME DOMESTIC" +
        std::string(28, ' ') +
        "\r\n"
        "O-name: TEST GAME OVERSEAS" +
        std::string(30, ' ') +
        "\r\n"
        "type: Game\r\n"
        "version:  00001009-0\r\n"
        "country: JUE             \r\n"
        "ROM size: 4096\r\n"
        "File size: 4096\r\n"
        "hdr CRC=" +
        Hex4(StoredChecksum(image)) +
        "\r\n"
        "file CRC=" +
        Hex4(ExpectedChecksum(image)) +
        "\r\n"
        "supported I/O devices:\r\n"
        "> 3-button joypad\r\n"
        "> 6-button joypad\r\n"
        "> Modem support: \r\n"
        "   firmware: SEGA\r\n"
        "   modem No: 01\r\n"
        "   version: 2\r\n"
        "\r\n"
        "HELLO \xEF\xBD\xB1\xEF\xBD\xB2" +
        std::string(32, ' ');
    EXPECT_EQ(PanelText(), QString::fromUtf8(expected.c_str()));
    EXPECT_TRUE(errors.empty());
}

TEST_F(InformationPanelTest, EachKindOfItemSetsTheButtonsAndTheText) {
    ::mkdir((dir / "alpha").c_str(), 0755);
    WriteFile(dir / "bad.bin", MakeRomImage(1024));
    WriteFile(dir / "good.gen", MakeRomImage(1024, true));
    WriteFile(dir / "c.smd", MakeSmdImage(1, 1));
    WriteFile(dir / "notes.txt", std::string("x"));
    StartForm();
    Click(kBinGenFilter);  // both filters off: every file is listed
    Click(kSmdFilter);
    ASSERT_EQ(ListedNames(), (std::vector<std::string>{"..", "alpha", "bad.bin", "c.smd",
                                                       "good.gen", "notes.txt"}));

    struct Case {
        const char* item;
        bool del, smdBin, checkSum, fix;
        bool describesIt;  // CurrentFile is the item's path, else empty
        const char* text;
        bool wholeText;  // else the text starts with it
    };
    const Case cases[] = {
        {"..", false, false, false, false, false, "Select file.", true},
        {"alpha", false, false, false, false, false, "Select file.", true},
        {"c.smd", true, true, false, false, true,
         "# blocks: 1\r\nSplit: No\r\nRom size: 16896\r\nFile size: 16896", true},
        {"bad.bin", true, false, true, true, true, "platform: SEGA MEGA DRIVE \r\n", false},
        {"good.gen", true, false, false, true, true, "platform: SEGA MEGA DRIVE \r\n", false},
        {"notes.txt", true, false, false, false, false, "Select file.", true},
    };
    // Each item is selected after one that enables the buttons it must disable.
    for (const char* before : {"bad.bin", "c.smd"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << before << " then " << c.item);
            PressItemNamed(before);
            PressItemNamed(c.item);
            EXPECT_EQ(Enabled(kDeleteButton), c.del);
            EXPECT_EQ(Enabled(kSmdToBinButton), c.smdBin);
            EXPECT_EQ(Enabled(kChecksumButton), c.checkSum);
            EXPECT_EQ(Enabled(kGemsFixButton), c.fix);
            EXPECT_EQ(CurrentFile(), c.describesIt ? dir / c.item : std::string());
            if (c.wholeText)
                EXPECT_EQ(PanelText(), QString::fromUtf8(c.text));
            else
                EXPECT_TRUE(PanelText().startsWith(QString::fromUtf8(c.text)))
                    << PanelText().toStdString();
        }
    }
    EXPECT_TRUE(errors.empty());
}

// Anything but a Mega Drive cartridge names its system first; a disc image gets no repair.
TEST_F(InformationPanelTest, TheFirstLineNamesAnySystemButTheMegaDrive) {
    Bytes pico = MakeRomImage(16384);
    Put(pico, 0x100, "SEGA PICO       ");
    Bytes mars = MakeRomImage(4096);
    Put(mars, 0x512, "MARS Initial & Security Program");
    Bytes disc = MakeRomImage(4096);
    Put(disc, 0, "SEGADISCSYSTEM  ");
    WriteFile(dir / "pico.smd", MakeSmdOf(pico));
    WriteFile(dir / "mars.bin", mars);
    WriteFile(dir / "disc.bin", disc);
    WriteFile(dir / "plain.bin", MakeRomImage(4096));
    StartForm();

    PressItemNamed("mars.bin");
    EXPECT_TRUE(PanelText().startsWith("system: 32X\r\nplatform: SEGA MEGA DRIVE \r\n"))
        << PanelText().toStdString();
    EXPECT_TRUE(Enabled(kChecksumButton));
    PressItemNamed("pico.smd");
    EXPECT_TRUE(PanelText().startsWith("system: Pico\r\n# blocks: 1\r\n"))
        << PanelText().toStdString();
    PressItemNamed("disc.bin");
    EXPECT_EQ(PanelText(), "system: Mega-CD disc image\r\nFile size: 4096");
    EXPECT_FALSE(Enabled(kChecksumButton));
    EXPECT_FALSE(Enabled(kGemsFixButton));
    EXPECT_TRUE(Enabled(kDeleteButton));
    PressItemNamed("plain.bin");
    EXPECT_TRUE(PanelText().startsWith("platform: SEGA MEGA DRIVE \r\n"));
    EXPECT_EQ(ReadFile(dir / "disc.bin"), disc);
    EXPECT_TRUE(errors.empty());
}

TEST_F(InformationPanelTest, SmdTextGivesBlocksSplitAndSizes) {
    struct Case {
        const char* name;
        std::uint8_t blockByte;
        int blocksPresent;
        std::uint8_t splitFlag;
        const char* text;
    };
    // Byte 0 equal to 0 stands for 256 blocks, however few the file holds.
    const Case cases[] = {
        {"zero.smd", 0, 1, 0xFF,
         "# blocks: 256\r\nSplit: Yes\r\nRom size: 4194816\r\nFile size: 16896"},
        {"eight.smd", 8, 8, 0x40,
         "# blocks: 8\r\nSplit: No\r\nRom size: 131584\r\nFile size: 131584"},
    };
    for (const Case& c : cases)
        WriteFile(dir / c.name, MakeSmdImage(c.blocksPresent, c.blockByte, c.splitFlag));
    StartForm();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PressItemNamed(c.name);
        EXPECT_EQ(PanelText(), QString::fromUtf8(c.text));
        EXPECT_EQ(CurrentFile(), dir / c.name);
        EXPECT_TRUE(Enabled(kSmdToBinButton));
    }
    EXPECT_TRUE(errors.empty());
}

TEST_F(InformationPanelTest, AnyMouseButtonAndTheDoubleClickRefreshThePanel) {
    WriteFile(dir / "a.bin", MakeRomImage(1024));
    WriteFile(dir / "b.bin", MakeRomImage(1024));
    StartForm();

    PressItem(IndexOf("a.bin"), Qt::RightButton);
    EXPECT_EQ(CurrentFile(), dir / "a.bin");
    EXPECT_TRUE(PanelText().startsWith("platform: "));

    // The double click clears CurrentFile; the press reported after it describes the file again.
    DoubleClickItem(IndexOf("b.bin"));
    EXPECT_EQ(GetCurrentFolder(), dir.path());
    EXPECT_EQ(CurrentFile(), dir / "b.bin");
    EXPECT_TRUE(errors.empty());
}

TEST_F(InformationPanelTest, AnArrowKeyWithNothingSelectedMovesOnFromItemZero) {
    WriteFile(dir / "a.bin", MakeRomImage(1024));
    WriteFile(dir / "b.bin", MakeRomImage(1024));
    StartForm();
    SelectItem(-1);

    TypeKey(Qt::Key_Down);
    EXPECT_EQ(SelectedIndex(), 1);
    EXPECT_EQ(CurrentFile(), dir / "a.bin");  // the release refreshed the panel for it
    TypeKey(Qt::Key_Down);
    EXPECT_EQ(CurrentFile(), dir / "b.bin");
    EXPECT_TRUE(errors.empty());
}

TEST_F(InformationPanelTest, EnterOpensAFolderUnrefreshedAndBackspaceDescribesTheFolderLeft) {
    ::mkdir((dir / "Sub").c_str(), 0755);
    WriteFile(dir / "Sub/inner.bin", MakeRomImage(1024));
    WriteFile(dir / "top.bin", MakeRomImage(1024));
    StartForm();
    PressItemNamed("top.bin");
    const QString topText = PanelText();
    // Moved without a refresh, so the panel still describes top.bin.
    SelectItem(IndexOf("Sub"));

    TypeKey(Qt::Key_Return);
    EXPECT_EQ(GetCurrentFolder(), dir / "Sub");
    EXPECT_EQ(PanelText(), topText);
    EXPECT_TRUE(CurrentFile().empty());

    PressItemNamed("inner.bin");
    EXPECT_EQ(CurrentFile(), dir / "Sub/inner.bin");
    TypeKey(Qt::Key_Backspace);
    EXPECT_EQ(GetCurrentFolder(), dir.path());
    EXPECT_EQ(ListItem(SelectedIndex()), "Sub");
    // The panel then describes the folder selected, not the parent button's own prompt.
    EXPECT_EQ(PanelText(), "Select file.");
    EXPECT_TRUE(CurrentFile().empty());
    EXPECT_FALSE(Enabled(kChecksumButton));
    EXPECT_FALSE(Enabled(kGemsFixButton));
    EXPECT_TRUE(errors.empty());
}

TEST_F(InformationPanelTest, AnEmptyListingDescribesNothing) {
    ::mkdir((dir / "gone").c_str(), 0755);
    WriteFile(dir / "gone/bad.bin", MakeRomImage(1024));
    StartForm(dir / "gone");
    PressItemNamed("bad.bin");
    ASSERT_TRUE(Enabled(kChecksumButton));
    std::filesystem::remove_all(dir / "gone");
    Run(&MainWindow::RefreshListing);
    ASSERT_EQ(ListedCount(), 0);

    TypeKey(Qt::Key_Down);
    EXPECT_EQ(PanelText(), "Select file.");
    EXPECT_TRUE(CurrentFile().empty());
    for (const char* name : {kDeleteButton, kSmdToBinButton, kChecksumButton, kGemsFixButton})
        EXPECT_FALSE(Enabled(name)) << name;
    EXPECT_TRUE(errors.empty());
}

TEST_F(InformationPanelTest, AFailedRepairWritesNothingAndLeavesThePanel) {
    const Bytes original = MakeRomImage(1024);
    Bytes edited = original;  // what a refresh would show, had it run
    Put(edited, 0x1C8, "EDITED MEANWHILE");
    struct Case {
        const char* name;
        std::function<void(const std::string&)> meanwhile;
        const char* error;
        bool fileStays;
        const Bytes* content;
        bool currentFileKept;
    };
    const Case cases[] = {
        {"gone.bin", [](const std::string& path) { ::unlink(path.c_str()); }, "File not found.",
         false, nullptr, true},
        {"locked.bin",
         [&](const std::string& path) {
             WriteFile(path, edited);
             MakeReadOnly(path);
         },
         "File access denied.", true, &edited, true},
        // Enter on a file runs the open action, which empties CurrentFile without a refresh.
        {"entered.bin", [this](const std::string&) { TypeKey(Qt::Key_Return); }, "File not found.",
         true, &original, false},
    };
    for (const Case& c : cases) WriteFile(dir / c.name, original);
    StartForm();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        errors.clear();
        PressItemNamed(c.name);
        ASSERT_TRUE(Enabled(kChecksumButton));
        const QString shown = PanelText();
        c.meanwhile(dir / c.name);

        Click(kChecksumButton);
        EXPECT_EQ(errors, std::vector<QString>{QString::fromUtf8(c.error)});
        EXPECT_EQ(PanelText(), shown);
        EXPECT_EQ(CurrentFile(), c.currentFileKept ? dir / c.name : std::string());
        EXPECT_EQ(Exists(dir / c.name), c.fileStays);
        if (c.content) {
            EXPECT_EQ(ReadFile(dir / c.name), *c.content);
        }
    }
}

// Selecting a file too short to describe says why in the panel, not in a box, and leaves no
// earlier image's header to act on.
TEST_F(InformationPanelTest, AFailedHeaderReadDisablesTheRepair) {
    WriteFile(dir / "bad.bin", MakeRomImage(1024));
    WriteFile(dir / "short.bin", Bytes(100, 0x41));
    WriteFile(dir / "empty.smd", Bytes());
    StartForm();
    const std::pair<const char*, const char*> kCases[] = {
        {"short.bin", "too short for a cartridge header (100 bytes)"},
        {"empty.smd", "empty file"},
    };
    for (const auto& [name, why] : kCases) {
        SCOPED_TRACE(name);
        errors.clear();
        PressItemNamed("bad.bin");
        ASSERT_TRUE(Enabled(kChecksumButton));

        PressItemNamed(name);
        EXPECT_TRUE(errors.empty());
        EXPECT_EQ(PanelText().replace('\n', ' '), why);
        // The repair would write bad.bin's checksum into this file.
        EXPECT_FALSE(Enabled(kChecksumButton));
        EXPECT_TRUE(CurrentFile().empty());
        EXPECT_TRUE(Enabled(kDeleteButton));
        EXPECT_FALSE(Enabled(kGemsFixButton));
        EXPECT_FALSE(Enabled(kSmdToBinButton));
    }
}

// A text named .bin is no game: the panel says so and no checksum is offered to write into it.
// Small or summed on a worker, a file without a header mark is no game to write a sum into.
TEST_F(InformationPanelTest, AFileWithoutACartridgeHeaderIsNotOfferedTheRepair) {
    for (const std::size_t size : {std::size_t{4096}, std::size_t{2} << 20}) {
        SCOPED_TRACE(size);
        WriteFile(dir / "x.bin", Bytes(size, 'a'));
        StartForm();
        PressItemNamed("x.bin");
        EXPECT_TRUE(PanelText().startsWith(QStringLiteral("kind: no cartridge header found\r\n")))
            << PanelText().toStdString();
        QTRY_VERIFY_WITH_TIMEOUT(!PanelText().contains("file CRC=..."), 20000);
        EXPECT_TRUE(PanelText().startsWith(QStringLiteral("kind: no cartridge header found\r\n")))
            << PanelText().toStdString();
        EXPECT_FALSE(Enabled(kChecksumButton));
        EXPECT_TRUE(Enabled(kDeleteButton));
        EXPECT_TRUE(errors.empty());
    }
}

// Closing a panel, converting, the type filters and deleting leave the cursor where the user
// left it (after a deletion: on the next entry, or the previous one for the last), and the panel
// and the buttons describe the entry under the cursor.
TEST_F(InformationPanelTest, TheCursorStaysWhereTheUserLeftItAndThePanelFollowsIt) {
    static constexpr const char* kFirstFile = "the first file";
    static constexpr const char* kLastFile = "the last file";
    struct Case {
        const char* what;
        const char* selected;
        std::function<void()> act;
        // The entry the cursor is on afterwards, by its place in the listing before the act.
        int step;
    };
    const auto closing = [this](const char* open, const char* close) {
        return [this, open, close] {
            Click(open);
            Click(close);
        };
    };
    const Case cases[] = {
        {"About closed", "c.bin", closing(kAboutButton, kAboutCloseButton), 0},
        {"SE List closed", "c.bin", closing(kSoundEngineButton, kSoundEngineCloseButton), 0},
        {"GEMS FiX closed", "c.bin", closing(kGemsFixButton, kGemsCloseButton), 0},
        {"Multi closed", "c.bin", closing(kMultiButton, kMultiCloseButton), 0},
        {"SMD2BIN", "b.smd", [this] { Click(kSmdToBinButton); }, 0},
        {"type filters off and on", "b.smd",
         [this] {
             Click(kBinGenFilter);  // the SMD images alone are listed
             Click(kBinGenFilter);
         },
         0},
        {"Delete", kFirstFile, [this] { Click(kDeleteButton); }, +1},
        {"Delete of the last entry", kLastFile, [this] { Click(kDeleteButton); }, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(dir / "shelf");
        ::mkdir((dir / "shelf").c_str(), 0755);
        ::mkdir((dir / "shelf/inner").c_str(), 0755);
        WriteFile(dir / "shelf/a.bin", MakeRomImage(4096));  // its checksum is wrong
        WriteFile(dir / "shelf/b.smd", MakeSmdImage(1, 1));
        WriteFile(dir / "shelf/c.bin", MakeRomImage(2048, true));
        StartForm(dir / "shelf");
        // Files follow "..", and the folder, in the folder's own order.
        const std::string selected = c.selected == kFirstFile  ? ListItem(2)
                                     : c.selected == kLastFile ? ListItem(ListedCount() - 1)
                                                               : c.selected;
        const int index = IndexOf(selected);
        const std::string expected = ListItem(index + c.step);
        PressItemNamed(expected);
        const QString expectedText = PanelText();
        const bool expectedChecksum = Enabled(kChecksumButton);
        PressItemNamed(selected);

        c.act();

        EXPECT_TRUE(errors.empty()) << errors.front().toStdString();
        EXPECT_EQ(ListItem(SelectedIndex()), expected);
        EXPECT_EQ(CurrentFile(), dir / ("shelf/" + expected));
        EXPECT_EQ(PanelText(), expectedText);
        EXPECT_TRUE(Enabled(kDeleteButton));
        EXPECT_EQ(Enabled(kChecksumButton), expectedChecksum);
        EXPECT_EQ(Enabled(kSmdToBinButton), expected == "b.smd");
        EXPECT_TRUE(FileList()->hasFocus());
        form.reset();
    }
}

TEST_F(InformationPanelTest, ConversionWritesThePlainImageBesideTheInputAndListsIt) {
    struct Case {
        const char* input;
        const char* output;
    };
    const Case cases[] = {
        {"game.smd", "game.bin"},
        {"LOUD.SMD", "LOUD.bin"},
        {"two.points.smd", "two.points.bin"},
    };
    const Bytes image = MakeSmdImage(3, 3);
    for (const Case& c : cases) WriteFile(dir / c.input, image);
    WriteFile(dir / "LOUD.bin", std::string("an older conversion"));
    StartForm();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        PressItemNamed(c.input);
        ASSERT_TRUE(Enabled(kSmdToBinButton));
        const QString described = LabelText(kInfoText);

        Click(kSmdToBinButton);
        EXPECT_TRUE(errors.empty());
        EXPECT_EQ(ReadFile(dir / c.output), PlainImage(image, 3));
        EXPECT_EQ(ReadFile(dir / c.input), image);
        EXPECT_TRUE(Listed(c.output));
        // The cursor stays on the image, and the panel and the buttons still go with it.
        EXPECT_EQ(ListItem(SelectedIndex()), c.input);
        EXPECT_EQ(CurrentFile(), dir / c.input);
        EXPECT_EQ(LabelText(kInfoText), described);
        EXPECT_TRUE(Enabled(kSmdToBinButton));
        EXPECT_TRUE(Enabled(kDeleteButton));
    }
}

// A .bin that stands beside the SMD image is replaced only when it differs and the user says
// so; one that already holds the conversion is no question.
TEST_F(InformationPanelTest, ConversionAsksBeforeReplacingADifferentImage) {
    const Bytes image = MakeSmdImage(3, 3);
    const Bytes converted = PlainImage(image, 3);
    const Bytes older = MakeRomImage(2048);
    struct Case {
        const char* what;
        Bytes standing;
        std::optional<bool> answer;  // none: no question expected
        Bytes after;
    };
    const Case cases[] = {
        {"different, kept", older, false, older},
        {"different, replaced", older, true, converted},
        {"already converted", converted, std::nullopt, converted},
    };
    WriteFile(dir / "game.smd", image);
    StartForm();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(dir / "game.bin", c.standing);
        questions.clear();
        if (c.answer) questionAnswers.push_back(*c.answer);
        PressItemNamed("game.smd");
        Click(kSmdToBinButton);
        EXPECT_EQ(questions, c.answer
                                 ? std::vector<QString>{"game.bin exists and differs. Replace it?"}
                                 : std::vector<QString>{});
        EXPECT_EQ(ReadFile(dir / "game.bin"), c.after);
        EXPECT_EQ(ReadFile(dir / "game.smd"), image);
        EXPECT_TRUE(errors.empty());
    }
}

TEST_F(InformationPanelTest, AShortImageKeepsItsCompleteBlocksAndReports) {
    Bytes image = MakeSmdImage(2, 4);  // declares 4 blocks, holds 2 and a half
    image.resize(image.size() + kSmdBlock / 2, 0x77);
    WriteFile(dir / "short.smd", image);
    StartForm();
    PressItemNamed("short.smd");

    Click(kSmdToBinButton);
    EXPECT_EQ(errors, std::vector<QString>{"Read beyond end of file."});
    EXPECT_EQ(ReadFile(dir / "short.bin"), PlainImage(image, 2));
    EXPECT_FALSE(Listed("short.bin"));  // no listing refresh after a failure
    EXPECT_EQ(CurrentFile(), dir / "short.smd");
}

TEST_F(InformationPanelTest, ConversionRefusesAFileThePanelHasNotRead) {
    WriteFile(dir / "empty.smd", Bytes());
    WriteFile(dir / "c.smd", MakeSmdImage(1, 1));
    const Bytes gen = MakeRomImage(1024);
    WriteFile(dir / "good.gen", gen);
    struct Case {
        const char* name;
        std::function<void()> select;
        bool buttonEnabled;    // as the selection leaves it
        const char* unwanted;  // the output that must not appear
    };
    const Case cases[] = {
        // The panel says "empty file": nothing to convert is offered.
        {"header unread", [this] { PressItemNamed("empty.smd"); }, false, "empty.bin"},
        {"emptied by Enter",
         [this] {
             PressItemNamed("c.smd");
             TypeKey(Qt::Key_Return);
         },
         true, "c.bin"},
        // SmdInfo still describes c.smd; its block count applied to the .gen would make good.bin.
        {"another image",
         [this] {
             PressItemNamed("c.smd");
             PressItemNamed("good.gen");
         },
         false, "good.bin"},
    };
    StartForm();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.select();
        errors.clear();
        ASSERT_EQ(Enabled(kSmdToBinButton), c.buttonEnabled);
        // A disabled button cannot be clicked; the handler must refuse all the same.
        if (c.buttonEnabled)
            Click(kSmdToBinButton);
        else
            Run(&MainWindow::OnSmdToBinClicked);
        EXPECT_TRUE(errors.empty());
        EXPECT_FALSE(Exists(dir / c.unwanted));
    }
    EXPECT_EQ(ReadFile(dir / "good.gen"), gen);
}

}  // namespace
// Files as real collections hold them: the bytes say what they are, whatever the name says.
TEST_F(InformationPanelTest, FilesAreDescribedAsWhatTheirBytesHold) {
    const Bytes plain = MakeRomImage(2 * 16384);
    const std::uint16_t computed = ExpectedChecksum(plain);
    WriteFile(dir / "plain.smd", plain);
    WriteFile(dir / "copy.bin", MakeSmdOf(plain));
    WriteFile(dir / "copy.gen", MakeSmdOf(plain));
    WriteFile(dir / "swapped.bin", SwapPairs(plain));
    struct Case {
        const char* name;
        const char* firstLine;
        bool checksum;  // the stored checksum is wrong in every case
        bool smdToBin;
        bool gemsFix;
    };
    const Case cases[] = {
        {"plain.smd", "kind: plain image named .smd\r\nplatform: SEGA", true, false, true},
        {"copy.bin", "kind: SMD image named .bin\r\n# blocks: 2\r\n", false, false, false},
        {"copy.gen", "kind: SMD image named .gen\r\n# blocks: 2\r\n", false, true, false},
        {"swapped.bin", "kind: byte-swapped image\r\nplatform: SEGA", false, false, false},
    };
    StartForm();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PressItemNamed(c.name);
        EXPECT_TRUE(errors.empty());
        EXPECT_TRUE(PanelText().startsWith(QString::fromLatin1(c.firstLine)))
            << PanelText().toStdString();
        EXPECT_EQ(Enabled(kChecksumButton), c.checksum);
        EXPECT_EQ(Enabled(kSmdToBinButton), c.smdToBin);
        EXPECT_EQ(Enabled(kGemsFixButton), c.gemsFix);
        EXPECT_EQ(CurrentFile(), dir / c.name);
    }
    // The byte-swapped image shows the checksums of the image it holds.
    PressItemNamed("swapped.bin");
    EXPECT_TRUE(PanelText().contains(ChecksumLines(StoredChecksum(plain), computed)));

    // The plain image named .smd is repaired as a .bin is, in its two checksum bytes.
    PressItemNamed("plain.smd");
    Click(kChecksumButton);
    Bytes repaired = plain;
    PutBigEndian16(repaired, kChecksumOffset, computed);
    EXPECT_EQ(ReadFile(dir / "plain.smd"), repaired);
    EXPECT_FALSE(Exists(dir / "plain.bin"));
    EXPECT_EQ(ReadFile(dir / "copy.bin"), MakeSmdOf(plain));

    // The SMD image named .gen converts beside itself, as any conversion replacing the .bin.
    PressItemNamed("copy.gen");
    Click(kSmdToBinButton);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(ReadFile(dir / "copy.bin"), plain);
}

TEST_F(InformationPanelTest, SmdImagesOver4MiBShowAndConvertEveryBlock) {
    const Bytes plain = MakeRomImage(5 << 20);
    const Bytes smd = MakeSmdOf(plain);
    ASSERT_EQ(smd[0], 64);
    WriteFile(dir / "big.smd", smd);
    StartForm();
    PressItemNamed("big.smd");
    EXPECT_EQ(PanelText(), QString("# blocks: 320\r\nSplit: No\r\nRom size: 5243392\r\n"
                                   "File size: 5243392"));
    Click(kSmdToBinButton);
    EXPECT_TRUE(errors.empty());
    EXPECT_TRUE(ReadFile(dir / "big.bin") == plain);
}

TEST_F(InformationPanelTest, CyrillicAndJapaneseTitlesShowInTheirScript) {
    const Bytes image = MakeCyrillicAndJapaneseTitledImage();
    WriteFile(dir / "titles.bin", image);
    StartForm();
    PressItemNamed("titles.bin");
    EXPECT_TRUE(
        PanelText().contains(QString::fromUtf8("copyright: (C)X\u045FA\uFFFD 2024    \r\n")))
        << PanelText().toStdString();
    EXPECT_TRUE(PanelText().contains(
        QString::fromUtf8("D-name: \u041F\u0420\u0418\u0412\u0415\u0422 \u041C\u0418\u0420 ")))
        << PanelText().toStdString();
    EXPECT_TRUE(PanelText().contains(
        QString::fromUtf8("O-name: \u9B54\u754C\u6751 \u30BD\u30CB\u30C3\u30AF ")))
        << PanelText().toStdString();
}

// DATs in the DAT folder are loaded behind the window; then the panel's first line names the
// selected image's game, as the DAT has it, before the text as it was.
TEST_F(InformationPanelTest, TheFirstLineNamesTheDumpOnceTheDatsAreLoaded) {
    const Bytes good = MakeRomImage(2048, true), bad = MakeRomImage(4096, true);
    const auto sha1 = [](const Bytes& image) {
        return QCryptographicHash::hash(
                   QByteArrayView(image.data(), static_cast<qsizetype>(image.size())),
                   QCryptographicHash::Sha1)
            .toHex()
            .toStdString();
    };
    ::mkdir((dir / "dats").c_str(), 0755);
    WriteFile(
        dir / "dats/games.dat",
        "game ( name \"Bombx (World) (Aftermarket)\" rom ( name \"Bombx.md\" size 2048 sha1 " +
            sha1(good) + " ) )\ngame ( name \"Bad (Beta)\" rom ( name \"Bad.md\" size 4096 sha1 " +
            sha1(bad) + " flags baddump ) )\n");
    WriteFile(dir / "dats/broken.dat", std::string("game ( name"));
    WriteFile(dir / "a.bin", good);
    WriteFile(dir / "b.bin", bad);
    WriteFile(dir / "c.bin", MakeRomImage(1024));
    WriteFile(dir / "d.smd", MakeSmdOf(good));
    datFolder = dir / "dats";
    startSelection = "a.bin";
    StartForm();
    ASSERT_TRUE(QTest::qWaitFor([this] { return PanelText().startsWith("DAT: "); }, 20000));
    EXPECT_TRUE(PanelText().startsWith("DAT: OK Bombx (World) (Aftermarket)\r\nplatform: "))
        << PanelText().toStdString();
    PressItemNamed("b.bin");
    EXPECT_TRUE(PanelText().startsWith("DAT: BAD DUMP Bad (Beta)\r\nplatform: "));
    PressItemNamed("c.bin");
    EXPECT_TRUE(PanelText().startsWith("DAT: unknown\r\nplatform: "));
    // An SMD image of an odd-sized game: its game within the blocks.
    PressItemNamed("d.smd");
    EXPECT_TRUE(PanelText().startsWith("DAT: OK Bombx (World) (Aftermarket)\r\n# blocks: 1\r\n"))
        << PanelText().toStdString();
    EXPECT_TRUE(errors.empty());
}

// The window itself opens the DAT module after its first paint (the tests above hand it the DAT
// code directly): the one the build tree holds, which gives the same line.
TEST_F(InformationPanelTest, TheWindowOpensTheDatModuleOfTheBuildTree) {
    const Bytes image = MakeRomImage(2048, true);
    const QByteArray sha1 =
        QCryptographicHash::hash(QByteArrayView(image.data(), static_cast<qsizetype>(image.size())),
                                 QCryptographicHash::Sha1);
    ::mkdir((dir / "dats").c_str(), 0755);
    WriteFile(dir / "dats/games.dat",
              "game ( name \"Bombx\" rom ( name \"Bombx.md\" size 2048 sha1 " +
                  sha1.toHex().toStdString() + " ) )\n");
    WriteFile(dir / "a.bin", image);
    datFolder = dir / "dats";
    startSelection = "a.bin";
    realDatModule = true;
    StartForm();
    ASSERT_TRUE(QTest::qWaitFor([this] { return PanelText().startsWith("DAT: "); }, 20000));
    EXPECT_TRUE(PanelText().startsWith("DAT: OK Bombx\r\nplatform: ")) << PanelText().toStdString();
}

}  // namespace tarvelo::test
