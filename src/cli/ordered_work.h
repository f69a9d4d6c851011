#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

namespace tarvelo::cli {

// Runs work(i) for every i below `count` on `workers` threads, each taking the next i when it
// is free, and hands the results to deliver(i, result) on the calling thread in the order of
// i. Workers run at most a few items ahead of the delivery, so that the results waiting stay
// few whatever the count. An exception from work(i) is thrown again when i's turn comes.
template <typename Result>
void RunInOrder(std::size_t count, unsigned workers, const std::function<Result(std::size_t)>& work,
                const std::function<void(std::size_t, Result&)>& deliver) {
    workers = std::max(1u, workers);
    const std::size_t window = 4 * std::size_t{workers};
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::optional<Result>> results(count);
    std::vector<std::exception_ptr> errors(count);
    std::size_t next = 0;       // the next i a worker takes
    std::size_t delivered = 0;  // the i whose results are handed on
    bool stop = false;

    auto worker = [&] {
        for (;;) {
            std::size_t i;
            {
                std::unique_lock lock(mutex);
                changed.wait(lock,
                             [&] { return stop || next >= count || next < delivered + window; });
                if (stop || next >= count) return;
                i = next++;
            }
            std::optional<Result> result;
            std::exception_ptr error;
            try {
                result.emplace(work(i));
            } catch (...) {
                error = std::current_exception();
            }
            std::lock_guard lock(mutex);
            results[i] = std::move(result);
            errors[i] = error;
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
            std::optional<Result> result;
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return results[i].has_value() || errors[i]; });
                if (errors[i]) std::rethrow_exception(errors[i]);
                result = std::move(results[i]);
                results[i].reset();
                delivered = i + 1;
            }
            changed.notify_all();
            deliver(i, *result);
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

}  // namespace tarvelo::cli
