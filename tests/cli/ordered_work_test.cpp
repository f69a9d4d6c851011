#include "cli/ordered_work.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

using tarvelo::cli::RunInOrder;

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

}  // namespace
