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
#include "cli/cli_support.h"

namespace {

using namespace tarvelo::cli;

constexpr char kHelpText[] = R"(Usage: tarvelo-cli COMMAND [OPTION]... FILE...
Mega Drive cartridge images from the command line, as the Tarvelo window handles them.

Commands:
  info [--json] FILE...
      Show the header of each .bin, .gen or .smd image as the information panel
      does; --json gives every header field (byte fields as text and hex).
  checksum [--fix] FILE...
      Compare the stored with the computed checksum of each .bin or .gen image
      (OK or BAD); --fix writes the computed one into each BAD image, changing
      only its two checksum bytes.
  smd2bin FILE...
      Convert each .smd image into a .bin image beside it; a file of that name
      is replaced.
  gems (--preset NAME | --fm SCALE --psg SCALE) [--no-checksum] IN OUT
      Retune the GEMS sound driver of IN by the scales and write the result to
      OUT (which may be IN); --no-checksum leaves the stored checksum as it is.
      Presets: Pellomar, Very Hi, Little Hi, Default, Little Low, Very Low
      (any case; "-" or "_" for the blank). A scale is a number greater than 0
      with "." as the decimal point; 1 keeps the pitch.
  multi -o OUT [--fix-crc] [--no-swap] GAME...
      Join the games into one multi-game image OUT, each padded with 0xFF to the
      size of the largest; --fix-crc first repairs each game's checksum in its
      own file, --no-swap keeps the byte order (the bytes of every pair are
      exchanged otherwise).
  engines [TEXT]
      List the games of the sound-engine reference table whose title contains
      TEXT (any case), each with its engine, separated by a tab.

Options:
  -h, --help   show this help and exit
  --version    show the version and exit
  --           end of options: later arguments are file names even if they
               begin with "-"

Exit status: 0 when everything succeeded, 1 when a file failed (or, for checksum
without --fix, was BAD), 2 for a usage error.
)";

struct Command {
    std::string_view name;
    int (*run)(std::span<const std::string>);
};

constexpr Command kCommands[] = {
    {"info", RunInfo}, {"checksum", RunChecksum}, {"smd2bin", RunSmdToBin},
    {"gems", RunGems}, {"multi", RunMulti},       {"engines", RunEngines},
};

// --help anywhere before "--" asks for help, whatever else the line holds.
bool AsksForHelp(std::span<const std::string> args) {
    for (const std::string& arg : args) {
        if (arg == "--") return false;
        if (arg == "--help" || arg == "-h") return true;
    }
    return false;
}

int UsageFailure(const std::string& message) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", kProgramName,
                 message.c_str(), kProgramName);
    return kExitUsage;
}

int Run(std::span<const std::string> args) {
    if (args.empty()) return UsageFailure("no command given");
    if (AsksForHelp(args)) {
        WriteOut(kHelpText);
        return kExitSuccess;
    }
    if (args[0] == "--version") {
        if (args.size() > 1) return UsageFailure("--version takes no arguments");
        WriteOut(std::string(kProgramName) + " " + TARVELO_VERSION + "\n");
        return kExitSuccess;
    }
    for (const Command& command : kCommands) {
        if (args[0] != command.name) continue;
        try {
            return command.run(args.subspan(1));
        } catch (const UsageError& error) {
            return UsageFailure(error.what());
        }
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
