#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace tarvelo {

// The console checksum: a wrapping signed 32-bit sum over data[first..last] in which bytes at
// even indexes count 256 times and bytes at odd indexes once. 0 when last < first.
// The caller keeps the indexes inside the data.
std::int32_t CalcChecksum(std::int32_t first, std::int32_t last,
                          std::span<const std::uint8_t> data);

// The same sum over a raw range whose first byte has index `firstIndex`.
std::uint32_t ChecksumOfRange(const std::uint8_t* data, std::size_t count, std::int64_t firstIndex);

}  // namespace tarvelo
