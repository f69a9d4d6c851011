#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "cli/cli_json.h"
#include "cli/patch_games.h"

namespace tarvelo::cli {

// Each command takes the arguments after its name and returns the exit status. Usage errors
// are thrown as UsageError; failures of single files are reported and counted. A command that
// needs the DAT library, run in the program that lacks it, tells so from its line before it
// prints anything and returns HandToDatProgram().

// The JSON members `info --json` adds for a file: its digests, from the DAT library.
using InfoDigests = JsonMembers (*)(const std::string& path);

int RunInfo(std::span<const std::string> args, InfoDigests digests);
int RunChecksum(std::span<const std::string> args);
int RunSmdToBin(std::span<const std::string> args);
int RunGems(std::span<const std::string> args);
int RunMulti(std::span<const std::string> args);
int RunEngines(std::span<const std::string> args);
int RunCheck(std::span<const std::string> args);

// The BPS encoder, in the program that links it (patch_delta); null in the other.
using BpsMaker = std::vector<std::uint8_t> (*)(std::span<const std::uint8_t> source,
                                               std::span<const std::uint8_t> target);
int RunPatch(std::span<const std::string> args, const PatchServices& services);
int RunDiff(std::span<const std::string> args, const PatchServices& services, BpsMaker makeBps);

// Only in the program that links the DAT library (see tarvelo_cli.cpp); `digests` likewise,
// null in the other.
int RunVerify(std::span<const std::string> args);
int RunRename(std::span<const std::string> args);

}  // namespace tarvelo::cli
