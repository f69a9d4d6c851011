#pragma once

namespace tarvelo::cli {

// Runs tarvelo-cli-dat in this process's place with the same command line; returns (with the
// failure status, after saying why) only when it cannot be started.
int HandToDatProgram(char* argv[]);

}  // namespace tarvelo::cli
