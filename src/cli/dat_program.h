#pragma once

namespace tarvelo::cli {

// The variable through which tarvelo-cli tells tarvelo-cli-dat its version.
inline constexpr char kPartnerVersionVariable[] = "TARVELO_CLI_VERSION";

// Keeps the command line for HandToDatProgram; main() calls it first.
void KeepCommandLine(char* argv[]);

// Runs tarvelo-cli-dat in this process's place with the same command line; returns (with the
// failure status, after saying why) only when it cannot be started. Defined by each program:
// tarvelo-cli-dat, which has the DAT library, never hands on.
int HandToDatProgram();

}  // namespace tarvelo::cli
