#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <random>
#include <span>
#include <vector>

#include "gems/pitch_tables.h"
#include "gems_patterns.h"
#include "test_support.h"

using namespace tarvelo;
using namespace tarvelo::test;

namespace {

constexpr std::array<int, 13> kFmScale2 = {1288, 1364, 1445, 1531, 1622, 1719, 1821,
                                           1929, 2044, 2166, 2294, 2431, 2575};

template <std::size_t N>
std::vector<int> Entries(const std::array<std::int16_t, N>& table) {
    return std::vector<int>(table.begin(), table.end());
}

template <typename Words>
Bytes LittleEndian(const Words& words) {
    Bytes bytes;
    for (int w : words) {
        bytes.push_back(static_cast<std::uint8_t>(w & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>((w >> 8) & 0xFF));
    }
    return bytes;
}

void Place(Bytes& image, std::size_t offset, const Bytes& table) {
    ASSERT_LE(offset + table.size(), image.size());
    std::copy(table.begin(), table.end(), image.begin() + static_cast<std::ptrdiff_t>(offset));
}

Bytes FmTableBytes(double scale) {
    return LittleEndian(Entries(BuildFmTable(scale)));
}

Bytes PsgTableBytes(double scale) {
    return LittleEndian(Entries(BuildPsgTable(scale)));
}

}  // namespace

TEST(PitchTables, ScaleOneGivesTheSearchPatterns) {
    EXPECT_EQ(Entries(BuildFmTable(1.0)), std::vector<int>(kFmScale1.begin(), kFmScale1.end()));
    EXPECT_EQ(Entries(BuildPsgTable(1.0)), std::vector<int>(kPsgScale1.begin(), kPsgScale1.end()));
}

TEST(PitchTables, ScaleTwoRaisesByAnOctave) {
    EXPECT_EQ(Entries(BuildFmTable(2.0)), std::vector<int>(kFmScale2.begin(), kFmScale2.end()));
    const PsgTable PsgTable = BuildPsgTable(2.0);
    EXPECT_EQ(PsgTable[0], 508);
    EXPECT_EQ(PsgTable[1], 480);
    EXPECT_EQ(PsgTable[2], 453);
    EXPECT_EQ(PsgTable[61], 15);
    EXPECT_EQ(PsgTable[62], 14);
    EXPECT_EQ(PsgTable[63], 13);
}

// Dividers above 16 bits keep their low 16 bits rather than being clamped.
TEST(PitchTables, TinyScaleKeepsLow16Bits) {
    EXPECT_EQ(Entries(BuildFmTable(0.001)), std::vector<int>(13, 1));
    const PsgTable PsgTable = BuildPsgTable(0.001);
    EXPECT_EQ(static_cast<std::uint16_t>(PsgTable[0]), 33876);  // 1,016,916 mod 65536
    EXPECT_EQ(PsgTable[63], 26722);
}

TEST(PitchTables, FindsTablesAtAnyOffsetAndRewritesThemWhole) {
    struct Case {
        const char* name;
        std::size_t imageSize;
        std::size_t fmAt;
        std::size_t psgAt;
        bool falseStarts;
    };
    constexpr Case kCases[] = {
        {"even offsets", 1000, 100, 400, false},
        {"odd offsets", 1000, 37, 401, false},
        {"tables back to back", 400, 0, 26, false},
        {"tables at the end", 500, 500 - 26 - 128, 500 - 128, false},
        {"after false starts", 1000, 201, 602, true},
    };
    const Bytes fm2 = FmTableBytes(2.0), psg2 = PsgTableBytes(2.0);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Bytes image(c.imageSize, 0x11);
        Place(image, c.fmAt, LittleEndian(kFmScale1));
        Place(image, c.psgAt, LittleEndian(kPsgScale1));
        // Candidates that fail one byte before each table: the first word half matches there.
        if (c.falseStarts) {
            image[c.fmAt - 1] = LittleEndian(kFmScale1)[0];
            Place(image, c.psgAt - 2, Bytes{0xF9, 0x03});
        }
        Bytes expected = image;
        Place(expected, c.fmAt, fm2);
        Place(expected, c.psgAt, psg2);

        EXPECT_TRUE(FixFmTable(image, 2.0));
        EXPECT_TRUE(FixPsgTable(image, 2.0));
        EXPECT_EQ(image, expected);
    }
}

// Every start offset of a longer image, so that each position within a stretch of offsets
// that the search tries together is covered; PSG tables with a low byte one off included.
TEST(PitchTables, FindsTableAtEveryOffset) {
    const Bytes fm1 = LittleEndian(kFmScale1), fm2 = FmTableBytes(2.0);
    std::array<int, 64> psgOneOff = kPsgScale1;
    psgOneOff[0] = 1016;
    psgOneOff[63] = 28;
    const Bytes psg1 = LittleEndian(psgOneOff), psg2 = PsgTableBytes(2.0);
    constexpr std::size_t kSize = 1200;
    for (std::size_t at = 0; at + fm1.size() <= kSize; ++at) {
        Bytes image(kSize, 0);
        Place(image, at, fm1);
        Bytes expected = image;
        Place(expected, at, fm2);
        ASSERT_TRUE(FixFmTable(image, 2.0)) << "FM at " << at;
        ASSERT_EQ(image, expected) << "FM at " << at;
    }
    for (std::size_t at = 0; at + psg1.size() <= kSize; ++at) {
        Bytes image(kSize, 0);
        Place(image, at, psg1);
        Bytes expected = image;
        Place(expected, at, psg2);
        ASSERT_TRUE(FixPsgTable(image, 2.0)) << "PSG at " << at;
        ASSERT_EQ(image, expected) << "PSG at " << at;
    }
}

TEST(PitchTables, OnlyTheLowerOfTwoCopiesIsRewritten) {
    Bytes image(800, 0);
    Place(image, 301, LittleEndian(kFmScale1));
    Place(image, 51, LittleEndian(kFmScale1));
    Place(image, 600, LittleEndian(kPsgScale1));
    Place(image, 400, LittleEndian(kPsgScale1));
    Bytes expected = image;
    Place(expected, 51, FmTableBytes(0.5));
    Place(expected, 400, PsgTableBytes(0.5));

    EXPECT_TRUE(FixFmTable(image, 0.5));
    EXPECT_TRUE(FixPsgTable(image, 0.5));
    EXPECT_EQ(image, expected);
}

// The exact-size images are heap blocks of that size, so a read past the end shows up under
// the address sanitizer.
TEST(PitchTables, ImageJustLongEnoughOrOneByteShort) {
    const Bytes fm = LittleEndian(kFmScale1), psg = LittleEndian(kPsgScale1);
    Bytes fm25(fm.begin(), fm.end() - 1), psg127(psg.begin(), psg.end() - 1);
    EXPECT_FALSE(FixFmTable(fm25, 2.0));
    EXPECT_EQ(fm25, Bytes(fm.begin(), fm.end() - 1));
    EXPECT_FALSE(FixPsgTable(psg127, 2.0));
    EXPECT_EQ(psg127, Bytes(psg.begin(), psg.end() - 1));

    Bytes fm26 = fm, psg128 = psg;
    EXPECT_TRUE(FixFmTable(fm26, 2.0));
    EXPECT_EQ(fm26, FmTableBytes(2.0));
    EXPECT_TRUE(FixPsgTable(psg128, 2.0));
    EXPECT_EQ(psg128, PsgTableBytes(2.0));

    Bytes empty;
    EXPECT_FALSE(FixFmTable(empty, 2.0));
    EXPECT_FALSE(FixPsgTable(empty, 2.0));
}

TEST(PitchTables, PsgLowByteMayBeOneOff) {
    struct Case {
        std::size_t entry;
        int word;
        bool matches;
    };
    constexpr Case kCases[] = {
        {0, 1016, true},  {0, 1018, true},    {0, 1015, false},
        {0, 1019, false}, {0, 0x02F9, false},  // high byte differs
        {40, 100, true},  {40, 102, true},    {40, 103, false},
        {63, 26, true},   {63, 28, true},     {63, 27 + 0x100, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << "entry " << c.entry << " word " << c.word);
        std::array<int, 64> words = kPsgScale1;
        words[c.entry] = c.word;
        Bytes image(2000, 0);
        Place(image, 99, LittleEndian(words));
        Bytes expected = image;
        if (c.matches) Place(expected, 99, LittleEndian(kPsgScale1));

        EXPECT_EQ(FixPsgTable(image, 1.0), c.matches);
        EXPECT_EQ(image, expected);
    }
}

TEST(PitchTables, FmLowByteMustBeExact) {
    for (int delta : {-1, 1}) {
        SCOPED_TRACE(delta);
        std::array<int, 13> words = kFmScale1;
        words[0] += delta;
        Bytes image = LittleEndian(words);
        const Bytes before = image;
        EXPECT_FALSE(FixFmTable(image, 2.0));
        EXPECT_EQ(image, before);
    }
}

TEST(PitchTables, ScaleOneRewritesTheSameBytes) {
    Bytes image(600, 0x5A);
    Place(image, 3, LittleEndian(kFmScale1));
    Place(image, 201, LittleEndian(kPsgScale1));
    const Bytes before = image;
    EXPECT_TRUE(FixFmTable(image, 1.0));
    EXPECT_TRUE(FixPsgTable(image, 1.0));
    EXPECT_EQ(image, before);
}

TEST(PitchTables, RetunedImageIsNotRetunedAgain) {
    Bytes image(600, 0);
    Place(image, 10, LittleEndian(kFmScale1));
    Place(image, 100, LittleEndian(kPsgScale1));
    ASSERT_TRUE(FixFmTable(image, 2.0));
    ASSERT_TRUE(FixPsgTable(image, 2.0));
    const Bytes retuned = image;

    EXPECT_FALSE(FixFmTable(image, 2.0));
    EXPECT_FALSE(FixPsgTable(image, 2.0));
    EXPECT_EQ(image, retuned);
}

namespace {

// Every offset from 0 upwards, each compared word by word: what the fast search must match.
std::optional<std::size_t> ReferenceFind(const Bytes& image, std::span<const int> table,
                                         int lowTolerance) {
    const std::size_t bytes = table.size() * 2;
    for (std::size_t p = 0; p + bytes <= image.size(); ++p) {
        std::size_t k = 0;
        for (; k < table.size(); ++k) {
            const int low = table[k] & 0xFF, high = table[k] >> 8;
            if (std::abs(image[p + 2 * k] - low) > lowTolerance) break;
            if (image[p + 2 * k + 1] != high) break;
        }
        if (k == table.size()) return p;
    }
    return std::nullopt;
}

}  // namespace

// Images made of table fragments, near misses and copies, so that the search meets many
// candidates that fail late; its result must be the plain scan's first match.
TEST(PitchTables, SearchAgreesWithPlainScanOnNearMisses) {
    const Bytes fm1 = LittleEndian(kFmScale1), psg1 = LittleEndian(kPsgScale1);
    const Bytes fm3 = FmTableBytes(3.0), psg3 = PsgTableBytes(3.0);
    std::mt19937 random(20240601);
    int fmFound = 0, psgFound = 0;
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        Bytes image(random() % 5000);  // several of the search's blocks
        for (auto& b : image) b = static_cast<std::uint8_t>(random() % 4 == 0 ? random() : 0);
        // Prefixes of either table, sometimes with one byte nudged by -2..+2.
        for (int piece = 0; piece < 8 && !image.empty(); ++piece) {
            const Bytes& source = random() % 2 ? fm1 : psg1;
            std::size_t length = random() % 3 == 0 ? source.size() : 1 + random() % source.size();
            std::size_t at = random() % image.size();
            for (std::size_t i = 0; i < length && at + i < image.size(); ++i)
                image[at + i] = source[i];
            if (random() % 2 && at + length / 2 < image.size())
                image[at + length / 2] += static_cast<std::uint8_t>(random() % 5 - 2);
        }
        std::optional<std::size_t> fmAt = ReferenceFind(image, kFmScale1, 0);
        std::optional<std::size_t> psgAt = ReferenceFind(image, kPsgScale1, 1);
        Bytes expected = image;
        if (fmAt) Place(expected, *fmAt, fm3);
        Bytes afterFm = expected;
        // The PSG search runs on the image as the FM rewrite left it.
        psgAt = ReferenceFind(afterFm, kPsgScale1, 1);
        if (psgAt) Place(expected, *psgAt, psg3);
        fmFound += fmAt.has_value();
        psgFound += psgAt.has_value();

        Bytes together = image;
        EXPECT_EQ(FixFmTable(image, 3.0), fmAt.has_value());
        EXPECT_EQ(FixPsgTable(image, 3.0), psgAt.has_value());
        ASSERT_EQ(image, expected);
        // The one-pass fix of both tables must change the image exactly as the two fixes do.
        const GemsTablesFixed fixed = FixGemsTables(together, 3.0, 3.0);
        EXPECT_EQ(fixed.fm, fmAt.has_value());
        EXPECT_EQ(fixed.psg, psgAt.has_value());
        ASSERT_EQ(together, expected);
    }
    // The generator must actually produce both outcomes for the comparison to mean anything.
    EXPECT_GT(fmFound, 10);
    EXPECT_GT(psgFound, 10);
    EXPECT_LT(fmFound, 290);
    EXPECT_LT(psgFound, 290);
}

// The FM rewrite can complete a PSG table: the last PSG word stands where the FM table begins,
// and a small FM scale writes that word there. The one-pass fix must find the PSG table that
// the FM rewrite made, before a later one, as the two fixes in turn do.
TEST(PitchTables, OnePassFixFindsThePsgTableTheFmRewriteCompletes) {
    const int lastPsg = kPsgScale1.back();
    const double fmScale = static_cast<double>(lastPsg) / kFmScale1[0];
    ASSERT_EQ(BuildFmTable(fmScale)[0], lastPsg);
    const Bytes psg = LittleEndian(kPsgScale1);
    for (const bool laterPsg : {false, true}) {
        SCOPED_TRACE(laterPsg);
        Bytes image(8192, 0x11);
        const std::size_t fmAt = 3001;
        Place(image, fmAt - (psg.size() - 2), Bytes(psg.begin(), psg.end() - 2));
        Place(image, fmAt, LittleEndian(kFmScale1));
        if (laterPsg) Place(image, 6000, psg);

        Bytes sequential = image;
        ASSERT_TRUE(FixFmTable(sequential, fmScale));
        ASSERT_TRUE(FixPsgTable(sequential, 2.0));
        ASSERT_EQ(Bytes(sequential.begin() + 3001 - 126, sequential.begin() + 3001 + 2),
                  PsgTableBytes(2.0));

        const GemsTablesFixed fixed = FixGemsTables(image, fmScale, 2.0);
        EXPECT_TRUE(fixed.fm);
        EXPECT_TRUE(fixed.psg);
        EXPECT_EQ(image, sequential);
    }
}
