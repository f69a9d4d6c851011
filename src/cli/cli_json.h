#pragma once

#include <string>
#include <string_view>

#include "rom/rom_header.h"
#include "rom/smd_header.h"

namespace tarvelo::cli {

// `text` as a JSON string literal; bytes that are no valid UTF-8 become U+FFFD, so the
// document stays valid whatever a file name holds.
std::string JsonString(std::string_view text);

// Every field of the header as one JSON object, indented for a place in a top-level array.
// Byte fields give their readable form and their bytes in hex.
std::string HeaderJson(const std::string& path, const iBIN_& header);
std::string SmdJson(const std::string& path, const SmdInfo_& smd);

}  // namespace tarvelo::cli
