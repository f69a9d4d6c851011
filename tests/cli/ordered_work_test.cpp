#include "cli/ordered_work.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "cli/dat_session.h"
#include "dat/dat_fixtures.h"
#include "disk_faults.h"

using tarvelo::cli::RunInOrder;
using tarvelo::cli::StreamInOrder;
using namespace tarvelo::test;

namespace {

// Early items take longest, so that later ones finish first and must wait for their turn.
TEST(RunInOrder, DeliversInOrderWithFewResultsWaiting) {
    constexpr std::size_t kCount = 120;
    constexpr unsigned kWorkers = 6;
    std::atomic<int> waiting{0};
    int mostWaiting = 0;
    std::vector<std::size_t> order;
    RunInOrder<std::size_t>(
        kCount, kWorkers,
        [&](std::size_t i) {
            std::this_thread::sleep_for(std::chrono::microseconds((kCount - i) % 7 * 300));
            ++waiting;
            return i * 10;
        },
        [&](std::size_t i, std::size_t& result) {
            mostWaiting = std::max(mostWaiting, waiting.load());
            --waiting;
            EXPECT_EQ(result, i * 10);
            order.push_back(i);
        });
    ASSERT_EQ(order.size(), kCount);
    for (std::size_t i = 0; i < kCount; ++i) EXPECT_EQ(order[i], i);
    // The window of 4 per worker opens as soon as a result is taken, before deliver() has
    // counted it off, so the one being delivered comes on top.
    EXPECT_LE(mostWaiting, static_cast<int>(4 * kWorkers) + 1);
}

TEST(RunInOrder, ThrowsAFailureInItsTurn) {
    std::vector<std::size_t> delivered;
    EXPECT_THROW(RunInOrder<int>(
                     50, 4,
                     [](std::size_t i) {
                         if (i == 20) throw std::runtime_error("item 20");
                         return static_cast<int>(i);
                     },
                     [&](std::size_t i, int&) { delivered.push_back(i); }),
                 std::runtime_error);
    ASSERT_EQ(delivered.size(), 20u);
    EXPECT_EQ(delivered.back(), 19u);
}

// Items of many pieces: the pieces come in order, item after item, while only a few wait.
TEST(StreamInOrder, PiecesFlowOutInOrderWithFewWaitingWhateverAnItemHolds) {
    constexpr std::size_t kCount = 8, kPieces = 2000;
    std::atomic<int> waiting{0};
    int mostWaiting = 0;
    std::vector<std::size_t> order, finished;
    StreamInOrder<std::size_t>(
        kCount, 4,
        [&](std::size_t i, const std::function<void(std::size_t)>& emit) {
            for (std::size_t k = 0; k < kPieces; ++k) {
                ++waiting;
                emit(i * kPieces + k);
            }
        },
        [&](std::size_t, std::size_t& piece) {
            mostWaiting = std::max(mostWaiting, waiting.load());
            --waiting;
            order.push_back(piece);
        },
        [&](std::size_t i) { finished.push_back(i); });
    ASSERT_EQ(order.size(), kCount * kPieces);
    for (std::size_t k = 0; k < order.size(); ++k) ASSERT_EQ(order[k], k);
    EXPECT_EQ(finished, (std::vector<std::size_t>{0, 1, 2, 3, 4, 5, 6, 7}));
    // 16 pieces wait per item, each worker may hold one more that it is handing on, and the
    // delivery holds the 16 it has taken.
    EXPECT_LE(mostWaiting, static_cast<int>(kCount * 17 + 16));
}

// An archive's first image is handed on while its later members are still being read: the disk
// holds every read in the second member's data until the first image has been seen.
TEST(ScanFiles, HandsOnAnArchivesFirstImageWhileItsLaterMembersAreStillRead) {
    const ScopedFaultReset reset;
    const TempDir dir;
    WriteFile(dir / "games.zip", MakeArchive(ARCHIVE_FORMAT_ZIP, {{"One.bin", Bytes(4096, 1)},
                                                                  {"Big.bin", Bytes(1 << 20, 2)}}));
    WriteFile(dir / "Two.bin", Bytes(4096, 3));
    const tarvelo::cli::FileList list = tarvelo::cli::CollectFiles(
        {dir / "games.zip", dir / "Two.bin"}, false, [](const std::string&) { return true; });
    HoldReadsFrom(256 << 10, 320 << 10);  // one of the 64 KiB reads of Big.bin
    std::vector<std::string> seen;
    bool heldAtFirst = false;
    tarvelo::cli::ScanFiles(
        list, tarvelo::dat::HashPlan(tarvelo::dat::kHashSha1),
        [&](tarvelo::cli::ScannedImageOf& scanned) {
            ASSERT_TRUE(scanned.image);
            if (seen.empty()) {
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
                while (HeldReads() == 0 && std::chrono::steady_clock::now() < deadline)
                    std::this_thread::yield();
                heldAtFirst = HeldReads() > 0;
                ReleaseHeldReads();
            }
            EXPECT_FALSE(scanned.image->failed) << scanned.image->error;
            seen.push_back(scanned.image->path);
        });
    EXPECT_TRUE(heldAtFirst);
    EXPECT_EQ(seen, (std::vector<std::string>{dir / "games.zip/One.bin", dir / "games.zip/Big.bin",
                                              dir / "Two.bin"}));
}

}  // namespace
