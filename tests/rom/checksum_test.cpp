#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "rom/a_byte.h"
#include "rom/checksum.h"
#include "test_support.h"

using namespace tarvelo;
using tarvelo::test::CalcChecksumReference;

namespace {

// The sum computed apart from the code under test, in 64 bits, then wrapped to 32.
std::int32_t SumByIndexParity(std::int64_t first, std::int64_t last, const a_byte& data) {
    std::uint64_t sum = 0;
    for (std::int64_t i = first; i <= last; ++i)
        sum +=
            (i & 1) ? data[static_cast<std::size_t>(i)] : data[static_cast<std::size_t>(i)] * 256u;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(sum));
}

a_byte RandomBytes(std::size_t size, std::uint32_t seed) {
    std::mt19937 random(seed);
    a_byte data(size);
    for (auto& b : data) b = static_cast<std::uint8_t>(random());
    return data;
}

}  // namespace

TEST(CalcChecksum, SmallRanges) {
    struct Case {
        const char* what;
        a_byte data;
        std::int32_t first, last, sum;
    };
    const Case cases[] = {
        {"one word", {0x12, 0x34}, 0, 1, 0x1234},
        {"even index counts high", {0x12, 0x34}, 0, 0, 0x1200},
        {"odd index counts low", {0x12, 0x34}, 1, 1, 0x34},
        {"odd length ends high", {0x01, 0x02, 0x03}, 0, 2, 0x0402},
        {"parity is the index's, not the distance's", {0x01, 0x02, 0x03}, 1, 2, 0x0302},
        {"odd first and last", {0x10, 0x20, 0x30, 0x40}, 1, 3, 0x20 + 0x3000 + 0x40},
        {"high bytes unsigned", {0xFF, 0xFF}, 0, 1, 0xFFFF},
        {"sum goes past 16 bits", {0xFF, 0xFF, 0xFF, 0xFF}, 0, 3, 0x1FFFE},
        {"last below first", {1, 2, 3}, 2, 1, 0},
        {"far below", {1, 2, 3}, 2, -5, 0},
        {"empty data, empty range", {}, 0, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CalcChecksum(c.first, c.last, c.data), c.sum);
        EXPECT_EQ(CalcChecksumReference(c.first, c.last, c.data), c.sum);
    }
}

// 2 MiB of 0xFF: the sum passes 2^31 (negative as signed) and then 2^32.
TEST(CalcChecksum, WrapsIn32Bits) {
    for (std::size_t size :
         {std::size_t{70000} * 2, std::size_t{33000} * 2, std::size_t{2} << 20}) {
        SCOPED_TRACE(size);
        const a_byte data(size, 0xFF);
        const std::int32_t last = static_cast<std::int32_t>(size) - 1;
        const std::uint64_t exact = std::uint64_t{size / 2} * 0xFFFF;
        const std::int32_t expected = static_cast<std::int32_t>(static_cast<std::uint32_t>(exact));
        EXPECT_EQ(CalcChecksum(0, last, data), expected);
        EXPECT_EQ(CalcChecksumReference(0, last, data), expected);
        EXPECT_EQ(CalcChecksum(0, last, data) & 0xFFFF, static_cast<std::int32_t>(exact & 0xFFFF));
    }
    const a_byte data(33000 * 2, 0xFF);
    EXPECT_LT(CalcChecksum(0, 33000 * 2 - 1, data), 0);
}

// The fast path against the plain loop, at sizes that leave every possible remainder for a
// vector width and with both parities of the first index.
TEST(CalcChecksum, FastPathMatchesThePlainLoop) {
    std::vector<std::size_t> sizes;
    for (std::size_t n = 1; n <= 300; ++n) sizes.push_back(n);
    for (std::size_t n : {511u, 512u, 513u, 1023u, 4093u, 4096u, 4097u, 65535u, 65537u, 1048579u})
        sizes.push_back(n);
    const a_byte data = RandomBytes((1 << 20) + 8192, 2024);
    const std::int32_t firsts[] = {0, 1, 2, 3, 7, 512, 513, 4095};
    for (std::size_t size : sizes) {
        for (std::int32_t first : firsts) {
            const std::int32_t last = first + static_cast<std::int32_t>(size) - 1;
            ASSERT_LT(static_cast<std::size_t>(last), data.size());
            const std::int32_t expected = SumByIndexParity(first, last, data);
            ASSERT_EQ(CalcChecksumReference(first, last, data), expected)
                << "size " << size << " first " << first;
            ASSERT_EQ(CalcChecksum(first, last, data), expected)
                << "size " << size << " first " << first;
            ASSERT_EQ(static_cast<std::int32_t>(ChecksumOfRange(data.data() + first, size, first)),
                      expected)
                << "size " << size << " first " << first;
        }
    }
}

// A range that ends at the last byte of the data: a fast path that reads past its end shows
// under the address sanitizer.
TEST(CalcChecksum, RangeAtTheEndOfTheData) {
    for (std::size_t size : {1u, 2u, 3u, 31u, 33u, 63u, 65u, 4093u}) {
        SCOPED_TRACE(size);
        const a_byte data = RandomBytes(size, static_cast<std::uint32_t>(size));
        const std::int32_t last = static_cast<std::int32_t>(size) - 1;
        for (std::int32_t first = 0; first <= last && first < 3; ++first)
            EXPECT_EQ(CalcChecksum(first, last, data), SumByIndexParity(first, last, data));
    }
}

TEST(ChecksumOfRange, EmptyRangeIsZero) {
    const std::uint8_t byte = 0x77;
    EXPECT_EQ(ChecksumOfRange(&byte, 0, 0), 0u);
    EXPECT_EQ(ChecksumOfRange(&byte, 0, 1), 0u);
    EXPECT_EQ(ChecksumOfRange(&byte, 1, 0), 0x7700u);
    EXPECT_EQ(ChecksumOfRange(&byte, 1, 1), 0x77u);
}
