#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The crypto library's digest context, kept out of this header.
struct evp_md_ctx_st;

namespace tarvelo::dat {

// Which digests a pass computes; CRC32 and the size always come along.
enum HashKind : unsigned {
    kHashCrc32 = 0,
    kHashMd5 = 1u << 0,
    kHashSha1 = 1u << 1,
    kHashSha256 = 1u << 2,
    kAllHashes = kHashMd5 | kHashSha1 | kHashSha256,
};

// The digests of one byte stream.
struct Digests {
    std::uint64_t size = 0;
    std::uint32_t crc32 = 0;
    unsigned computed = kHashCrc32;  // the HashKind bits whose digests below are filled
    std::array<std::uint8_t, 16> md5{};
    std::array<std::uint8_t, 20> sha1{};
    std::array<std::uint8_t, 32> sha256{};

    bool Has(HashKind kind) const { return (computed & kind) == kind; }
};

// Bytes of an image hashed on their own: a part of an image that a DAT lists in parts.
struct ByteRange {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    bool operator==(const ByteRange&) const = default;
};

struct RangeDigests {
    ByteRange range;
    Digests digests;  // CRC32 and SHA-1
};

// The digests of a plain image, and those of the pieces a plan asked for.
struct ImageHashes : Digests {
    std::vector<RangeDigests> ranges;
    // For an SMD image, whose game fills whole 16 KiB blocks: the digests of the game cut at each
    // size the plan named inside the last block where only fill follows, shortest first.
    std::vector<Digests> trimmed;
};

// What to compute for an image beside the digests in `kinds`: the plan a DAT index makes.
struct HashPlan {
    HashPlan(unsigned hashKinds = kAllHashes) : kinds(hashKinds) {}  // NOLINT: a plan of kinds
    unsigned kinds;
    // The ranges to hash of an image of `size` bytes.
    std::function<std::vector<ByteRange>(std::uint64_t size)> rangesFor;
    // The game sizes worth a try in [first, last], ascending.
    std::function<std::vector<std::uint64_t>(std::uint64_t first, std::uint64_t last)> sizesIn;
};

// Lower-case hex, as DAT files write digests.
std::string HexDigest(const std::uint8_t* bytes, std::size_t count);
template <std::size_t N>
std::string HexDigest(const std::array<std::uint8_t, N>& digest) {
    return HexDigest(digest.data(), N);
}

// Every digest of one byte stream in a single pass: zlib's CRC32 and the system crypto
// library's digests, fed chunk by chunk, so that no image is ever held whole.
class ImageHasher final {
  public:
    explicit ImageHasher(unsigned kinds = kAllHashes);

    void Update(const std::uint8_t* data, std::size_t count);
    // The digests of everything fed since construction; the hasher is spent afterwards.
    Digests Finish();
    // A hasher that goes on from where this one stands.
    std::unique_ptr<ImageHasher> Clone() const;

  private:
    // The one owner of a digest context.
    struct FreeDigestContext {
        void operator()(evp_md_ctx_st* context) const;
    };
    using DigestContext = std::unique_ptr<evp_md_ctx_st, FreeDigestContext>;

    Digests m_result;
    DigestContext m_md5;
    DigestContext m_sha1;
    DigestContext m_sha256;
};

}  // namespace tarvelo::dat
