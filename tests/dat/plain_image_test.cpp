#include "dat/plain_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "dat/byte_source.h"
#include "dat/image_hashes.h"
#include "dat_fixtures.h"
#include "platform/hex_text.h"

using namespace tarvelo;
using namespace tarvelo::dat;
using namespace tarvelo::test;

namespace {

// Hands out its bytes in small chunks of changing length, as a slow pipe or an archive might,
// so that no chunk boundary falls where the code expects one.
class TrickleSource final : public ByteSource {
  public:
    explicit TrickleSource(const Bytes& bytes) : m_bytes(bytes) {}
    std::size_t Read(std::uint8_t* buffer, std::size_t capacity) override {
        const std::size_t count = std::min({capacity, m_bytes.size() - m_at, 1 + m_at % 4093});
        std::copy_n(m_bytes.begin() + static_cast<std::ptrdiff_t>(m_at), count, buffer);
        m_at += count;
        return count;
    }

  private:
    const Bytes& m_bytes;
    std::size_t m_at = 0;
};

struct DigestCase {
    std::string input;
    std::size_t repeat;
    const char* crc32;
    const char* md5;
    const char* sha1;
    const char* sha256;
};

// Published test vectors, fed in uneven pieces.
TEST(ImageHasher, GivesThePublishedDigestsWhateverTheChunks) {
    const DigestCase cases[] = {
        {"", 0, "00000000", "d41d8cd98f00b204e9800998ecf8427e",
         "da39a3ee5e6b4b0d3255bfef95601890afd80709",
         "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", 1, "352441c2", "900150983cd24fb0d6963f7d28e17f72",
         "a9993e364706816aba3e25717850c26c9cd0d89d",
         "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"a", 1000000, "dc25bfbc", "7707d6ae4e027c70eea2a935c2296f21",
         "34aa973cd4c4daa4f61eeb2bdbad27316534016f",
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const DigestCase& c : cases) {
        SCOPED_TRACE(c.crc32);
        Bytes bytes;
        for (std::size_t i = 0; i < c.repeat; ++i)
            bytes.insert(bytes.end(), c.input.begin(), c.input.end());
        ImageHasher hasher;
        for (std::size_t at = 0; at < bytes.size();) {
            const std::size_t n = std::min<std::size_t>(bytes.size() - at, 1 + at % 997);
            hasher.Update(bytes.data() + at, n);
            at += n;
        }
        const Digests h = hasher.Finish();
        EXPECT_EQ(h.size, bytes.size());
        EXPECT_EQ(HexCrc32(h.crc32), c.crc32);
        EXPECT_EQ(HexDigest(h.md5), c.md5);
        EXPECT_EQ(HexDigest(h.sha1), c.sha1);
        EXPECT_EQ(HexDigest(h.sha256), c.sha256);
    }
}

TEST(ImageHasher, ComputesOnlyTheDigestsAskedFor) {
    ImageHasher hasher(kHashSha1);
    hasher.Update(reinterpret_cast<const std::uint8_t*>("abc"), 3);
    const Digests h = hasher.Finish();
    EXPECT_TRUE(h.Has(kHashSha1));
    EXPECT_FALSE(h.Has(kHashMd5));
    EXPECT_FALSE(h.Has(kHashSha256));
    EXPECT_EQ(HexCrc32(h.crc32), "352441c2");
    EXPECT_EQ(HexDigest(h.sha1), "a9993e364706816aba3e25717850c26c9cd0d89d");
}

// Every layout of one game gives the game's own digests: the fault this guards against is an
// SMD or byte-swapped copy hashed as the file it is, and so never found in a DAT.
TEST(HashPlainImage, EveryLayoutGivesTheDigestsOfThePlainImage) {
    const Bytes plain = MakeRomImage(20 * kSmdBlock, true);  // more than one read chunk
    MemorySource reference(plain.data(), plain.size());
    const ImageHashes expected = HashPlainImage(reference, "game.bin").hashes;

    Bytes unmarkedSmd = ToSmd(plain, false);
    Bytes smdWithTail = ToSmd(plain);
    smdWithTail.insert(smdWithTail.end(), 100, 0xEE);  // a partial block is no cartridge data
    const struct {
        const char* name;
        Bytes file;
        const char* fileName;
        FileKind kind;
    } cases[] = {
        {"plain", plain, "game.bin", FileKind::kPlain},
        {"smd", ToSmd(plain), "game.smd", FileKind::kSmd},
        {"smd named .bin", ToSmd(plain), "game.bin", FileKind::kSmd},
        {"smd without the copier's mark", unmarkedSmd, "game.md", FileKind::kSmd},
        {"smd with a partial last block", smdWithTail, "game.smd", FileKind::kSmd},
        {"byte-swapped", ToSwapped(plain), "game.bin", FileKind::kSwapped},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TrickleSource source(c.file);
        const HashedImage hashed = HashPlainImage(source, c.fileName);
        EXPECT_EQ(hashed.kind, c.kind);
        EXPECT_EQ(hashed.hashes.size, plain.size());
        EXPECT_EQ(hashed.hashes.crc32, expected.crc32);
        EXPECT_EQ(hashed.hashes.md5, expected.md5);
        EXPECT_EQ(hashed.hashes.sha1, expected.sha1);
        EXPECT_EQ(hashed.hashes.sha256, expected.sha256);
    }
}

// Files that are no image of any layout are hashed as they are.
TEST(HashPlainImage, HashesOtherFilesAsTheyAre) {
    const Bytes odd = ToSwapped(MakeRomImage(4097));  // odd length: the last byte stays
    const Bytes text(40000, 'x');
    const Bytes tiny = {1, 2, 3};
    for (const Bytes* file : {&text, &tiny, &odd}) {
        ImageHasher hasher;
        const Bytes expected = file == &odd ? ToSwapped(odd) : *file;
        hasher.Update(expected.data(), expected.size());
        const Digests want = hasher.Finish();
        TrickleSource source(*file);
        const HashedImage got = HashPlainImage(source, "notes.txt");
        EXPECT_EQ(got.kind, file == &odd ? FileKind::kSwapped : FileKind::kNone);
        EXPECT_EQ(got.hashes.sha1, want.sha1);
        EXPECT_EQ(got.hashes.size, file->size());
    }
}

}  // namespace
