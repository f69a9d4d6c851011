#pragma once

// The two DAT readers behind ParseDat.

#include <string>
#include <string_view>

#include "dat/dat_file.h"

namespace tarvelo::dat {

DatFile ParseLogiqxXml(std::string_view bytes, const std::string& path);
DatFile ParseClrMameProText(std::string_view bytes, const std::string& path);

}  // namespace tarvelo::dat
