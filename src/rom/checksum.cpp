#include "rom/checksum.h"

namespace tarvelo {

std::uint32_t ChecksumOfRange(const std::uint8_t* data, std::size_t count, std::int64_t firstIndex) {
    std::uint32_t sum = 0;
    std::size_t i = 0;
    if (count > 0 && (firstIndex & 1) != 0) {
        sum += data[0];
        i = 1;
    }
    // Split into high and low byte sums so that the loop vectorizes; wrapping is mod 2^32 anyway.
    std::uint32_t high = 0, low = 0;
    std::size_t pairsEnd = i + (count - i) / 2 * 2;
    for (std::size_t k = i; k < pairsEnd; k += 2) {
        high += data[k];
        low += data[k + 1];
    }
    sum += high * 256u + low;
    if (pairsEnd < count) sum += std::uint32_t{data[pairsEnd]} * 256u;
    return sum;
}

std::int32_t CalcChecksum(std::int32_t first, std::int32_t last, const a_byte& data) {
    if (last < first) return 0;
    std::size_t count = static_cast<std::size_t>(std::int64_t{last} - first + 1);
    return static_cast<std::int32_t>(ChecksumOfRange(data.data() + first, count, first));
}

std::int32_t CalcChecksumReference(std::int32_t first, std::int32_t last, const a_byte& data) {
    std::uint32_t sum = 0;
    for (std::int64_t i = first; i <= last; ++i)
        sum += (i % 2 == 0) ? std::uint32_t{data[static_cast<std::size_t>(i)]} * 256u
                            : data[static_cast<std::size_t>(i)];
    return static_cast<std::int32_t>(sum);
}

}  // namespace tarvelo
