#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "disk_faults.h"
#include "platform/byte_file.h"
#include "platform/errors.h"
#include "rom/multi_writer.h"
#include "test_support.h"

using namespace tarvelo;
using namespace tarvelo::test;

namespace {

constexpr std::size_t kKiB = 1024;
constexpr std::size_t kMiB = 1024 * kKiB;

// A plain image whose body depends on `seed`, so that slots of different games differ.
Bytes MakeGame(std::size_t size, std::uint8_t seed, bool validChecksum = false) {
    Bytes image = MakeRomImage(size, true);
    for (std::size_t i = 0x200; i < size; ++i) image[i] ^= seed;
    std::uint16_t sum = ExpectedChecksum(image);
    PutBigEndian16(image, 0x18E, validChecksum ? sum : static_cast<std::uint16_t>(sum ^ 0x5A5A));
    return image;
}

Bytes WithChecksum(Bytes image) {
    PutBigEndian16(image, 0x18E, ExpectedChecksum(image));
    return image;
}

// The image as the writer should lay it out: each game, then 0xFF up to the slot size.
Bytes ExpectedImage(const std::vector<Bytes>& games, std::size_t slotSize) {
    Bytes image;
    for (const Bytes& game : games) {
        image.insert(image.end(), game.begin(), game.end());
        if (game.size() < slotSize) image.insert(image.end(), slotSize - game.size(), 0xFF);
    }
    return image;
}

std::size_t CountDifferences(const Bytes& a, const Bytes& b) {
    std::size_t count = a.size() > b.size() ? a.size() - b.size() : b.size() - a.size();
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) count += a[i] != b[i];
    return count;
}

// The error of the expected type that `action` throws; an empty optional fails the test.
template <typename Error>
std::optional<Error> CatchError(const std::function<void()>& action) {
    try {
        action();
    } catch (const Error& error) {
        return error;
    }
    ADD_FAILURE() << "no error of the expected type";
    return std::nullopt;
}

class MultiWriterTest : public testing::Test {
  protected:
    std::string Put(const std::string& name, const Bytes& bytes) {
        std::string path = m_dir / name;
        WriteFile(path, bytes);
        return path;
    }

    std::set<std::string> Entries() const { return FolderEntries(m_dir.path()); }

    std::string Out() const { return m_dir / "out.bin"; }

    TempDir m_dir;
};

}  // namespace

TEST(MultiWriterName, OffersCountIn1) {
    EXPECT_EQ(MultiImageDefaultName(1), "1in1");
    EXPECT_EQ(MultiImageDefaultName(3), "3in1");
    EXPECT_EQ(MultiImageDefaultName(12), "12in1");
}

// Also replaces a larger old file completely, and copies a write-protected game.
TEST_F(MultiWriterTest, TwoGamesArePaddedToTheSlotSize) {
    Bytes a = MakeGame(kMiB, 0x11);
    Bytes b = MakeGame(512 * kKiB, 0x22);
    std::vector<std::string> games{Put("a.bin", a), Put("b.gen", b)};
    MakeReadOnly(games[1]);
    Put("out.bin", Bytes(3 * kMiB, 0x5A));

    EXPECT_EQ(WriteMultiImage(games, kMiB, {}, Out()), 2 * std::int64_t{kMiB});

    Bytes image = ReadFile(Out());
    ASSERT_EQ(image.size(), 2 * kMiB);
    EXPECT_TRUE(std::equal(a.begin(), a.end(), image.begin()));
    EXPECT_TRUE(std::equal(b.begin(), b.end(), image.begin() + kMiB));
    EXPECT_TRUE(std::all_of(image.begin() + kMiB + b.size(), image.end(),
                            [](std::uint8_t v) { return v == 0xFF; }));
    EXPECT_EQ(ReadFile(games[0]), a);
    EXPECT_EQ(ReadFile(games[1]), b);
    EXPECT_EQ(Entries(), (std::set<std::string>{"a.bin", "b.gen", "out.bin"}));
}

TEST_F(MultiWriterTest, SwapExchangesEveryPairAndKeepsTheFiller) {
    Bytes a = MakeGame(kMiB, 0x11);
    Bytes b = MakeGame(512 * kKiB, 0x22);
    std::vector<std::string> games{Put("a.bin", a), Put("b.bin", b)};

    WriteMultiImage(games, kMiB, {.fixCrc = false, .swapBytes = true}, Out());

    Bytes image = ReadFile(Out());
    EXPECT_EQ(image, SwapPairs(ExpectedImage({a, b}, kMiB)));
    EXPECT_EQ(image[0], a[1]);
    EXPECT_EQ(image[1], a[0]);
    EXPECT_TRUE(std::all_of(image.begin() + kMiB + b.size(), image.end(),
                            [](std::uint8_t v) { return v == 0xFF; }));
}

// With an odd slot size the pairs straddle slot boundaries; the unpaired last byte stays.
// The large sizes also straddle the pieces the image is written in.
TEST_F(MultiWriterTest, SwapCountsPairsFromTheImageStart) {
    struct Case {
        std::size_t slot, shorter;
    };
    for (const Case c : {Case{4097, 3001}, Case{300001, 200003}, Case{3 * 262144 + 1, 262145}}) {
        SCOPED_TRACE(c.slot);
        Bytes a = MakeGame(c.slot, 0x11);
        Bytes b = MakeGame(c.shorter, 0x22);
        Bytes d = MakeGame(c.slot, 0x33);
        std::vector<std::string> games{Put("a.bin", a), Put("b.bin", b), Put("c.bin", d)};

        EXPECT_EQ(WriteMultiImage(games, static_cast<std::int64_t>(c.slot),
                                  {.fixCrc = false, .swapBytes = true}, Out()),
                  static_cast<std::int64_t>(3 * c.slot));

        Bytes plain = ExpectedImage({a, b, d}, c.slot);
        Bytes image = ReadFile(Out());
        ASSERT_EQ(image.size(), 3 * c.slot);
        EXPECT_EQ(image, SwapPairs(plain));
        EXPECT_EQ(image[c.slot - 1], b[0]);
        EXPECT_EQ(image[c.slot], a[c.slot - 1]);
        EXPECT_EQ(image.back(), d.back());
    }
}

// The partial image left by a failing game is unswapped, also when the slots before it end
// in the middle of a pair.
TEST_F(MultiWriterTest, PartialImageOfOddSlotsIsUnswapped) {
    Bytes a = MakeGame(4097, 0x11);
    Bytes b = MakeGame(4097, 0x22);
    for (std::size_t failing : {1u, 2u}) {
        SCOPED_TRACE(failing);
        std::vector<std::string> games{Put("a.bin", a), Put("b.bin", b), Put("c.bin", a)};
        games[failing] = m_dir / "missing.bin";
        std::filesystem::remove(Out());  // a partial image never replaces a file

        auto error = CatchError<IoError>(
            [&] { WriteMultiImage(games, 4097, {.fixCrc = false, .swapBytes = true}, Out()); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), ENOENT);
        const std::vector<Bytes> written{a, b};
        const std::vector<Bytes> before(written.begin(), written.begin() + failing);
        EXPECT_EQ(ReadFile(Out()), ExpectedImage(before, 4097));
    }
}

TEST_F(MultiWriterTest, FixCrcWritesTheComputedChecksumIntoSourceAndSlot) {
    Bytes wrong = MakeGame(64 * kKiB, 0x11, false);
    Bytes right = MakeGame(32 * kKiB, 0x22, true);
    std::vector<std::string> games{Put("wrong.bin", wrong), Put("right.BIN", right)};

    WriteMultiImage(games, 64 * kKiB, {.fixCrc = true, .swapBytes = false}, Out());

    Bytes repaired = ReadFile(games[0]);
    EXPECT_EQ(repaired, WithChecksum(wrong));
    EXPECT_EQ(CountDifferences(repaired, wrong), 2u);
    EXPECT_EQ(ReadFile(games[1]), right);
    EXPECT_EQ(ReadFile(Out()), ExpectedImage({repaired, right}, 64 * kKiB));
}

// In an interleaved image the bytes at the checksum offset are game data.
TEST_F(MultiWriterTest, FixCrcLeavesSmdFilesAlone) {
    for (const char* name : {"game.smd", "game.SMD", "game.sMd"}) {
        SCOPED_TRACE(name);
        Bytes plain = MakeGame(32 * kKiB, 0x11);
        Bytes smd = MakeSmdImage(2, 2);
        std::vector<std::string> games{Put("plain.bin", plain), Put(name, smd)};

        WriteMultiImage(games, static_cast<std::int64_t>(smd.size()),
                        {.fixCrc = true, .swapBytes = false}, Out());

        EXPECT_EQ(ReadFile(games[0]), WithChecksum(plain));
        EXPECT_EQ(ReadFile(games[1]), smd);
        EXPECT_EQ(ReadFile(Out()), ExpectedImage({WithChecksum(plain), smd}, smd.size()));
        std::filesystem::remove(games[1]);
    }
}

// Only a plain image is repaired, whatever the names say; every other game keeps its bytes and
// the caller hears of it.
TEST_F(MultiWriterTest, FixCrcRepairsPlainImagesOnly) {
    const Bytes plain = MakeGame(32 * kKiB, 0x11);
    const Bytes plainAsSmd = MakeGame(32 * kKiB, 0x22);
    const Bytes smdAsBin = MakeSmdOf(MakeGame(32 * kKiB, 0x33));
    const Bytes swapped = SwapPairs(MakeGame(32 * kKiB, 0x44));
    Bytes text(4096, 'a');
    const std::vector<std::string> games{Put("plain.bin", plain), Put("plain.smd", plainAsSmd),
                                         Put("copy.bin", smdAsBin), Put("swapped.bin", swapped),
                                         Put("notes.txt", text)};
    std::vector<std::pair<std::string, FileKind>> told;
    WriteMultiImage(games, 64 * kKiB, {.fixCrc = true, .swapBytes = false}, Out(), nullptr,
                    [&](const std::string& path, FileKind kind) { told.emplace_back(path, kind); });

    EXPECT_EQ(ReadFile(games[0]), WithChecksum(plain));
    EXPECT_EQ(ReadFile(games[1]), WithChecksum(plainAsSmd));
    EXPECT_EQ(ReadFile(games[2]), smdAsBin);
    EXPECT_EQ(ReadFile(games[3]), swapped);
    EXPECT_EQ(ReadFile(games[4]), text);
    EXPECT_EQ(told, (std::vector<std::pair<std::string, FileKind>>{{games[2], FileKind::kSmd},
                                                                   {games[3], FileKind::kSwapped},
                                                                   {games[4], FileKind::kNone}}));
}

TEST_F(MultiWriterTest, OneGameGivesACopy) {
    // An odd size shows that the unpaired last byte survives the swap.
    Bytes game = MakeGame(4095, 0x44);
    std::vector<std::string> games{Put("a.bin", game)};
    for (bool swap : {false, true}) {
        SCOPED_TRACE(swap);
        WriteMultiImage(games, 4095, {.fixCrc = false, .swapBytes = swap}, Out());
        EXPECT_EQ(ReadFile(Out()), swap ? SwapPairs(game) : game);
    }
}

TEST_F(MultiWriterTest, GrownGameIsCopiedWholeAndShiftsLaterSlots) {
    Bytes a = MakeGame(4096, 0x11);
    Bytes grown = MakeGame(6000, 0x22);
    Bytes c = MakeGame(2048, 0x33);
    std::vector<std::string> games{Put("a.bin", a), Put("b.bin", grown), Put("c.bin", c)};

    EXPECT_EQ(WriteMultiImage(games, 4096, {}, Out()), 4096 + 6000 + 4096);
    EXPECT_EQ(ReadFile(Out()), ExpectedImage({a, grown, c}, 4096));
}

// A failure on a game keeps the slots before it (unswapped, as written) and the repairs made.
TEST_F(MultiWriterTest, GameFailureKeepsThePartialImage) {
    struct Case {
        const char* what;
        std::function<void(const std::string&)> make;
        int code;
        const char* text;
    };
    const Case kCases[] = {
        {"missing", [](const std::string&) {}, ENOENT, "File not found"},
        {"too short", [](const std::string& p) { WriteFile(p, Bytes(100, 1)); },
         io_code::kReadBeyondEnd, "Read beyond end of file"},
        {"folder", [](const std::string& p) { std::filesystem::create_directory(p); },
         io_code::kAccessDenied, "File access denied"},
        {"read-only, so no repair",
         [](const std::string& p) {
             WriteFile(p, MakeGame(4096, 0x55));
             MakeReadOnly(p);
         },
         io_code::kAccessDenied, "File access denied"},
    };
    // The partial image stands only where it replaces nothing; an old image stays as it was.
    const Bytes old(100, 0xEE);
    for (const Case& c : kCases) {
        for (bool oldOutput : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.what << (oldOutput ? ", old output" : ""));
            TempDir dir;
            Bytes first = MakeGame(8192, 0x11);
            Bytes last = MakeGame(8192, 0x33);
            std::vector<std::string> games{dir / "a.bin", dir / "b.bin", dir / "c.bin"};
            WriteFile(games[0], first);
            c.make(games[1]);
            WriteFile(games[2], last);
            std::string out = dir / "out.bin";
            if (oldOutput) WriteFile(out, old);

            WriteFailure failure;
            auto error = CatchError<IoError>([&] {
                WriteMultiImage(games, 8192, {.fixCrc = true, .swapBytes = true}, out, &failure);
            });
            ASSERT_TRUE(error);
            EXPECT_EQ(error->code(), c.code);
            EXPECT_STREQ(error->what(), c.text);
            EXPECT_EQ(error->path(), games[1]);
            EXPECT_EQ(failure.incompleteKept, !oldOutput);

            EXPECT_EQ(ReadFile(games[0]), WithChecksum(first));
            EXPECT_EQ(ReadFile(games[2]), last);
            EXPECT_EQ(ReadFile(out), oldOutput ? old : WithChecksum(first));
            std::size_t entries = std::distance(std::filesystem::directory_iterator(dir.path()),
                                                std::filesystem::directory_iterator());
            EXPECT_EQ(entries, std::filesystem::exists(games[1]) ? 4u : 3u)
                << "temporary file left";
        }
    }
}

// Replacing a game with the image would destroy it before it is read.
TEST_F(MultiWriterTest, OutputThatIsOneOfTheGamesIsRefused) {
    Bytes a = MakeGame(8192, 0x11);
    Bytes b = MakeGame(8192, 0x22);
    std::vector<std::string> games{Put("a.bin", a), Put("b.bin", b)};
    ASSERT_EQ(::symlink("b.bin", (m_dir / "link.bin").c_str()), 0);
    std::filesystem::create_hard_link(games[1], m_dir / "hard.bin");
    const std::set<std::string> before = Entries();

    for (const std::string& out :
         {games[1], m_dir / "./a.bin", m_dir / "link.bin", m_dir / "hard.bin"}) {
        SCOPED_TRACE(out);
        auto error = CatchError<OperationError>(
            [&] { WriteMultiImage(games, 8192, {.fixCrc = true, .swapBytes = true}, out); });
        ASSERT_TRUE(error);
        EXPECT_STREQ(error->what(), "The output file is one of the games of the list");
        EXPECT_EQ(ReadFile(games[0]), a);
        EXPECT_EQ(ReadFile(games[1]), b);
        EXPECT_EQ(Entries(), before);
    }
}

TEST_F(MultiWriterTest, DiskFullLeavesAnExistingTargetIntact) {
    FullDisk disk(m_dir / "disk", 8 << 20);
    Bytes a = MakeGame(kMiB, 0x11);
    Bytes b = MakeGame(512 * kKiB, 0x22);
    WriteFile(disk / "a.bin", a);
    WriteFile(disk / "b.bin", b);
    std::vector<std::string> games{disk / "a.bin", disk / "b.bin"};
    const Bytes old(1000, 0x5A);
    const std::string out = disk / "out.bin";
    WriteFile(out, old);
    const std::set<std::string> before = FolderEntries(disk.folder());

    // In the first slot and in the second.
    for (std::uint64_t room : {std::uint64_t{0}, std::uint64_t{kMiB + 100}}) {
        SCOPED_TRACE(room);
        disk.RunOutAfter(room);
        auto error = CatchError<IoError>(
            [&] { WriteMultiImage(games, kMiB, {.fixCrc = false, .swapBytes = true}, out); });
        disk.Refill();
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), ENOSPC);
        EXPECT_STREQ(error->what(), "Disk full");
        EXPECT_EQ(ReadFile(out), old);
        EXPECT_EQ(FolderEntries(disk.folder()), before);
    }
}

// Sizes are 32-bit in the image's users; the check runs on sizes alone, before any file work.
TEST_F(MultiWriterTest, ImagesOf2GiBOrMoreAreRefused) {
    constexpr std::int64_t kGiB = 1024 * std::int64_t{kMiB};
    Bytes game = MakeGame(4096, 0x11);
    std::string a = Put("a.bin", game);
    std::string big = Put("big.bin", game);
    // Sparse: no disk is used for the hole.
    std::filesystem::resize_file(big, 2 * kGiB - 4096);
    const std::set<std::string> before = Entries();

    struct Case {
        const char* what;
        std::vector<std::string> games;
        std::int64_t maxGameSize;
    };
    const Case kCases[] = {
        {"N x M is 3 GiB", {a, a, a}, kGiB},
        {"N x M is exactly 2 GiB", {a, a}, kGiB},
        {"slot of 2 GiB", {a}, 2 * kGiB},
        {"a game grew to fill 2 GiB", {a, big}, 4096},
        {"a missing game still takes its slot", {a, m_dir / "missing.bin", a}, kGiB - 1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        auto error = CatchError<OperationError>([&] {
            WriteMultiImage(c.games, c.maxGameSize, {.fixCrc = true, .swapBytes = true}, Out());
        });
        ASSERT_TRUE(error);
        EXPECT_STREQ(error->what(), "The multi-game image would be 2 GiB or larger");
        EXPECT_EQ(ReadFile(a), game);
        EXPECT_EQ(Entries(), before);
    }
}
