#include "platform/replacing_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "platform/errors.h"

namespace tarvelo {

namespace {

// A symlink is replaced through: the file it names gets the new content.
std::string ResolveTarget(const std::string& target) {
    char resolved[PATH_MAX];
    if (::realpath(target.c_str(), resolved) != nullptr) return resolved;
    return target;
}

}  // namespace

ReplacingFile::ReplacingFile(const std::string& target) : m_target(ResolveTarget(target)) {
    CheckWritableTarget(m_target);
    CreateTemp();
    struct stat st {};
    if (::stat(m_target.c_str(), &st) == 0) ::fchmod(m_file.m_fd, st.st_mode & 07777);
}

// The descriptor that created the file is kept: opening the file again would fail when the
// umask leaves it without write bits, and would leave it behind.
void ReplacingFile::CreateTemp() {
    std::string::size_type slash = m_target.rfind('/');
    // The folder part keeps its separator: "/x" gives "/", "x" gives "./".
    std::string folder =
        slash == std::string::npos ? std::string("./") : m_target.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? m_target : m_target.substr(slash + 1);
    std::random_device seed;
    std::mt19937 random(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, ".%08x", static_cast<unsigned>(random()));
        std::string candidate = folder + "." + base + suffix + ".part";
        int fd = ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            m_file = ByteFile(fd);
            m_tempPath = candidate;
            return;
        }
        if (errno != EEXIST) ThrowLastIoError();
    }
    throw IoError(io_code::kAccessDenied);
}

ReplacingFile::~ReplacingFile() {
    if (!m_committed && !m_tempPath.empty()) {
        m_file = ByteFile();
        ::unlink(m_tempPath.c_str());
    }
}

void ReplacingFile::Commit() {
    m_file.Close();
    if (::rename(m_tempPath.c_str(), m_target.c_str()) != 0) ThrowLastIoError();
    m_committed = true;
}

}  // namespace tarvelo
