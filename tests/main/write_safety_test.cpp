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
#include "form_fixture.h"
#include "rom/multi_writer.h"
#include "rom/smd_convert.h"

namespace tarvelo::test {
namespace {

std::set<std::string> Entries(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

class WriteSafetyTest : public FormTest {};

TEST_F(WriteSafetyTest, TheConversionWritesANewFileWithTheOldModeOrLeavesTheOldFile) {
    const bool root = ::geteuid() == 0;
    const Bytes smd = MakeSmdImage(2, 2);
    Bytes shortSmd = smd;
    shortSmd.resize(512 + 16384 + 100);  // one complete block of two
    const TempDir reference;
    WriteFile(reference / "full.smd", smd);
    WriteFile(reference / "short.smd", Bytes(shortSmd.begin(), shortSmd.begin() + 512 + 16384));
    const Bytes converted = ReadFile(ConvertSmdToBin(reference / "full.smd", 2));
    const Bytes oneBlock = ReadFile(ConvertSmdToBin(reference / "short.smd", 1));
    const Bytes old(100, 0xEE);
    const std::string longName = std::string(246, 'l');
    const std::vector<QString> noError;
    const std::vector<QString> shortError = {"Read beyond end of file."};

    struct Case {
        const char* what;
        std::string name;  // of the image, without ".smd"
        const Bytes* input;
        std::function<void(const std::string& output)> prepare;
        const Bytes* expected;  // the output's bytes after the click
        unsigned mode;
        const std::vector<QString>* errors;
        bool needsRoot = false;
    };
    const Case cases[] = {
        {"setuid old output", "game", &smd,
         [&](const std::string& out) {
             WriteFile(out, old);
             ::chmod(out.c_str(), 04755);
         },
         &converted, 0755, &noError},
        {"another user's old output", "game", &smd,
         [&](const std::string& out) {
             WriteFile(out, old);
             ::chmod(out.c_str(), 0640);
             ASSERT_EQ(::chown(out.c_str(), 1234, 5678), 0);
         },
         &converted, 0640, &noError, true},
        {"link at the output", "game", &smd,
         [&](const std::string& out) {
             WriteFile(dir / "victim", old);
             ASSERT_EQ(::symlink("victim", out.c_str()), 0);
         },
         &converted, 0644, &noError},
        {"name of 250 bytes", longName, &smd, [](const std::string&) {}, &converted, 0644,
         &noError},
        {"short image over an old output", "game", &shortSmd,
         [&](const std::string& out) {
             WriteFile(out, old);
             ::chmod(out.c_str(), 0600);
         },
         &old, 0600, &shortError},
        {"short image, no old output", "game", &shortSmd, [](const std::string&) {}, &oneBlock,
         0644, &shortError},
    };
    const mode_t umask = ::umask(022);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsRoot && !root) continue;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            std::filesystem::remove_all(entry.path());
        errors.clear();
        WriteFile(dir / (c.name + ".smd"), *c.input);
        const std::string output = dir / (c.name + ".bin");
        c.prepare(output);
        std::set<std::string> expectedNames = Entries(dir.path());
        expectedNames.insert(c.name + ".bin");
        StartForm();
        PressItemNamed(c.name + ".smd");

        Click(kSmdToBinButton);

        EXPECT_EQ(errors, *c.errors);
        struct stat st {};
        ASSERT_EQ(::lstat(output.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 07777, c.mode);
        if (c.needsRoot) {
            EXPECT_EQ(st.st_uid, 1234u);
            EXPECT_EQ(st.st_gid, 5678u);
        }
        EXPECT_EQ(ReadFile(output), *c.expected);
        if (std::filesystem::exists(dir / "victim")) {
            EXPECT_EQ(ReadFile(dir / "victim"), old);
        }
        EXPECT_EQ(Entries(dir.path()), expectedNames);  // nothing else, no temporary file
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
    EXPECT_EQ(Entries(dir.path()), (std::set<std::string>{"2in1.bin", "a.bin"}));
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
            EXPECT_NE(LabelText("Label3").indexOf("file CRC="), -1);
        } else {
            // A header that is gone cannot be read: the refresh says so.
            EXPECT_EQ(errors, std::vector<QString>{"Read beyond end of file."});
            EXPECT_FALSE(Enabled(kChecksumButton));
        }
    }
}

}  // namespace
}  // namespace tarvelo::test
