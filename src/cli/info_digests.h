#pragma once

#include <string>

#include "cli/cli_json.h"

namespace tarvelo::cli {

// The digests of the plain image a file holds, as `info --json` adds them.
JsonMembers DigestsJson(const std::string& path);

}  // namespace tarvelo::cli
