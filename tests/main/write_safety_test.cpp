// What the window's writes leave on the disk when the output is privileged, someone else's, a
// link or of a long name, and when a run fails: a new file of the old mode, or the old file as
// it was. And the checksum repair writes only into the file the panel read.

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "controls.h"
#include "conversion_write_cases.h"
#include "form_fixture.h"
#include "rom/multi_writer.h"
#include "rom/smd_convert.h"

namespace tarvelo::test {
namespace {

class WriteSafetyTest : public FormTest {};

TEST_F(WriteSafetyTest, TheConversionWritesANewFileWithTheOldModeOrLeavesTheOldFile) {
    const bool root = ::geteuid() == 0;
    const ConversionWriteCases table;
    const mode_t umask = ::umask(022);
    for (const ConversionWriteCases::Case& c : table.cases()) {
        SCOPED_TRACE(c.what);
        if (c.needsRoot && !root) continue;
        errors.clear();
        const std::set<std::string> names = ConversionWriteCases::Prepare(c, dir.path());
        StartForm();
        PressItemNamed(c.name + ".smd");

        Click(kSmdToBinButton);

        // The window's message is the read's, whether or not an old file stood there.
        const std::vector<QString> expected =
            c.failure == ConversionWriteCases::Failure::kNone
                ? std::vector<QString>{}
                : std::vector<QString>{"Read beyond end of file."};
        EXPECT_EQ(errors, expected);
        table.ExpectOutcome(c, dir.path(), names);
    }
    ::umask(umask);
}

// A game that went missing stops the build; an image that stood at the output stays.
TEST_F(WriteSafetyTest, AFailedBuildLeavesTheImageThatStoodThere) {
    const Bytes old(100, 0xEE);
    WriteFile(dir / "a.bin", MakeRomImage(4096));
    WriteFile(dir / "b.bin", MakeRomImage(4096));
    WriteFile(dir / "2in1.bin", old);
    StartForm();
    Click(kMultiButton);
    openAnswers.push_back({true, {dir / "a.bin", dir / "b.bin"}});
    Click(kMultiAddButton);
    ::unlink((dir / "b.bin").c_str());
    saveAnswers.push_back({true, {dir / "2in1.bin"}});
    Click(kMultiMakeButton);

    EXPECT_EQ(errors, std::vector<QString>{"File not found."});
    EXPECT_EQ(ReadFile(dir / "2in1.bin"), old);
    EXPECT_EQ(FolderEntries(dir.path()), (std::set<std::string>{"2in1.bin", "a.bin"}));
}

// The checksum shown was computed from the bytes read then; a file changed since gets nothing,
// and the panel shows the file as it is now.
TEST_F(WriteSafetyTest, TheRepairOfAFileChangedSinceItWasShownWritesNothing) {
    const std::string path = dir / "game.bin";
    struct Case {
        const char* what;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"rewritten with other bytes of the same size",
         [&] {
             Bytes other = MakeRomImage(4096);
             other[0x300] ^= 0xFF;
             WriteFile(dir / "other.bin", other);
             std::filesystem::rename(dir / "other.bin", path);
         }},
        {"cut below its header", [&] { ASSERT_EQ(::truncate(path.c_str(), 0x100), 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        errors.clear();
        WriteFile(path, MakeRomImage(4096));
        StartForm();
        PressItemNamed("game.bin");
        ASSERT_TRUE(Enabled(kChecksumButton));
        c.change();
        const Bytes before = ReadFile(path);

        Click(kChecksumButton);

        EXPECT_EQ(ReadFile(path), before);
        if (before.size() >= 512) {
            // The refresh read the file as it is: its own checksum is offered.
            EXPECT_EQ(errors, std::vector<QString>{});
            EXPECT_NE(LabelText("infoText").indexOf("file CRC="), -1);
        } else {
            // A header that is gone cannot be read: the refreshed panel says so.
            EXPECT_EQ(errors, std::vector<QString>{});
            EXPECT_EQ(LabelText("infoText").replace('\n', ' '),
                      "too short for a cartridge header (256 bytes)");
            EXPECT_FALSE(Enabled(kChecksumButton));
        }
    }
}

}  // namespace
}  // namespace tarvelo::test
