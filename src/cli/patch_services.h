#pragma once

#include "cli/patch_games.h"

namespace tarvelo::cli {

// The patch commands' services from the DAT library: archives and DAT look-ups.
const PatchServices& DatPatchServices();

}  // namespace tarvelo::cli
