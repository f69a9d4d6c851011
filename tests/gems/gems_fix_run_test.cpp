/*
 * Runs RunGemsFix on files in a temporary folder and checks what it leaves on disk, in its result
 * and on the status panel. A test places the scale 1 tables at known offsets, runs the fix through
 * the fixture's Run, and compares the output byte for byte with the input retuned by PlaceWords
 * and, where due, given its checksum. Panel collects the callbacks, so its text and bar position
 * show how far a run came. The failure tests go through RunFailing and also check that an existing
 * output keeps its bytes or that no new one appears.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <set>
#include <string>

#include "disk_faults.h"
#include "gems/gems_fix_run.h"
#include "gems/pitch_tables.h"
#include "gems_patterns.h"
#include "platform/byte_file.h"
#include "platform/errors.h"
#include "test_support.h"

using namespace tarvelo;
using namespace tarvelo::test;

namespace {

// The 26 bytes of the FM table end at 0x31B, before the PSG table at 0x400. Both lie above 0x200,
// where the summed range starts, so retuning them changes the checksum.
constexpr std::size_t kFmAt = 0x301;  // odd on purpose
constexpr std::size_t kPsgAt = 0x400;
// The two scales differ so that a run which swaps them produces a wrong table.
constexpr double kFmScale = 1.25;
constexpr double kPsgScale = 1.5;

// Stores each word low byte first, so 644 (0x284) becomes 84 02. The masks keep the low 16 bits of
// a negative or larger value, and at() throws if a table would run past the end of the image.
template <typename Words>
void PlaceWords(Bytes& image, std::size_t offset, const Words& words) {
    for (int w : words) {
        image.at(offset++) = static_cast<std::uint8_t>(w & 0xFF);
        image.at(offset++) = static_cast<std::uint8_t>((w >> 8) & 0xFF);
    }
}

Bytes ImageWithTables() {
    Bytes image = MakeRomImage(4096);
    PlaceWords(image, kFmAt, kFmScale1);
    PlaceWords(image, kPsgAt, kPsgScale1);
    return image;
}

// The input with both tables retuned, as a run should leave it before the checksum.
Bytes Retuned(Bytes image) {
    PlaceWords(image, kFmAt, BuildFmTable(kFmScale));
    PlaceWords(image, kPsgAt, BuildPsgTable(kPsgScale));
    return image;
}

// Must come after the retuning, since the sum covers both tables. The word is stored high byte
// first, unlike the table words.
void PutChecksum(Bytes& image) {
    PutBigEndian16(image, 0x18E, ExpectedChecksum(image));
}

// Records what the panel would show.
struct Panel {
    // The starting values are ones a run replaces: text left at "old text" means the status was
    // not cleared, and -1 means the bar was not started.
    std::string text = "old text";
    int maximum = -1;
    int position = -1;

    // The lambdas hold a pointer to this Panel, so it has to outlive the run and stay where it is.
    // Run asks for a fresh set each time, which lets a test assign a new Panel between runs.
    GemsFixCallbacks Callbacks() {
        GemsFixCallbacks callbacks;
        callbacks.clearStatus = [this] { text.clear(); };
        callbacks.appendStatus = [this](std::string_view piece) { text += piece; };
        callbacks.startProgress = [this](int max) {
            maximum = max;
            position = 0;
        };
        callbacks.advanceProgress = [this](int step) { position += step; };
        return callbacks;
    }
};

class GemsFixRun : public testing::Test {
  protected:
    GemsFixResult Run(const std::string& in, const std::string& out, bool checksum) {
        return RunGemsFix({in, out, kFmScale, kPsgScale, checksum}, m_panel.Callbacks());
    }

    // Runs expecting an IoError and returns it.
    IoError RunFailing(const std::string& in, const std::string& out, bool checksum = true) {
        // Only an IoError is caught here; another exception type goes on to the test framework and
        // fails the test there.
        try {
            Run(in, out, checksum);
        } catch (const IoError& error) {
            return error;
        }
        ADD_FAILURE() << "no IoError";
        // Code 0 matches none of the expected error codes, so the caller's own checks fail as
        // well.
        return IoError(0);
    }

    TempDir m_dir;
    Panel m_panel;
};

}  // namespace

TEST_F(GemsFixRun, CheckedRunRetunesAndStoresChecksum) {
    const Bytes input = ImageWithTables();
    WriteFile(m_dir / "in.bin", input);

    GemsFixResult result = Run(m_dir / "in.bin", m_dir / "out.bin", true);

    Bytes expected = Retuned(input);
    PutChecksum(expected);
    EXPECT_EQ(ReadFile(m_dir / "out.bin"), expected);
    // The input is read again because the run must not write to it when the output has another
    // path.
    EXPECT_EQ(ReadFile(m_dir / "in.bin"), input);
    EXPECT_EQ(m_panel.text,
              "Loading..\r\nfm fixed\r\npsg fixed\r\nchecksum fix..\r\nFix Finished!");
    EXPECT_TRUE(result.ran && result.fmFixed && result.psgFixed && result.checksumWritten);
    // The same run without a checksum ends at 22, so the checksum step accounts for 10 of the 32.
    EXPECT_EQ(m_panel.maximum, 32);
    EXPECT_EQ(m_panel.position, 32);
    // The exact folder listing would show a temporary file left behind by the run.
    EXPECT_EQ(FolderEntries(m_dir.path()), (std::set<std::string>{"in.bin", "out.bin"}));
}

TEST_F(GemsFixRun, UncheckedRunKeepsStoredChecksum) {
    const Bytes input = ImageWithTables();
    WriteFile(m_dir / "in.bin", input);

    GemsFixResult result = Run(m_dir / "in.bin", m_dir / "out.bin", false);

    // The expected image is compared without PutChecksum, so the word at 0x18E must still be the
    // input's, although the sum over the tables has changed.
    EXPECT_EQ(ReadFile(m_dir / "out.bin"), Retuned(input));
    EXPECT_EQ(m_panel.text, "Loading..\r\nfm fixed\r\npsg fixed\r\nFix Finished!");
    EXPECT_FALSE(result.checksumWritten);
    EXPECT_EQ(m_panel.maximum, 22);
    EXPECT_EQ(m_panel.position, 22);
}

// A copy that only looks retuned is no result: the run ends after the table steps, and an old
// output stays as it was.
TEST_F(GemsFixRun, ImageWithoutTablesWritesNothing) {
    const Bytes old = {'o', 'l', 'd'};
    struct Case {
        const char* name;
        Bytes input;
        bool oldOutput;
    };
    const Case kCases[] = {
        {"cartridge image, no output yet", MakeRomImage(4096), false},
        {"cartridge image, an old output", MakeRomImage(4096), true},
        {"empty file", Bytes(), false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // The folder is shared by the cases, so an output from the case before has to go; remove
        // returns false, without throwing, when there is none.
        std::filesystem::remove(m_dir / "out.bin");
        m_panel = Panel{};
        WriteFile(m_dir / "in.bin", c.input);
        if (c.oldOutput) WriteFile(m_dir / "out.bin", old);

        GemsFixResult result = Run(m_dir / "in.bin", m_dir / "out.bin", true);

        // ran stays true although nothing was written: it tells a run that found no tables from
        // one that was refused for an empty path.
        EXPECT_TRUE(result.ran);
        EXPECT_FALSE(result.fmFixed || result.psgFixed || result.checksumWritten || result.written);
        // Neither the checksum line nor "Fix Finished!" may follow, although the checksum was
        // asked for.
        EXPECT_EQ(m_panel.text, "Loading..\r\nfm not fixed\r\npsg not fixed\r\n");
        EXPECT_EQ(ReadFile(m_dir / "in.bin"), c.input);
        if (c.oldOutput) {
            EXPECT_EQ(ReadFile(m_dir / "out.bin"), old);
        }
        const std::set<std::string> left = c.oldOutput ? std::set<std::string>{"in.bin", "out.bin"}
                                                       : std::set<std::string>{"in.bin"};
        EXPECT_EQ(FolderEntries(m_dir.path()), left);
    }
    EXPECT_EQ(NoPitchTableText("out.bin"), "no GEMS pitch table found; out.bin not written");
}

TEST_F(GemsFixRun, OutputMayBeTheInput) {
    const Bytes input = ImageWithTables();
    WriteFile(m_dir / "game.bin", input);

    Run(m_dir / "game.bin", m_dir / "game.bin", true);

    // The expected bytes come from the copy in memory, since the file itself has been replaced by
    // now.
    Bytes expected = Retuned(input);
    PutChecksum(expected);
    EXPECT_EQ(ReadFile(m_dir / "game.bin"), expected);
    EXPECT_EQ(FolderEntries(m_dir.path()), std::set<std::string>{"game.bin"});
}

// Images too short for the checksum word are left without one; up to 512 bytes the summed
// range is empty and the word is 0. The tables stand at the start, where even the shortest fit.
TEST_F(GemsFixRun, ChecksumOfShortImages) {
    struct Case {
        std::size_t size;
        bool written;
        std::uint16_t checksum;
    };
    // The FM table takes 2 * 13 = 26 bytes, so the PSG table follows directly and ends at 154,
    // well before the checksum word at 0x18E.
    constexpr std::size_t kPsgAtStart = 2 * kFmScale1.size();
    // The word occupies 0x18E and 0x18F, so 0x190 bytes is the first size that holds it. Summing
    // starts at byte 512: one byte there counts as the high half of a word, giving 0xAB00, and a
    // second completes it to 0xABCD.
    constexpr Case kCases[] = {
        {2 * (kFmScale1.size() + kPsgScale1.size()), false, 0},
        {0x18F, false, 0},
        {0x190, true, 0},
        {512, true, 0},
        {513, true, 0xAB00},
        {514, true, 0xABCD},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.size);
        Bytes input(c.size, 0x77);
        PlaceWords(input, 0, kFmScale1);
        PlaceWords(input, kPsgAtStart, kPsgScale1);
        // These bytes replace the 0x77 filler, so the sum is known without computing it.
        if (c.size > 512) input[512] = 0xAB;
        if (c.size > 513) input[513] = 0xCD;
        WriteFile(m_dir / "in.bin", input);

        GemsFixResult result = Run(m_dir / "in.bin", m_dir / "out.bin", true);

        Bytes expected = input;
        PlaceWords(expected, 0, BuildFmTable(kFmScale));
        PlaceWords(expected, kPsgAtStart, BuildPsgTable(kPsgScale));
        // Sizes below 0x190 must skip this, as PutBigEndian16 would have no room for both bytes.
        if (c.written) PutBigEndian16(expected, 0x18E, c.checksum);
        EXPECT_EQ(ReadFile(m_dir / "out.bin"), expected);
        EXPECT_EQ(result.checksumWritten, c.written);
        EXPECT_EQ(m_panel.text, std::string("Loading..\r\nfm fixed\r\npsg fixed\r\n") +
                                    (c.written ? "checksum fix..\r\n" : "") + "Fix Finished!");
        EXPECT_EQ(m_panel.maximum, c.written ? 32 : 22);
        EXPECT_EQ(m_panel.position, m_panel.maximum);
    }
}

TEST_F(GemsFixRun, DiskFullLeavesExistingOutputUntouched) {
    // The size of 2 << 20 is 2 MiB, far more than the 4096-byte image needs, so space runs short
    // only once RunOutAfter is called.
    FullDisk disk(m_dir / "disk", 2 << 20);
    WriteFile(disk / "in.bin", ImageWithTables());
    const Bytes previous = MakeRomImage(1024, true);
    WriteFile(disk / "out.bin", previous);
    // Called after both files are stored, so that the shortage meets the run and not the
    // preparation.
    disk.RunOutAfter(100);

    IoError error = RunFailing(disk / "in.bin", disk / "out.bin");
    disk.Refill();

    EXPECT_EQ(error.code(), ENOSPC);
    EXPECT_STREQ(error.what(), "Disk full");
    EXPECT_EQ(ReadFile(disk / "out.bin"), previous);
    // A partly written temporary file would appear here as a third entry.
    EXPECT_EQ(FolderEntries(disk.folder()), (std::set<std::string>{"in.bin", "out.bin"}));
    EXPECT_EQ(m_panel.text, "Loading..\r\nfm fixed\r\npsg fixed\r\nchecksum fix..\r\n");
    // The step that is missing from the full 32 is the last one, so the tables and the checksum
    // were finished in memory first.
    EXPECT_EQ(m_panel.position, 31);  // everything but the write
}

TEST_F(GemsFixRun, DiskFullWithOutputSameAsInputKeepsInput) {
    FullDisk disk(m_dir / "disk", 2 << 20);
    const Bytes input = ImageWithTables();
    WriteFile(disk / "game.bin", input);
    disk.RunOutAfter(0);

    IoError error = RunFailing(disk / "game.bin", disk / "game.bin");
    disk.Refill();

    EXPECT_EQ(error.code(), ENOSPC);
    // The input is the user's only copy here, so it must survive a failed write unchanged, not
    // even retuned in part.
    EXPECT_EQ(ReadFile(disk / "game.bin"), input);
    EXPECT_EQ(FolderEntries(disk.folder()), std::set<std::string>{"game.bin"});
}

TEST_F(GemsFixRun, UnreadableInputStopsBeforeOutputIsCreated) {
    // A folder under a file's name exists but cannot be read as a file, which gives a different
    // error from a missing path.
    std::filesystem::create_directory(m_dir / "folder.bin");
    struct Case {
        const char* name;
        int code;
        const char* text;
    };
    constexpr Case kCases[] = {
        {"missing.bin", ENOENT, "File not found"},
        {"folder.bin", io_code::kAccessDenied, "File access denied"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        m_panel = Panel{};
        IoError error = RunFailing(m_dir / c.name, m_dir / "out.bin");
        EXPECT_EQ(error.code(), c.code);
        EXPECT_STREQ(error.what(), c.text);
        EXPECT_EQ(m_panel.text, "Loading..\r\n");
        EXPECT_EQ(m_panel.maximum, -1);  // the bar was not reset
        EXPECT_FALSE(std::filesystem::exists(m_dir / "out.bin"));
    }
}

TEST_F(GemsFixRun, ReadOnlyOutputIsRefused) {
    WriteFile(m_dir / "in.bin", ImageWithTables());
    const Bytes previous = MakeRomImage(1024);
    WriteFile(m_dir / "out.bin", previous);
    // Has to follow WriteFile, which could not fill a read-only file.
    MakeReadOnly(m_dir / "out.bin");

    IoError error = RunFailing(m_dir / "in.bin", m_dir / "out.bin");

    EXPECT_EQ(error.code(), io_code::kAccessDenied);
    EXPECT_STREQ(error.what(), "File access denied");
    EXPECT_EQ(ReadFile(m_dir / "out.bin"), previous);
    EXPECT_EQ(FolderEntries(m_dir.path()), (std::set<std::string>{"in.bin", "out.bin"}));
    EXPECT_EQ(m_panel.text, "Loading..\r\n");
    // Position 0 instead of -1 shows that the bar was started, unlike with an unreadable input,
    // but that no step was done: the refusal comes before the tables are touched.
    EXPECT_EQ(m_panel.position, 0);
}

// A sparse file stands in for a 2 GiB image; it must be refused before the image is sized.
TEST_F(GemsFixRun, InputOf2GiBIsRefusedBeforeAllocating) {
    const std::string big = m_dir / "big.bin";
    int fd = ::open(big.c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    // 1 << 31 is 2147483648, one more than a signed 32-bit size can hold. ftruncate sets the
    // length without writing the data, so the test needs little disk space.
    ASSERT_EQ(::ftruncate(fd, off_t{1} << 31), 0);
    ::close(fd);

    IoError error = RunFailing(big, m_dir / "out.bin");

    EXPECT_EQ(error.code(), EFBIG);
    EXPECT_STREQ(error.what(), "File too large");
    EXPECT_FALSE(std::filesystem::exists(m_dir / "out.bin"));
}

TEST_F(GemsFixRun, EmptyPathDoesNothing) {
    WriteFile(m_dir / "in.bin", ImageWithTables());
    // Each path is left empty in turn, since either one alone must stop the run before it clears
    // the status or starts the bar.
    EXPECT_FALSE(Run(m_dir / "in.bin", "", true).ran);
    EXPECT_FALSE(Run("", m_dir / "out.bin", true).ran);
    EXPECT_EQ(m_panel.text, "old text");
    EXPECT_EQ(m_panel.maximum, -1);
    EXPECT_EQ(FolderEntries(m_dir.path()), std::set<std::string>{"in.bin"});
}
