#include "cli/dat_program.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cli/cli_support.h"
#include "platform/folders.h"

namespace tarvelo::cli {

namespace {

char** g_argv = nullptr;

// Where the partner stands: in the build tree beside this program, once installed only under
// the libexec folder, so that an installed program never runs a copy that lies beside it.
std::string DatProgramPath() {
    const std::string self = RunningProgramPath();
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
