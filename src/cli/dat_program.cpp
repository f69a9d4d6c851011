#include "cli/dat_program.h"

#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "cli/cli_support.h"

namespace tarvelo::cli {

namespace {

// This program's own folder, from the kernel rather than argv[0] or PATH, which the caller sets.
std::string OwnFolder() {
    char self[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return {};
    const std::string path(self, static_cast<std::size_t>(length));
    return path.substr(0, path.rfind('/'));
}

}  // namespace

int HandToDatProgram(char* argv[]) {
    std::fflush(stdout);
    const std::string folder = OwnFolder();
    int err = ENOENT;
    if (!folder.empty()) {
        // Installed: under the libexec folder beside bin; in the build tree: beside this program.
        for (const char* relative : {TARVELO_DAT_PROGRAM_FROM_BIN, "tarvelo-cli-dat"}) {
            const std::string candidate = folder + "/" + relative;
            ::execv(candidate.c_str(), argv);
            if (errno != ENOENT) err = errno;
        }
    }
    ReportError(std::string("tarvelo-cli-dat, which verify, rename and info --json need, cannot "
                            "be started: ") +
                std::strerror(err));
    return kExitFailure;
}

}  // namespace tarvelo::cli
