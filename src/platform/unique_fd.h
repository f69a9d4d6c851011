#pragma once

#include <dirent.h>
#include <unistd.h>

#include <memory>
#include <utility>

namespace tarvelo {

// The one owner of a file descriptor: closed when the owner goes, moved but never copied.
class UniqueFd final {
  public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : m_fd(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : m_fd(other.Release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) Reset(other.Release());
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { Reset(); }

    int get() const { return m_fd; }
    explicit operator bool() const { return m_fd >= 0; }
    // Gives the descriptor up without closing it.
    int Release() { return std::exchange(m_fd, -1); }
    // Closes the descriptor held (its error goes unheard) and takes `fd`.
    void Reset(int fd = -1) {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = fd;
    }
    // Closes now and gives close(2)'s result, for the writes whose last error it reports.
    int Close() { return m_fd >= 0 ? ::close(Release()) : 0; }

  private:
    int m_fd = -1;
};

// The one owner of an open folder listing.
struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};
using UniqueDir = std::unique_ptr<DIR, DirCloser>;

}  // namespace tarvelo
