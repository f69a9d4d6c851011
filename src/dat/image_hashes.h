#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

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

struct ImageHashes {
    std::uint64_t size = 0;
    std::uint32_t crc32 = 0;
    unsigned computed = kHashCrc32;  // the HashKind bits whose digests below are filled
    std::array<std::uint8_t, 16> md5{};
    std::array<std::uint8_t, 20> sha1{};
    std::array<std::uint8_t, 32> sha256{};

    bool Has(HashKind kind) const { return (computed & kind) == kind; }
};

// Lower-case hex, as DAT files write digests.
std::string HexDigest(const std::uint8_t* bytes, std::size_t count);
std::string HexCrc32(std::uint32_t crc);
template <std::size_t N>
std::string HexDigest(const std::array<std::uint8_t, N>& digest) {
    return HexDigest(digest.data(), N);
}

// Every digest of one byte stream in a single pass: zlib's CRC32 and the system crypto
// library's digests, fed chunk by chunk, so that no image is ever held whole.
class ImageHasher final {
  public:
    explicit ImageHasher(unsigned kinds = kAllHashes);
    ~ImageHasher();
    ImageHasher(const ImageHasher&) = delete;
    ImageHasher& operator=(const ImageHasher&) = delete;

    void Update(const std::uint8_t* data, std::size_t count);
    // The digests of everything fed since construction; the hasher is spent afterwards.
    ImageHashes Finish();

  private:
    ImageHashes m_result;
    evp_md_ctx_st* m_md5 = nullptr;
    evp_md_ctx_st* m_sha1 = nullptr;
    evp_md_ctx_st* m_sha256 = nullptr;
};

}  // namespace tarvelo::dat
