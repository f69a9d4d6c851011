#include "dat/image_hashes.h"

#include <cstdio>

#include <openssl/evp.h>
#include <zlib.h>

#include "platform/errors.h"

namespace tarvelo::dat {

namespace {

EVP_MD_CTX* StartDigest(const EVP_MD* type) {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    if (context == nullptr || EVP_DigestInit_ex(context, type, nullptr) != 1) {
        EVP_MD_CTX_free(context);
        throw OperationError("the crypto library cannot compute digests");
    }
    return context;
}

void FinishDigest(EVP_MD_CTX* context, std::uint8_t* out) {
    if (context != nullptr && EVP_DigestFinal_ex(context, out, nullptr) != 1)
        throw OperationError("the crypto library failed to finish a digest");
}

}  // namespace

std::string HexDigest(const std::uint8_t* bytes, std::size_t count) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex(count * 2, '0');
    for (std::size_t i = 0; i < count; ++i) {
        hex[2 * i] = kDigits[bytes[i] >> 4];
        hex[2 * i + 1] = kDigits[bytes[i] & 0x0F];
    }
    return hex;
}

std::string HexCrc32(std::uint32_t crc) {
    char text[9];
    std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(crc));
    return text;
}

ImageHasher::ImageHasher(unsigned kinds) {
    m_result.crc32 = static_cast<std::uint32_t>(crc32_z(0, nullptr, 0));
    m_result.computed = kinds & kAllHashes;
    try {
        if (kinds & kHashMd5) m_md5 = StartDigest(EVP_md5());
        if (kinds & kHashSha1) m_sha1 = StartDigest(EVP_sha1());
        if (kinds & kHashSha256) m_sha256 = StartDigest(EVP_sha256());
    } catch (...) {
        EVP_MD_CTX_free(m_md5);
        EVP_MD_CTX_free(m_sha1);
        throw;
    }
}

ImageHasher::~ImageHasher() {
    EVP_MD_CTX_free(m_md5);
    EVP_MD_CTX_free(m_sha1);
    EVP_MD_CTX_free(m_sha256);
}

void ImageHasher::Update(const std::uint8_t* data, std::size_t count) {
    if (count == 0) return;
    m_result.size += count;
    m_result.crc32 = static_cast<std::uint32_t>(crc32_z(m_result.crc32, data, count));
    for (EVP_MD_CTX* context : {m_md5, m_sha1, m_sha256})
        if (context != nullptr && EVP_DigestUpdate(context, data, count) != 1)
            throw OperationError("the crypto library failed to compute a digest");
}

std::unique_ptr<ImageHasher> ImageHasher::Clone() const {
    auto copy = std::make_unique<ImageHasher>(kHashCrc32);
    copy->m_result = m_result;
    const auto copyContext = [](EVP_MD_CTX* from, EVP_MD_CTX*& to) {
        if (from == nullptr) return;
        to = EVP_MD_CTX_new();
        if (to == nullptr || EVP_MD_CTX_copy_ex(to, from) != 1)
            throw OperationError("the crypto library cannot compute digests");
    };
    copyContext(m_md5, copy->m_md5);
    copyContext(m_sha1, copy->m_sha1);
    copyContext(m_sha256, copy->m_sha256);
    return copy;
}

Digests ImageHasher::Finish() {
    FinishDigest(m_md5, m_result.md5.data());
    FinishDigest(m_sha1, m_result.sha1.data());
    FinishDigest(m_sha256, m_result.sha256.data());
    return m_result;
}

}  // namespace tarvelo::dat
