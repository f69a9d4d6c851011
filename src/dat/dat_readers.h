#pragma once

// The two DAT readers behind ParseDat, each reading its source in pieces.

#include <string>
#include <string_view>

#include "dat/byte_source.h"
#include "dat/dat_file.h"

namespace tarvelo::dat {

// An XML DAT or software list; `probe` is its first bytes, where an encoding is declared.
DatFile ParseLogiqxXml(ByteSource& source, std::string_view probe, const std::string& path);
DatFile ParseClrMameProText(ByteSource& source, const std::string& path);

}  // namespace tarvelo::dat
