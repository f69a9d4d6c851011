// The test build's definitions of the file layer's system calls: the program's own, plus the
// faults that disk_faults.h switches on. Linked into a test program, this object stands in for
// src/platform/system_calls.cpp, which the linker then never takes from the library.

#include "disk_faults.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/system_calls.h"

namespace tarvelo {

namespace {
std::atomic<std::int64_t> g_writeRoom{-1};
std::atomic<bool> g_refuseUnnamed{false};
std::atomic<bool> g_skipSyncs{false};
std::mutex g_holdMutex;
std::condition_variable g_holdChanged;
std::int64_t g_holdFrom = -1;
std::int64_t g_holdUntil = INT64_MAX;
int g_held = 0;
}  // namespace

void test::HoldReadsFrom(std::int64_t offset, std::int64_t until) {
    const std::lock_guard<std::mutex> lock(g_holdMutex);
    g_holdFrom = offset;
    g_holdUntil = until;
}

void test::ReleaseHeldReads() {
    {
        const std::lock_guard<std::mutex> lock(g_holdMutex);
        g_holdFrom = -1;
    }
    g_holdChanged.notify_all();
}

int test::HeldReads() {
    const std::lock_guard<std::mutex> lock(g_holdMutex);
    return g_held;
}

ssize_t os::ReadSome(int fd, void* buffer, std::size_t count) {
    std::unique_lock<std::mutex> lock(g_holdMutex);
    const off_t at = g_holdFrom >= 0 ? ::lseek(fd, 0, SEEK_CUR) : -1;
    if (g_holdFrom >= 0 && at >= g_holdFrom && at < g_holdUntil) {
        ++g_held;
        // Bounded, so that a read held by mistake on the test's own thread fails the test
        // instead of hanging it.
        g_holdChanged.wait_for(lock, std::chrono::seconds(20), [] { return g_holdFrom < 0; });
        --g_held;
    }
    lock.unlock();
    return ::read(fd, buffer, count);
}

void test::FailWritesAfter(std::int64_t bytes) {
    g_writeRoom.store(bytes);
}

void test::RefuseUnnamedFiles(bool refuse) {
    g_refuseUnnamed.store(refuse);
}

void test::SkipSyncs(bool skip) {
    g_skipSyncs.store(skip);
}

ssize_t os::WriteSome(int fd, const void* data, std::size_t count) {
    const std::int64_t room = g_writeRoom.load();
    if (room < 0) return ::write(fd, data, count);
    if (room == 0 && count > 0) {
        errno = ENOSPC;
        return -1;
    }
    const ssize_t put =
        ::write(fd, data, std::min<std::size_t>(count, static_cast<std::size_t>(room)));
    if (put > 0) g_writeRoom.store(room - put);
    return put;
}

int os::OpenUnnamedFile(int folderFd, int flags, mode_t mode) {
    if (g_refuseUnnamed.load()) {
        errno = EOPNOTSUPP;
        return -1;
    }
    return ::openat(folderFd, ".", flags | O_TMPFILE, mode);
}

int os::SyncData(int fd) {
    return g_skipSyncs.load() ? 0 : ::fdatasync(fd);
}

}  // namespace tarvelo
