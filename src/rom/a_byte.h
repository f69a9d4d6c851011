#pragma once

#include <cstdint>
#include <vector>

namespace tarvelo {

// The program's growable byte array: file images in memory.
using a_byte = std::vector<std::uint8_t>;

}  // namespace tarvelo
