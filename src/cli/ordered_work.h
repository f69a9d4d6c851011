#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace tarvelo::cli {

// Runs work(i, emit) for every i below `count` on `workers` threads, each taking the next i when
// it is free. What work(i) hands to emit() reaches deliver(i, piece) on the calling thread as
// soon as every earlier item is done: the pieces of i in the order emitted, then finished(i),
// then those of i + 1. Workers run at most a few items ahead of the delivery, and emit() waits
// while an item already holds a few pieces not yet delivered, so that the pieces waiting stay
// few whatever the count of items or of pieces per item. An exception from work(i) is thrown
// again after the pieces i emitted before it. idle() runs whenever the delivery is about to
// wait for more (to flush what it has written, say).
template <typename Piece>
void StreamInOrder(std::size_t count, unsigned workers,
                   const std::function<void(std::size_t, const std::function<void(Piece)>&)>& work,
                   const std::function<void(std::size_t, Piece&)>& deliver,
                   const std::function<void(std::size_t)>& finished = {},
                   const std::function<void()>& idle = {}) {
    workers = std::max(1u, workers);
    const std::size_t window = 4 * std::size_t{workers};
    constexpr std::size_t kPiecesPerItem = 16;
    struct Slot {
        std::deque<Piece> pieces;
        bool done = false;
        std::exception_ptr error;
    };
    // Only the items of the window are in flight, so item i has slot i % window.
    std::vector<Slot> slots(window);
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t next = 0;        // the next i a worker takes
    std::size_t delivering = 0;  // the i whose pieces are handed on now
    bool stop = false;
    struct Stopped {};

    auto worker = [&] {
        for (;;) {
            std::size_t i;
            {
                std::unique_lock lock(mutex);
                changed.wait(lock,
                             [&] { return stop || next >= count || next < delivering + window; });
                if (stop || next >= count) return;
                i = next++;
            }
            Slot& slot = slots[i % window];
            const std::function<void(Piece)> emit = [&](Piece piece) {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return stop || slot.pieces.size() < kPiecesPerItem; });
                if (stop) throw Stopped{};
                slot.pieces.push_back(std::move(piece));
                // Only a first piece can find the delivery waiting for it, and only a full
                // slot can end its gathering early.
                if (slot.pieces.size() == 1 || slot.pieces.size() == kPiecesPerItem)
                    changed.notify_all();
            };
            std::exception_ptr error;
            try {
                work(i, emit);
            } catch (const Stopped&) {
                return;
            } catch (...) {
                error = std::current_exception();
            }
            std::lock_guard lock(mutex);
            slot.done = true;
            slot.error = error;
            changed.notify_all();
        }
    };
    std::vector<std::jthread> threads;
    auto finish = [&] {
        {
            std::lock_guard lock(mutex);
            stop = true;
        }
        changed.notify_all();
        threads.clear();  // joins them
    };
    try {
        // Inside the guard, so that a start the system refuses cannot leave a thread unjoined.
        for (unsigned t = 0; t < std::min<std::size_t>(workers, count); ++t) {
            try {
                threads.emplace_back(worker);
            } catch (const std::system_error&) {
                // The threads started do the work; without any there is none to do it.
                if (threads.empty()) throw;
                break;
            }
        }
        for (std::size_t i = 0; i < count; ++i) {
            Slot& slot = slots[i % window];
            for (;;) {
                std::unique_lock lock(mutex);
                if (idle && slot.pieces.empty() && !slot.done) {
                    lock.unlock();
                    idle();
                    lock.lock();
                }
                changed.wait(lock, [&] { return !slot.pieces.empty() || slot.done; });
                // A moment's grace gathers the pieces that come fast, so that each does not
                // cost a wake of this thread; a slow item's pieces leave within it.
                changed.wait_for(lock, std::chrono::milliseconds(1),
                                 [&] { return slot.done || slot.pieces.size() >= kPiecesPerItem; });
                if (!slot.pieces.empty()) {
                    // All that wait are taken at once, so that the worker fills the room while
                    // they are handed on rather than waking for every piece.
                    std::deque<Piece> taken;
                    taken.swap(slot.pieces);
                    lock.unlock();
                    changed.notify_all();
                    for (Piece& piece : taken) deliver(i, piece);
                    continue;
                }
                const std::exception_ptr error = slot.error;
                slot = Slot{};
                delivering = i + 1;
                lock.unlock();
                changed.notify_all();
                if (error) std::rethrow_exception(error);
                break;
            }
            if (finished) finished(i);
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

// StreamInOrder for work that gives one result per item.
template <typename Result>
void RunInOrder(std::size_t count, unsigned workers, const std::function<Result(std::size_t)>& work,
                const std::function<void(std::size_t, Result&)>& deliver) {
    StreamInOrder<Result>(
        count, workers,
        [&](std::size_t i, const std::function<void(Result)>& emit) { emit(work(i)); }, deliver);
}

}  // namespace tarvelo::cli
