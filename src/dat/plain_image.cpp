#include "dat/plain_image.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "rom/smd_convert.h"
#include "rom/smd_header.h"

namespace tarvelo::dat {

namespace {

constexpr std::size_t kBlock = smd_layout::kBlockSize;
constexpr std::size_t kSmdHeader = smd_layout::kHeaderSize;
constexpr std::size_t kChunkBlocks = 16;
constexpr std::size_t kChunk = kChunkBlocks * kBlock;
static_assert(kLayoutHeadSize == kSmdHeader + kBlock);
static_assert(kChunk >= kLayoutHeadSize && kChunk % 2 == 0);

constexpr std::size_t kHeaderOffset = 0x100;
constexpr std::size_t kSmdMarkOffset = 8;

// The console's name at the start of the header: "SEGA MEGA DRIVE", "SEGA GENESIS", " SEGA...".
bool StartsWithConsoleName(const std::uint8_t* header) {
    return std::memcmp(header, "SEGA", 4) == 0 || std::memcmp(header, " SEGA", 5) == 0;
}

void SwapPairs(std::uint8_t* data, std::size_t count) {
    for (std::size_t i = 0; i + 1 < count; i += 2) std::swap(data[i], data[i + 1]);
}

}  // namespace

const char* LayoutName(ImageLayout layout) {
    switch (layout) {
        case ImageLayout::kPlain:
            return "plain";
        case ImageLayout::kSmd:
            return "smd";
        case ImageLayout::kByteSwapped:
            return "byte-swapped";
    }
    return "plain";
}

ImageLayout LayoutOfHead(const std::uint8_t* head, std::size_t size) {
    if (size >= kHeaderOffset + 5) {
        if (StartsWithConsoleName(head + kHeaderOffset)) return ImageLayout::kPlain;
        std::uint8_t swapped[6];
        std::memcpy(swapped, head + kHeaderOffset, sizeof swapped);
        SwapPairs(swapped, sizeof swapped);
        if (StartsWithConsoleName(swapped)) return ImageLayout::kByteSwapped;
    }
    if (size < kLayoutHeadSize) return ImageLayout::kPlain;
    if (head[kSmdMarkOffset] == 0xAA && head[kSmdMarkOffset + 1] == 0xBB) return ImageLayout::kSmd;
    std::vector<std::uint8_t> block(kBlock);
    DeinterleaveSmdBlock(head + kSmdHeader, block.data());
    return StartsWithConsoleName(block.data() + kHeaderOffset) ? ImageLayout::kSmd
                                                               : ImageLayout::kPlain;
}

HashedImage HashPlainImage(ByteSource& source, unsigned kinds) {
    std::vector<std::uint8_t> buffer(2 * kChunk);
    std::uint8_t* in = buffer.data();
    std::uint8_t* out = buffer.data() + kChunk;
    ImageHasher hasher(kinds);
    HashedImage result;

    std::size_t got = ReadFully(source, in, kLayoutHeadSize);
    result.layout = LayoutOfHead(in, got);
    switch (result.layout) {
        case ImageLayout::kPlain:
            while (got != 0) {
                hasher.Update(in, got);
                got = source.Read(in, kChunk);
            }
            break;
        case ImageLayout::kByteSwapped:
            // Whole chunks of even length keep every pair inside one chunk.
            while (got != 0) {
                SwapPairs(in, got);
                hasher.Update(in, got);
                got = ReadFully(source, in, kChunk);
            }
            break;
        case ImageLayout::kSmd: {
            std::memmove(in, in + kSmdHeader, kBlock);
            got = kBlock + ReadFully(source, in + kBlock, kChunk - kBlock);
            while (got >= kBlock) {
                const std::size_t blocks = got / kBlock;
                for (std::size_t b = 0; b < blocks; ++b)
                    DeinterleaveSmdBlock(in + b * kBlock, out + b * kBlock);
                hasher.Update(out, blocks * kBlock);
                if (got < kChunk) break;
                got = ReadFully(source, in, kChunk);
            }
            // Read the rest, so that a failing source is still reported.
            while (source.Read(in, kChunk) != 0) {
            }
            break;
        }
    }
    result.hashes = hasher.Finish();
    return result;
}

}  // namespace tarvelo::dat
