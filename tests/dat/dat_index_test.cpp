/*
 * Checks how a DatIndex built from parsed DATs pairs an image's digests with DAT entries. The
 * image is the three-byte text "abc", whose real digests are computed once and written into
 * generated DAT texts, some of them beside deliberately wrong values. Each test parses such texts
 * into a vector of DatFile, builds the index over it and examines what Match returns, including
 * the order. The shared constants are initialised from top to bottom, so kAbc has to stay above
 * the strings made from it.
 */
#include "dat/dat_index.h"

#include <gtest/gtest.h>

#include <string>

#include "dat/dat_file.h"
#include "dat/image_hashes.h"
#include "dat_fixtures.h"
#include "platform/hex_text.h"

using namespace tarvelo;
using namespace tarvelo::dat;
using namespace tarvelo::test;

namespace {

// Digests outside `kinds` are not asked for, which lets a test present an image whose SHA-1 and
// MD5 are unknown. Finish returns only the Digests part, so it is assigned through the base and
// the other fields of ImageHashes keep their defaults.
ImageHashes HashesOf(const std::string& text, unsigned kinds = kAllHashes) {
    ImageHasher hasher(kinds);
    hasher.Update(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    ImageHashes hashes;
    static_cast<Digests&>(hashes) = hasher.Finish();
    return hashes;
}

const ImageHashes kAbc = HashesOf("abc");
const std::string kAbcSha1 = HexDigest(kAbc.sha1);
const std::string kAbcCrc = HexCrc32(kAbc.crc32);
const std::string kAbcMd5 = HexDigest(kAbc.md5);
// Valid hex that differs from the digest of "abc". Its last 32 digits also serve as a wrong MD5.
const std::string kOtherSha1(40, 'e');

// Takes two digits at a time, so `out` needs room for half as many bytes as `hex` has digits: 20
// for a SHA-1.
void HexToBytes(const std::string& hex, std::uint8_t* out) {
    for (std::size_t i = 0; i < hex.size() / 2; ++i)
        out[i] = static_cast<std::uint8_t>(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
}

// Keeps the order Match gives and adds how each match was made. A bare name is what remains for
// the strongest kind, a match by SHA-1.
std::vector<std::string> GamesMatched(const DatIndex& index, const ImageHashes& hashes) {
    std::vector<std::string> names;
    for (const DatMatch& m : index.Match(hashes))
        names.push_back(m.game->name +
                        std::string(m.strength == MatchStrength::kSizeCrc32 ? " (crc)"
                                    : m.strength == MatchStrength::kCrc32   ? " (crc alone)"
                                    : m.strength == MatchStrength::kMd5     ? " (md5)"
                                                                            : ""));
    return names;
}

// The DAT's SHA-1 decides where it has one, else its MD5, else CRC32 and size, else the CRC32
// alone; an entry with none of them, or not dumped, can never match.
TEST(DatIndex, MatchesByTheStrongestDigestAnEntryGives) {
    std::vector<DatFile> dats;
    dats.push_back(ParseDat(XmlDat({
                                {"sha1 and size", "a.bin", "3", kAbcCrc, kAbcSha1, ""},
                                {"sha1 without size", "a.bin", "", "", kAbcSha1, ""},
                                {"crc right, sha1 wrong", "a.bin", "3", kAbcCrc, kOtherSha1, ""},
                                {"sha1 right, size wrong", "a.bin", "4", kAbcCrc, kAbcSha1, ""},
                                {"crc and size", "a.bin", "3", kAbcCrc, "", ""},
                                {"crc, size wrong", "a.bin", "5", kAbcCrc, "", ""},
                                {"crc without size", "a.bin", "", kAbcCrc, "", ""},
                                {"no dump", "a.bin", "3", kAbcCrc, kAbcSha1, "nodump"},
                                {"md5 only", "a.bin", "3", "", "", "", kAbcMd5},
                                {"md5 and crc", "a.bin", "", kAbcCrc, "", "", kAbcMd5},
                                {"md5 wrong", "a.bin", "3", kAbcCrc, "", "", kOtherSha1.substr(8)},
                                {"size only", "a.bin", "3", "", "", ""},
                            }),
                            "one.dat"));
    dats.push_back(
        ParseDat(TextDat({{"second dat", "b.bin", "3", kAbcCrc, kAbcSha1, "baddump"}}), "two.dat"));
    const DatIndex index(dats);
    // CRC32 is not reported as needed although several entries rely on it.
    EXPECT_EQ(index.NeededHashes(), unsigned{kHashSha1 | kHashMd5});
    // Results are grouped by strength before DAT order: "second dat" comes ahead of the MD5
    // matches of the first DAT. "crc right, sha1 wrong" and "md5 wrong" are absent although their
    // CRC32 and size fit, since a stronger digest that disagrees is not overruled by a weaker one.
    EXPECT_EQ(GamesMatched(index, kAbc),
              (std::vector<std::string>{"sha1 and size", "sha1 without size", "second dat",
                                        "md5 only (md5)", "md5 and crc (md5)", "crc and size (crc)",
                                        "crc without size (crc alone)"}));
    // The two are "no dump", despite its correct digests, and "size only".
    EXPECT_EQ(index.UnmatchableCount(0), 2u);
    EXPECT_EQ(index.UnmatchableCount(1), 0u);

    const std::vector<DatMatch> matches = index.Match(kAbc);
    // Position 2 is the entry from the second DAT. Its status shows that a bad dump can still
    // match, unlike an entry marked nodump.
    EXPECT_EQ(matches[2].datIndex, 1u);
    EXPECT_EQ(matches[2].dat->path, "two.dat");
    EXPECT_EQ(matches[2].rom->status, DumpStatus::kBadDump);
    EXPECT_EQ(index.Rom(matches[2].romId).rom, matches[2].rom);

    // Without a SHA-1 or MD5 of the image only the weaker matches can be made.
    EXPECT_EQ(GamesMatched(index, HashesOf("abc", kHashCrc32)),
              (std::vector<std::string>{"crc and size (crc)", "crc without size (crc alone)"}));
    EXPECT_TRUE(GamesMatched(index, HashesOf("abd")).empty());
}

TEST(DatIndex, NeedsNoSha1WhenNoEntryGivesOne) {
    std::vector<DatFile> dats;
    dats.push_back(ParseDat(TextDat({{"g", "g.bin", "3", kAbcCrc, "", ""}}), "crc.dat"));
    EXPECT_EQ(DatIndex(dats).NeededHashes(), 0u);
    EXPECT_EQ(DatIndex(dats).RomCount(), 1u);
}

// Entries of one digest, as a DAT may list any number of times, are all found, and each other
// entry still by its own.
TEST(DatIndex, FindsEveryEntryOfADigestListedManyTimes) {
    std::vector<DatEntry> entries;
    for (int i = 0; i < 2000; ++i)
        entries.push_back({"copy " + std::to_string(i), "a.bin", "3", kAbcCrc, kAbcSha1, ""});
    entries.push_back({"crc copy", "a.bin", "3", kAbcCrc, "", ""});
    entries.push_back({"crc copy 2", "a.bin", "3", kAbcCrc, "", ""});
    entries.push_back({"other", "b.bin", "3", "", kOtherSha1, ""});
    std::vector<DatFile> dats;
    dats.push_back(ParseDat(TextDat(entries), "many.dat"));
    const DatIndex index(dats);
    const std::vector<DatMatch> matches = index.Match(kAbc);
    // The 2000 copies match by SHA-1 and the two "crc copy" entries by CRC32 and size. The SHA-1
    // group comes first and both keep the order of the DAT, hence the names at 1999 and 2001.
    ASSERT_EQ(matches.size(), 2002u);
    EXPECT_EQ(std::string(matches[1999].game->name), "copy 1999");
    EXPECT_EQ(std::string(matches[2001].game->name), "crc copy 2");
    ImageHashes other = kAbc;
    HexToBytes(kOtherSha1, other.sha1.data());
    // Changes the CRC32 as well. Otherwise the two "crc copy" entries would still match by CRC32
    // and size, and there would be three results instead of one.
    other.crc32 ^= 1;
    ASSERT_EQ(index.Match(other).size(), 1u);
}

}  // namespace
