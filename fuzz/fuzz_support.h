#pragma once

// Helpers shared by the fuzz targets: a scratch folder of this process and checks that abort,
// so that libFuzzer records the input that broke an expectation.

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace tarvelo::fuzz {

using Bytes = std::vector<std::uint8_t>;

[[noreturn]] inline void Fail(const char* what, const char* file, int line) {
    std::fprintf(stderr, "fuzz check failed: %s (%s:%d)\n", what, file, line);
    std::abort();
}

#define FUZZ_CHECK(condition) \
    ((condition) ? (void)0 : ::tarvelo::fuzz::Fail(#condition, __FILE__, __LINE__))

// For the target's own checks: their loops would only add noise to the coverage that guides
// the fuzzer, and cost most of the time per input.
#define FUZZ_UNGUIDED __attribute__((no_sanitize("coverage")))

// A file in memory with a path, for readers that take paths: nothing reaches the disk.
class MemoryFile final {
  public:
    MemoryFile() : m_fd(::memfd_create("tarvelo-fuzz", MFD_CLOEXEC)) {
        if (m_fd < 0) Fail("memfd_create", __FILE__, __LINE__);
        m_path = "/proc/self/fd/" + std::to_string(m_fd);
    }
    ~MemoryFile() { ::close(m_fd); }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    const std::string& path() const { return m_path; }

    // Makes the bytes the whole content of the file.
    void Assign(const std::uint8_t* data, std::size_t size) const {
        if (::ftruncate(m_fd, 0) != 0) Fail("ftruncate", __FILE__, __LINE__);
        for (std::size_t done = 0; done < size;) {
            ssize_t written = ::pwrite(m_fd, data + done, size - done, static_cast<off_t>(done));
            if (written <= 0) Fail("pwrite", __FILE__, __LINE__);
            done += static_cast<std::size_t>(written);
        }
    }

  private:
    int m_fd;
    std::string m_path;
};

// A folder of this process under /tmp, removed when the process exits normally. Inputs are
// files because the readers take paths; a crash leaves the folder for a look at what was there.
class ScratchDir final {
  public:
    static const ScratchDir& Get() {
        static const ScratchDir dir;
        return dir;
    }

    const std::string& path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

    // The names in the folder, sorted, without "." and "..".
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(m_path))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // Empties the folder.
    void Clear() const {
        for (const auto& entry : std::filesystem::directory_iterator(m_path))
            std::filesystem::remove_all(entry.path());
    }

    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

  private:
    ScratchDir() {
        std::string pattern = "/tmp/tarvelo-fuzz-" + std::to_string(::getpid()) + "-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) Fail("mkdtemp", __FILE__, __LINE__);
        m_path = pattern;
    }
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }

    std::string m_path;
};

// Writes the bytes as the whole content of the file, creating or emptying it.
inline void WriteWholeFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) Fail("open for writing", __FILE__, __LINE__);
    while (size > 0) {
        ssize_t written = ::write(fd, data, size);
        if (written <= 0) Fail("write", __FILE__, __LINE__);
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    ::close(fd);
}

inline void WriteWholeFile(const std::string& path, const Bytes& bytes) {
    WriteWholeFile(path, bytes.data(), bytes.size());
}

inline Bytes ReadWholeFile(const std::string& path) {
    Bytes bytes;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) Fail("open for reading", __FILE__, __LINE__);
    std::uint8_t buffer[65536];
    for (;;) {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) Fail("read", __FILE__, __LINE__);
        if (got == 0) break;
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
    ::close(fd);
    return bytes;
}

}  // namespace tarvelo::fuzz
