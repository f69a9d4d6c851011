#include "rom/checksum.h"

#include <algorithm>

namespace tarvelo {

namespace {

// The fast sum adds rows of this many bytes column by column into 16-bit counters, which
// the compiler turns into vector additions; even columns hold high bytes, odd ones low bytes.
constexpr std::size_t kRowBytes = 32;
// 256 rows of bytes up to 255 still fit a 16-bit column counter.
constexpr std::size_t kRowsPerBlock = 256;
static_assert(kRowBytes % 2 == 0 && kRowsPerBlock * 255 <= 0xFFFF);

}  // namespace

std::uint32_t ChecksumOfRange(const std::uint8_t* data, std::size_t count,
                              std::int64_t firstIndex) {
    std::uint32_t high = 0, low = 0;  // both wrap mod 2^32, as the result does
    std::size_t i = 0;
    if (count > 0 && (firstIndex & 1) != 0) {
        low += data[0];
        i = 1;
    }
    // From here data[i] has an even index.
    while (count - i >= kRowBytes) {
        const std::size_t rows = std::min((count - i) / kRowBytes, kRowsPerBlock);
        std::uint16_t columns[kRowBytes] = {};
        for (std::size_t r = 0; r < rows; ++r) {
            const std::uint8_t* row = data + i + r * kRowBytes;
            for (std::size_t k = 0; k < kRowBytes; ++k) columns[k] += row[k];
        }
        for (std::size_t k = 0; k < kRowBytes; k += 2) {
            high += columns[k];
            low += columns[k + 1];
        }
        i += rows * kRowBytes;
    }
    for (; i + 1 < count; i += 2) {
        high += data[i];
        low += data[i + 1];
    }
    if (i < count) high += data[i];
    return high * 256u + low;
}

std::int32_t CalcChecksum(std::int32_t first, std::int32_t last,
                          std::span<const std::uint8_t> data) {
    if (last < first) return 0;
    std::size_t count = static_cast<std::size_t>(std::int64_t{last} - first + 1);
    return static_cast<std::int32_t>(ChecksumOfRange(data.data() + first, count, first));
}

}  // namespace tarvelo
