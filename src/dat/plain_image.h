#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "dat/byte_source.h"
#include "dat/image_hashes.h"

namespace tarvelo::dat {

// How a file holds its cartridge image.
enum class ImageLayout {
    kPlain,        // as the cartridge holds it (also any file that is none of the others)
    kSmd,          // 512-byte copier header, then interleaved 16 KiB blocks
    kByteSwapped,  // the bytes of every pair exchanged
};

// "plain", "smd", "byte-swapped".
const char* LayoutName(ImageLayout layout);

// The bytes LayoutOfHead needs to decide: the copier header and one whole SMD block.
inline constexpr std::size_t kLayoutHeadSize = 512 + 16384;

// The layout that an image's first bytes show; `head` holds min(kLayoutHeadSize, stream size)
// bytes.
ImageLayout LayoutOfHead(const std::uint8_t* head, std::size_t size);

struct HashedImage {
    ImageLayout layout = ImageLayout::kPlain;
    ImageHashes hashes;
};

// Reads the stream to its end and hashes the plain image it holds: a plain image as it is, an
// SMD image de-interleaved (its whole blocks; the copier header and a partial last block are
// no cartridge data), a byte-swapped image swapped back. A fixed buffer, whatever the size.
HashedImage HashPlainImage(ByteSource& source, unsigned kinds = kAllHashes);

}  // namespace tarvelo::dat
