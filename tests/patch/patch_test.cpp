// The patch readers, appliers and encoders on patches made here: every record kind of each
// format, every refusal, and round trips through the encoders.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "patch/bps_delta.h"
#include "patch/bps_patch.h"
#include "patch/crc32.h"
#include "patch/image_forms.h"
#include "patch/ips_patch.h"
#include "patch/patch_apply.h"
#include "patch/ups_patch.h"
#include "test_support.h"

using namespace tarvelo;
using namespace tarvelo::patch;
using tarvelo::test::Bytes;

namespace {

Bytes Text(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

Bytes Number(std::uint64_t value) {
    Bytes out;
    AppendNumber(out, value);
    return out;
}

// A BPS or UPS patch of `body` (after the magic) with the footer's CRC32s; the patch's own
// CRC32 is right unless `damage`.
Bytes WithFooter(const std::string& magic, const Bytes& body, std::uint32_t sourceCrc,
                 std::uint32_t targetCrc, bool damage = false) {
    Bytes out = Concat({Text(magic), body});
    AppendLittleEndian32(out, sourceCrc);
    AppendLittleEndian32(out, targetCrc);
    AppendLittleEndian32(out, Crc32Of(out) ^ (damage ? 1u : 0u));
    return out;
}

Bytes Apply(const Bytes& patchBytes, const Bytes& source) {
    MemoryPatchBytes bytes(patchBytes);
    const PatchHeader header = ReadPatchHeader(bytes);
    return ApplyPatch(bytes, header, source);
}

// The PatchError text of applying, or "" when it applied.
std::string Refusal(const Bytes& patchBytes, const Bytes& source) {
    try {
        Apply(patchBytes, source);
    } catch (const PatchError& error) {
        return error.what();
    }
    return "";
}

Bytes Pseudorandom(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    Bytes bytes(size);
    for (auto& byte : bytes) byte = static_cast<std::uint8_t>(random());
    return bytes;
}

TEST(Crc32, MatchesTheCheckValue) {
    EXPECT_EQ(Crc32Of(Text("123456789")), 0xCBF43926u);
    EXPECT_EQ(Crc32Of({}), 0u);
    // Pieces of any length give the one value.
    const Bytes data = Pseudorandom(1000, 1);
    Crc32 pieces;
    pieces.Update(data.data(), 3);
    pieces.Update(data.data() + 3, 997);
    EXPECT_EQ(pieces.value(), Crc32Of(data));
}

TEST(PatchFormat, IsKnownByItsMagicNotItsName) {
    EXPECT_EQ(FormatOfMagic(Text("PATCH")), PatchFormat::kIps);
    EXPECT_EQ(FormatOfMagic(Text("BPS1x")), PatchFormat::kBps);
    EXPECT_EQ(FormatOfMagic(Text("UPS1")), PatchFormat::kUps);
    EXPECT_EQ(FormatOfMagic(Text("PATC")), std::nullopt);
    EXPECT_EQ(FormatOfMagic(Text("bps1")), std::nullopt);
    const Bytes text = Text("hello world");
    MemoryPatchBytes none(text);
    EXPECT_THROW(ReadPatchHeader(none), PatchError);
}

// IPS ---------------------------------------------------------------------------------------

TEST(IpsPatch, AppliesDataRunsGrowthAndTruncation) {
    const Bytes source = {0, 1, 2, 3, 4, 5, 6, 7};
    const Bytes data = Concat({Text("PATCH"), {0, 0, 1, 0, 2, 0xAA, 0xBB}, Text("EOF")});
    EXPECT_EQ(Apply(data, source), (Bytes{0, 0xAA, 0xBB, 3, 4, 5, 6, 7}));
    const Bytes run = Concat({Text("PATCH"), {0, 0, 2, 0, 0, 0, 3, 0xEE}, Text("EOF")});
    EXPECT_EQ(Apply(run, source), (Bytes{0, 1, 0xEE, 0xEE, 0xEE, 5, 6, 7}));
    // Past the end: the gap is zeros.
    const Bytes grow = Concat({Text("PATCH"), {0, 0, 10, 0, 1, 0x99}, Text("EOF")});
    EXPECT_EQ(Apply(grow, source), (Bytes{0, 1, 2, 3, 4, 5, 6, 7, 0, 0, 0x99}));
    const Bytes cut = Concat({Text("PATCH"), {0, 0, 0, 0, 1, 0x55}, Text("EOF"), {0, 0, 3}});
    EXPECT_EQ(Apply(cut, source), (Bytes{0x55, 1, 2}));
    // A run of no bytes changes nothing, also past the end.
    const Bytes empty = Concat({Text("PATCH"), {0, 0, 20, 0, 0, 0, 0, 1}, Text("EOF")});
    EXPECT_EQ(Apply(empty, source), source);

    const Bytes both = Concat({Text("PATCH"),
                               {0, 0, 1, 0, 2, 0xAA, 0xBB},
                               {0, 0, 2, 0, 0, 0, 3, 0xEE},
                               Text("EOF"),
                               {0, 0, 3}});
    MemoryPatchBytes bytes(both);
    const IpsSummary summary = DescribeIps(bytes);
    EXPECT_EQ(summary.records, 2u);
    EXPECT_EQ(summary.runs, 1u);
    EXPECT_EQ(summary.end, 5u);
    EXPECT_TRUE(summary.truncates);
    EXPECT_EQ(summary.truncatedSize, 3u);
}

TEST(IpsPatch, RefusesDamagedPatches) {
    const Bytes source(16, 0);
    const struct {
        const char* what;
        Bytes patch;
        const char* says;
    } kCases[] = {
        {"no end marker", Concat({Text("PATCH"), {0, 0, 1, 0, 1, 5}}), "without its end marker"},
        {"data cut", Concat({Text("PATCH"), {0, 0, 1, 0, 9, 5, 5}}), "inside the record"},
        {"run cut", Concat({Text("PATCH"), {0, 0, 1, 0, 0, 0}}), "ends early"},
        {"header cut", Concat({Text("PATCH"), {0, 0}}), "ends early"},
        {"junk after EOF", Concat({Text("PATCH"), Text("EOF"), {1, 2}}), "after the patch's end"},
        {"cut past end", Concat({Text("PATCH"), Text("EOF"), {0, 0, 17}}), "more than its 16"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_NE(Refusal(c.patch, source).find(c.says), std::string::npos)
            << Refusal(c.patch, source);
    }
}

TEST(IpsPatch, MakesNoRecordAtTheOffsetThatReadsAsEof) {
    const std::size_t eof = 0x454F46;
    Bytes source(eof + 100, 0x11);
    Bytes target = source;
    target[eof] = 0x22;
    target[eof + 1] = 0x23;
    const Bytes made = MakeIpsPatch(source, target);
    EXPECT_EQ(Apply(made, source), target);
    // The record starts a byte early, rewriting that byte with its own value.
    EXPECT_EQ(made.size(), 5u + 5 + 3 + 3);
}

TEST(IpsPatch, RefusesChangesPastSixteenMebibytes) {
    Bytes source((17u << 20), 0);
    Bytes target = source;
    target[(16u << 20) + 5] = 1;
    try {
        MakeIpsPatch(source, target);
        FAIL() << "made a patch that cannot reach its change";
    } catch (const PatchError& error) {
        EXPECT_NE(std::string(error.what()).find("16 MiB"), std::string::npos) << error.what();
    }
    // A change below the limit in a larger game is fine.
    target = source;
    target[100] = 1;
    EXPECT_EQ(Apply(MakeIpsPatch(source, target), source), target);
}

// BPS ---------------------------------------------------------------------------------------

TEST(BpsPatch, AppliesEveryAction) {
    const Bytes source = Text("abcdefgh");
    const Bytes target = Text("abcXYXYXYXYhgcd");
    BpsWriter writer(source.size(), target.size());
    writer.SourceRead(3);                     // abc
    writer.TargetRead(target.data() + 3, 2);  // XY
    writer.TargetCopy(3, 6);                  // XYXYXY, overlapping what it makes
    writer.SourceCopy(7, 1);                  // h, forward
    writer.SourceCopy(6, 1);                  // g, backward
    writer.SourceCopy(2, 2);                  // cd
    const Bytes made = writer.Finish(Crc32Of(source), Crc32Of(target));
    EXPECT_EQ(Apply(made, source), target);
    MemoryPatchBytes bytes(made);
    EXPECT_EQ(CheckBps(bytes, ReadBpsHeader(bytes)), 6u);
}

TEST(BpsPatch, RefusesWhatReachesPastALimit) {
    const Bytes source = Text("abcdefgh");
    const std::uint32_t sourceCrc = Crc32Of(source);
    const auto bps = [&](std::uint64_t targetSize, const Bytes& actions,
                         std::uint32_t targetCrc = 0, bool damage = false) {
        return WithFooter("BPS1",
                          Concat({Number(source.size()), Number(targetSize), Number(0), actions}),
                          sourceCrc, targetCrc, damage);
    };
    const auto action = [](BpsAction kind, std::uint64_t length) {
        return Number((length - 1) << 2 | static_cast<std::uint64_t>(kind));
    };
    const struct {
        const char* what;
        Bytes patch;
        const char* says;
    } kCases[] = {
        {"huge target", bps(std::uint64_t{1} << 40, action(BpsAction::kSourceRead, 1)),
         "claims a result"},
        {"writes past target", bps(2, action(BpsAction::kSourceRead, 3)), "writes past the end"},
        {"source read past source", bps(9, action(BpsAction::kSourceRead, 9)),
         "reads past the end of the source"},
        {"source copy before start",
         bps(1, Concat({action(BpsAction::kSourceCopy, 1), Number(1 << 1 | 1)})),
         "outside the source"},
        {"source copy past end",
         bps(4, Concat({action(BpsAction::kSourceCopy, 4), Number(6 << 1)})),
         "past the end of the source"},
        {"target copy of nothing", bps(1, Concat({action(BpsAction::kTargetCopy, 1), Number(0)})),
         "outside the target made so far"},
        {"target read cut", bps(4, action(BpsAction::kTargetRead, 4)), "inside an action's bytes"},
        {"too few bytes made", bps(4, action(BpsAction::kSourceRead, 2)), "make 2 of the 4"},
        {"number too large", bps(4, Bytes(12, 0)), "too large"},
        {"damaged", bps(2, action(BpsAction::kSourceRead, 2), Crc32Of(Text("ab")), true),
         "damaged"},
        {"wrong result", bps(2, action(BpsAction::kSourceRead, 2), 1234), "the patch expects"},
        {"too short", Text("BPS1"), "before its CRC32s"},
        {"metadata cut", WithFooter("BPS1", Concat({Number(8), Number(8), Number(100)}), 0, 0),
         "inside its metadata"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_NE(Refusal(c.patch, source).find(c.says), std::string::npos)
            << Refusal(c.patch, source);
    }
    // The right result passes.
    EXPECT_EQ(Apply(bps(2, action(BpsAction::kSourceRead, 2), Crc32Of(Text("ab"))), source),
              Text("ab"));
}

// The empty patch as a public patcher's tests publish it, byte for byte: our writer makes it
// and our reader takes it.
TEST(BpsPatch, TheEmptyPatchIsThePublishedOne) {
    const Bytes published = {0x42, 0x50, 0x53, 0x31, 0x80, 0x80, 0x80, 0x00, 0x00, 0x00,
                             0x00, 0x00, 0x00, 0x00, 0x00, 0x93, 0x1f, 0xd8, 0x5e};
    EXPECT_EQ(BpsWriter(0, 0).Finish(0, 0), published);
    EXPECT_EQ(MakeBpsPatch({}, {}), published);
    EXPECT_EQ(Apply(published, {}), Bytes{});
}

TEST(BpsPatch, HeaderShowsTheMetadata) {
    const Bytes patchBytes = WithFooter(
        "BPS1", Concat({Number(1), Number(1), Number(5), Text("<xml>"), Number(0 << 2)}), 7, 8);
    MemoryPatchBytes bytes(patchBytes);
    const PatchHeader header = ReadPatchHeader(bytes);
    EXPECT_EQ(header.format, PatchFormat::kBps);
    EXPECT_EQ(header.metadata, "<xml>");
    EXPECT_EQ(header.sourceCrc, 7u);
    EXPECT_EQ(header.targetCrc, 8u);
}

// UPS ---------------------------------------------------------------------------------------

TEST(UpsPatch, AppliesXorRecordsAndSizeChanges) {
    const Bytes source = Text("abcdef");
    for (const Bytes& target : {Text("abXdeY"), Text("abc"), Text("abcdefghij"), Text("")}) {
        SCOPED_TRACE(std::string(target.begin(), target.end()));
        EXPECT_EQ(Apply(MakeUpsPatch(source, target), source), target);
    }
}

TEST(UpsPatch, RefusesWhatReachesPastALimit) {
    const Bytes source = Text("abcd");
    const std::uint32_t crc = Crc32Of(source);
    const auto ups = [&](std::uint64_t targetSize, const Bytes& records) {
        return WithFooter("UPS1", Concat({Number(4), Number(targetSize), records}), crc, crc);
    };
    EXPECT_NE(Refusal(ups(4, Concat({Number(9), {1, 0}})), source).find("writes past"),
              std::string::npos);
    EXPECT_NE(Refusal(ups(4, Concat({Number(2), {1, 1, 1, 0}})), source).find("writes past"),
              std::string::npos);
    EXPECT_NE(Refusal(ups(4, Concat({Number(0), {1, 1}})), source).find("ends early"),
              std::string::npos);
    EXPECT_NE(Refusal(ups(std::uint64_t{1} << 33, {}), source).find("claims a result"),
              std::string::npos);
    EXPECT_NE(Refusal(ups(4, Concat({Number(0), {1, 0}})), source).find("the patch expects"),
              std::string::npos);
    EXPECT_NE(Refusal(Text("UPS1\x04\x04"), source).find("before its CRC32s"), std::string::npos);
}

// Encoders ----------------------------------------------------------------------------------

struct Pair {
    const char* what;
    Bytes source;
    Bytes target;
};

std::vector<Pair> Pairs() {
    const Bytes game = Pseudorandom(300000, 7);
    std::vector<Pair> pairs;
    pairs.push_back({"same", game, game});
    pairs.push_back({"empty source", {}, Pseudorandom(1000, 2)});
    pairs.push_back({"empty target", game, {}});
    Bytes edits = game;
    std::mt19937 random(3);
    for (int i = 0; i < 300; ++i) edits[random() % edits.size()] ^= 0x5A;
    pairs.push_back({"scattered edits", game, edits});
    Bytes inserted = game;
    inserted.insert(inserted.begin() + 1000, 37, 0x42);
    pairs.push_back({"insertion", game, inserted});
    Bytes moved(game.begin(), game.begin() + 200000);
    moved.insert(moved.begin() + 10000, game.begin() + 250000, game.end());
    moved.resize(moved.size() + 40000, 0xFF);
    pairs.push_back({"moved block and padding", game, moved});
    pairs.push_back({"shrunk", game, Bytes(game.begin(), game.begin() + 123457)});
    return pairs;
}

TEST(PatchEncoders, RoundTripInEveryFormat) {
    for (const Pair& pair : Pairs()) {
        SCOPED_TRACE(pair.what);
        EXPECT_EQ(Apply(MakeIpsPatch(pair.source, pair.target), pair.source), pair.target);
        EXPECT_EQ(Apply(MakeUpsPatch(pair.source, pair.target), pair.source), pair.target);
        EXPECT_EQ(Apply(MakeBpsPatch(pair.source, pair.target), pair.source), pair.target);
    }
}

// Copies found anywhere keep a patch to the size of what is new.
TEST(PatchEncoders, BpsPaysOnlyForWhatIsNew) {
    for (const Pair& pair : Pairs()) {
        SCOPED_TRACE(pair.what);
        const std::size_t size = MakeBpsPatch(pair.source, pair.target).size();
        const std::string what = pair.what;
        if (what == "insertion" || what == "moved block and padding") {
            EXPECT_LT(size, 100u);
        } else if (what == "same") {
            EXPECT_LT(size, 30u);
        } else if (what == "scattered edits") {
            EXPECT_LT(size, 300u * 6);
        }
    }
}

// Image forms -------------------------------------------------------------------------------

TEST(ImageForms, SmdAndSwappedImagesRoundTripAndSmdGetsWholeBlocks) {
    const Bytes plain = test::MakeRomImage(40000, true);
    const Bytes smd = test::MakeSmdOf(plain);
    std::size_t padding = 0;
    const Bytes header(smd.begin(), smd.begin() + 512);
    EXPECT_EQ(BytesInForm(plain, FileKind::kSmd, header, &padding), smd);
    EXPECT_EQ(padding, 3u * 16384 - 40000);
    Bytes padded = plain;
    padded.resize(3 * 16384, 0);
    EXPECT_EQ(PlainFromBytes(smd, FileKind::kSmd), padded);
    EXPECT_EQ(PlainFromBytes(test::SwapPairs(plain), FileKind::kSwapped), plain);
    EXPECT_EQ(BytesInForm(plain, FileKind::kSwapped, {}), test::SwapPairs(plain));
    // An SMD image cut within its blocks is refused, not read past.
    const Bytes cut(smd.begin(), smd.end() - 1);
    EXPECT_THROW(PlainFromBytes(cut, FileKind::kSmd), IoError);
}

}  // namespace
