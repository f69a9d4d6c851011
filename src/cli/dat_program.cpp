#include "cli/dat_program.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cli/cli_support.h"

namespace tarvelo::cli {

namespace {

char** g_argv = nullptr;

// This program's own path, from the kernel rather than argv[0] or PATH, which the caller sets;
// empty when it cannot be read whole.
std::string OwnPath() {
    std::vector<char> path(256);
    for (;;) {
        const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
        if (length <= 0) return {};
        // A result that fills the buffer may have been cut: try again with room to spare.
        if (static_cast<std::size_t>(length) < path.size())
            return std::string(path.data(), static_cast<std::size_t>(length));
        if (path.size() >= 65536) return {};
        path.resize(path.size() * 2);
    }
}

// Where the partner stands: in the build tree beside this program, once installed only under
// the libexec folder, so that an installed program never runs a copy that lies beside it.
std::string DatProgramPath() {
    const std::string self = OwnPath();
    if (self.empty()) return {};
    const std::string folder = self.substr(0, self.rfind('/'));
    if (folder == TARVELO_BUILD_FOLDER) return folder + "/tarvelo-cli-dat";
    return folder + "/" + TARVELO_DAT_PROGRAM_FROM_BIN;
}

}  // namespace

void KeepCommandLine(char* argv[]) {
    g_argv = argv;
}

int HandToDatProgram() {
    std::fflush(stdout);
    const std::string program = DatProgramPath();
    int err = ENOENT;
    if (!program.empty() && g_argv != nullptr) {
        // The partner checks that it is of the same version.
        ::setenv(kPartnerVersionVariable, TARVELO_VERSION, 1);
        ::execv(program.c_str(), g_argv);
        err = errno;
    }
    ReportError(std::string("tarvelo-cli-dat, which verify, rename, info --json, DATs, archives "
                            "and making BPS patches need, cannot be started: ") +
                std::strerror(err));
    return kExitFailure;
}

}  // namespace tarvelo::cli
