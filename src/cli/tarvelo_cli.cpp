// tarvelo-cli: the window's operations on many images at once, for scripts.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cli_args.h"
#include "cli/cli_commands.h"
#include "cli/cli_help.h"
#include "cli/cli_support.h"

namespace {

using namespace tarvelo::cli;

struct Command {
    std::string_view name;
    int (*run)(std::span<const std::string>);
    const std::string_view* help;
};

const Command kCommands[] = {
    {"info", RunInfo, &kInfoHelp},
    {"checksum", RunChecksum, &kChecksumHelp},
    {"smd2bin", RunSmdToBin, &kSmdToBinHelp},
    {"gems", RunGems, &kGemsHelp},
    {"multi", RunMulti, &kMultiHelp},
    {"engines", RunEngines, &kEnginesHelp},
    {"verify", RunVerify, &kVerifyHelp},
    {"rename", RunRename, &kRenameHelp},
};

// --help anywhere before "--" asks for help, whatever else the line holds.
bool AsksForHelp(std::span<const std::string> args) {
    for (const std::string& arg : args) {
        if (arg == "--") return false;
        if (arg == "--help" || arg == "-h") return true;
    }
    return false;
}

bool IsVersion(const std::string& arg) {
    return arg == "--version" || arg == "-V";
}

int UsageFailure(const std::string& message) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", kProgramName,
                 message.c_str(), kProgramName);
    return kExitUsage;
}

int Run(std::span<const std::string> args) {
    if (args.empty()) return UsageFailure("no command given");
    if (IsVersion(args[0])) {
        if (args.size() > 1) return UsageFailure(args[0] + " takes no arguments");
        WriteOut(std::string(kProgramName) + " " + TARVELO_VERSION + "\n");
        return kExitSuccess;
    }
    for (const Command& command : kCommands) {
        if (args[0] != command.name) continue;
        if (AsksForHelp(args.subspan(1))) {
            WriteOut(*command.help);
            return kExitSuccess;
        }
        try {
            return command.run(args.subspan(1));
        } catch (const UsageError& error) {
            return UsageFailure(error.what());
        }
    }
    if (AsksForHelp(args)) {
        WriteOut(kGeneralHelp);
        return kExitSuccess;
    }
    return UsageFailure("unknown command '" + args[0] + "'");
}

}  // namespace

int main(int argc, char* argv[]) {
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    int status = Run(args);
    // Output that never arrived (a full disk, a closed pipe) must not pass for success.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        ReportError(std::string("standard output: ") + std::strerror(errno));
        if (status == kExitSuccess) status = kExitFailure;
    }
    return status;
}
