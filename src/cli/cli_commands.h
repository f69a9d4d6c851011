#pragma once

#include <span>
#include <string>

namespace tarvelo::cli {

// Each command takes the arguments after its name and returns the exit status. Usage errors
// are thrown as UsageError; failures of single files are reported and counted.
int RunInfo(std::span<const std::string> args);
int RunChecksum(std::span<const std::string> args);
int RunSmdToBin(std::span<const std::string> args);
int RunGems(std::span<const std::string> args);
int RunMulti(std::span<const std::string> args);
int RunEngines(std::span<const std::string> args);
int RunVerify(std::span<const std::string> args);
int RunRename(std::span<const std::string> args);

}  // namespace tarvelo::cli
