#include "dat/image_hashes.h"

#include <openssl/evp.h>
#include <zlib.h>

#include "platform/errors.h"
#include "platform/hex_text.h"

namespace tarvelo::dat {

namespace {

template <typename Context>
Context StartDigest(const EVP_MD* type) {
    Context context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), type, nullptr) != 1)
        throw OperationError("the crypto library cannot compute digests");
    return context;
}

void FinishDigest(EVP_MD_CTX* context, std::uint8_t* out) {
    if (context != nullptr && EVP_DigestFinal_ex(context, out, nullptr) != 1)
        throw OperationError("the crypto library failed to finish a digest");
}

}  // namespace

std::string HexDigest(const std::uint8_t* bytes, std::size_t count) {
    return HexOfBytes(std::span(bytes, count), HexCase::kLower);
}

ImageHasher::ImageHasher(unsigned kinds) {
    m_result.crc32 = static_cast<std::uint32_t>(crc32_z(0, nullptr, 0));
    m_result.computed = kinds & kAllHashes;
    if (kinds & kHashMd5) m_md5 = StartDigest<DigestContext>(EVP_md5());
    if (kinds & kHashSha1) m_sha1 = StartDigest<DigestContext>(EVP_sha1());
    if (kinds & kHashSha256) m_sha256 = StartDigest<DigestContext>(EVP_sha256());
}

void ImageHasher::FreeDigestContext::operator()(evp_md_ctx_st* context) const {
    EVP_MD_CTX_free(context);
}

void ImageHasher::Update(const std::uint8_t* data, std::size_t count) {
    if (count == 0) return;
    m_result.size += count;
    m_result.crc32 = static_cast<std::uint32_t>(crc32_z(m_result.crc32, data, count));
    for (EVP_MD_CTX* context : {m_md5.get(), m_sha1.get(), m_sha256.get()})
        if (context != nullptr && EVP_DigestUpdate(context, data, count) != 1)
            throw OperationError("the crypto library failed to compute a digest");
}

std::unique_ptr<ImageHasher> ImageHasher::Clone() const {
    auto copy = std::make_unique<ImageHasher>(kHashCrc32);
    copy->m_result = m_result;
    const auto copyContext = [](const DigestContext& from, DigestContext& to) {
        if (!from) return;
        to.reset(EVP_MD_CTX_new());
        if (!to || EVP_MD_CTX_copy_ex(to.get(), from.get()) != 1)
            throw OperationError("the crypto library cannot compute digests");
    };
    copyContext(m_md5, copy->m_md5);
    copyContext(m_sha1, copy->m_sha1);
    copyContext(m_sha256, copy->m_sha256);
    return copy;
}

Digests ImageHasher::Finish() {
    FinishDigest(m_md5.get(), m_result.md5.data());
    FinishDigest(m_sha1.get(), m_result.sha1.data());
    FinishDigest(m_sha256.get(), m_result.sha256.data());
    return m_result;
}

}  // namespace tarvelo::dat
