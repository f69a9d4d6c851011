#include "patch/image_forms.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/errors.h"
#include "rom/smd_convert.h"
#include "rom/smd_header.h"

namespace tarvelo::patch {

namespace {

constexpr std::size_t kBlock = smd_layout::kBlockSize;
constexpr std::size_t kHalf = smd_layout::kHalfBlockSize;
constexpr std::size_t kHeader = smd_layout::kHeaderSize;

void SwapPairs(std::vector<std::uint8_t>& bytes) {
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) std::swap(bytes[i], bytes[i + 1]);
}

// The inverse of DeinterleaveSmdBlock: odd bytes to the first half, even ones to the second.
void InterleaveSmdBlock(const std::uint8_t* in, std::uint8_t* out) {
    for (std::size_t j = 0; j < kHalf; ++j) {
        out[j] = in[2 * j + 1];
        out[kHalf + j] = in[2 * j];
    }
}

}  // namespace

std::vector<std::uint8_t> PlainFromBytes(std::span<const std::uint8_t> bytes, FileKind kind) {
    if (kind == FileKind::kSwapped) {
        std::vector<std::uint8_t> plain(bytes.begin(), bytes.end());
        SwapPairs(plain);
        return plain;
    }
    if (kind != FileKind::kSmd) return {bytes.begin(), bytes.end()};
    if (bytes.empty()) throw IoError(io_code::kReadBeyondEnd);
    const std::int32_t blocks = SmdBlockCount(bytes[smd_layout::kBlockCountOffset],
                                              static_cast<std::int64_t>(bytes.size()));
    const std::size_t size = static_cast<std::size_t>(std::max(blocks, 0)) * kBlock;
    if (bytes.size() < kHeader || bytes.size() - kHeader < size)
        throw IoError(io_code::kReadBeyondEnd);
    std::vector<std::uint8_t> plain(size);
    for (std::size_t at = 0; at < size; at += kBlock)
        DeinterleaveSmdBlock(bytes.data() + kHeader + at, plain.data() + at);
    return plain;
}

std::vector<std::uint8_t> BytesInForm(std::vector<std::uint8_t> plain, FileKind kind,
                                      std::span<const std::uint8_t> smdHeader,
                                      std::size_t* padding) {
    if (padding != nullptr) *padding = 0;
    if (kind == FileKind::kSwapped) {
        SwapPairs(plain);
        return plain;
    }
    if (kind != FileKind::kSmd) return plain;
    const std::size_t blocks = (plain.size() + kBlock - 1) / kBlock;
    if (padding != nullptr) *padding = blocks * kBlock - plain.size();
    plain.resize(blocks * kBlock, 0);
    std::vector<std::uint8_t> smd(kHeader + plain.size(), 0);
    std::copy_n(smdHeader.begin(), std::min(smdHeader.size(), kHeader), smd.begin());
    smd[smd_layout::kBlockCountOffset] = static_cast<std::uint8_t>(blocks & 0xFF);
    for (std::size_t at = 0; at < plain.size(); at += kBlock)
        InterleaveSmdBlock(plain.data() + at, smd.data() + kHeader + at);
    return smd;
}

}  // namespace tarvelo::patch
