#pragma once

#include <memory>
#include <stop_token>
#include <string>

#include "main/window_dats.h"

namespace tarvelo::dat {

// The window's DATs on a DatLibrary: what the DAT module gives the window, and what the window's
// tests give it directly.
std::shared_ptr<const WindowDats> LoadWindowDats(const std::string& folder, std::stop_token stop);

}  // namespace tarvelo::dat
