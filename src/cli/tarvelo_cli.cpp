// tarvelo-cli: the window's operations on many images at once, for scripts.
//
// Built twice. tarvelo-cli itself links no more than the C++ runtime, so that a script's many
// short calls start fast; the command lines that need the DAT library (verify, rename,
// info --json, patch and diff with DATs, archives or a BPS patch to make) are handed on, command
// line and all, to tarvelo-cli-dat, the same program with that library (TARVELO_CLI_WITH_DAT).

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cli_args.h"
#include "cli/cli_commands.h"
#include "cli/cli_help.h"
#include "cli/cli_support.h"
#include "cli/dat_program.h"
#include "cli/terminal_text.h"
#ifdef TARVELO_CLI_WITH_DAT
#include "cli/info_digests.h"
#include "cli/patch_services.h"
#include "patch/bps_delta.h"
#endif

namespace {

using namespace tarvelo::cli;

struct Command {
    std::string_view name;
    int (*run)(std::span<const std::string>);
    const std::string_view* help;
};

#ifdef TARVELO_CLI_WITH_DAT
int RunInfoCommand(std::span<const std::string> args) {
    return RunInfo(args, DigestsJson);
}
int RunPatchCommand(std::span<const std::string> args) {
    return RunPatch(args, DatPatchServices());
}
int RunDiffCommand(std::span<const std::string> args) {
    return RunDiff(args, DatPatchServices(), tarvelo::patch::MakeBpsPatch);
}
#else
int RunInfoCommand(std::span<const std::string> args) {
    return RunInfo(args, nullptr);
}
int RunVerify(std::span<const std::string>) {
    return HandToDatProgram();
}
int RunRename(std::span<const std::string>) {
    return HandToDatProgram();
}
// Plain files are patched and compared here; archives, DATs and the BPS encoder are in the
// other program.
int RunPatchCommand(std::span<const std::string> args) {
    return RunPatch(args, PatchServices{});
}
int RunDiffCommand(std::span<const std::string> args) {
    return RunDiff(args, PatchServices{}, nullptr);
}
#endif

const Command kCommands[] = {
    {"info", RunInfoCommand, &kInfoHelp},     {"checksum", RunChecksum, &kChecksumHelp},
    {"smd2bin", RunSmdToBin, &kSmdToBinHelp}, {"gems", RunGems, &kGemsHelp},
    {"multi", RunMulti, &kMultiHelp},         {"engines", RunEngines, &kEnginesHelp},
    {"verify", RunVerify, &kVerifyHelp},      {"rename", RunRename, &kRenameHelp},
    {"check", RunCheck, &kCheckHelp},         {"patch", RunPatchCommand, &kPatchHelp},
    {"diff", RunDiffCommand, &kDiffHelp},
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

// The message echoes arguments: their control bytes are escaped as in every other message.
// The hint names the command's own help when the slip is within a command.
int UsageFailure(const std::string& message, std::string_view command = {}) {
    const std::string helpCall =
        std::string(kProgramName) + (command.empty() ? "" : " ") + std::string(command);
    std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", kProgramName,
                 ForTerminal(message).c_str(), helpCall.c_str());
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
            return UsageFailure(error.what(), command.name);
        }
    }
    if (AsksForHelp(args)) {
        WriteOut(kGeneralHelp);
        return kExitSuccess;
    }
    return UsageFailure("unknown command '" + args[0] + "'");
}

#ifdef TARVELO_CLI_WITH_DAT
// Started by a tarvelo-cli of another version, the commands could mean other things.
bool IsPartnersVersion() {
    const char* partner = std::getenv(kPartnerVersionVariable);
    if (partner == nullptr) return true;
    const std::string version = partner;
    ::unsetenv(kPartnerVersionVariable);  // not for the programs this one starts
    if (version == TARVELO_VERSION) return true;
    ReportError(std::string("tarvelo-cli-dat ") + TARVELO_VERSION +
                " is not the partner of tarvelo-cli " + version +
                ": install the two again together");
    return false;
}
#endif

}  // namespace

#ifdef TARVELO_CLI_WITH_DAT
namespace tarvelo::cli {
// This program has the DAT library: it never hands a command on.
int HandToDatProgram() {
    return kExitFailure;
}
}  // namespace tarvelo::cli
#endif

int main(int argc, char* argv[]) {
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
#ifdef TARVELO_CLI_WITH_DAT
    if (!IsPartnersVersion()) return kExitFailure;
#else
    KeepCommandLine(argv);
#endif
    int status = kExitSuccess;
    try {
        status = Run(args);
    } catch (const std::bad_alloc&) {
        // Whatever ran out of memory outside a file's own work ends the run, but cleanly.
        ReportError("not enough memory");
        status = kExitFailure;
    }
    // Output that never arrived (a full disk, a closed pipe) must not pass for success.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        ReportError(std::string("standard output: ") + std::strerror(errno));
        if (status == kExitSuccess) status = kExitFailure;
    }
    return status;
}
