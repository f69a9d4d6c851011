#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/hex_text.h"

using namespace tarvelo;

TEST(HexOfBytes, TwoDigitsEachByteInOrderInEitherCase) {
    EXPECT_EQ(HexOfBytes(std::string("\x00\x0F\xA5\xFF", 4)), "000FA5FF");
    EXPECT_EQ(HexOfBytes(std::string("\x00\x0F\xA5\xFF", 4), HexCase::kLower), "000fa5ff");
    EXPECT_EQ(HexOfBytes(std::string()), "");
}

// A width is the least number of digits: a value that needs more keeps them all.
TEST(HexOfNumber, PadsToTheWidthAndNeverCutsTheValue) {
    struct Case {
        std::uint64_t value;
        int digits;
        HexCase letters;
        const char* hex;
    };
    constexpr Case kCases[] = {
        {0, 4, HexCase::kUpper, "0000"},
        {0x1F, 4, HexCase::kUpper, "001F"},
        {0xABCD, 4, HexCase::kUpper, "ABCD"},
        {0x12345, 4, HexCase::kUpper, "12345"},
        {0xDEADBEEF, 8, HexCase::kLower, "deadbeef"},
        {0x7, 2, HexCase::kUpper, "07"},
        {0xFFFFFFFFFFFFFFFF, 2, HexCase::kUpper, "FFFFFFFFFFFFFFFF"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.hex);
        EXPECT_EQ(HexOfNumber(c.value, c.digits, c.letters), c.hex);
    }
}
