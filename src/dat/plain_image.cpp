#include "dat/plain_image.h"

#include <cstring>
#include <memory>
#include <span>
#include <utility>

#include "rom/smd_convert.h"
#include "rom/smd_header.h"

namespace tarvelo::dat {

namespace {

constexpr std::size_t kBlock = smd_layout::kBlockSize;
constexpr std::size_t kSmdHeader = smd_layout::kHeaderSize;
constexpr std::size_t kChunk = 16 * kBlock;
static_assert(kChunk >= kKindProbeSize && kChunk % 2 == 0 && kKindProbeSize % 2 == 0);

void SwapPairs(std::uint8_t* data, std::size_t count) {
    for (std::size_t i = 0; i + 1 < count; i += 2) std::swap(data[i], data[i + 1]);
}

// The file kinds' reader as a source of chunks.
class PlainFileSource final : public ByteSource {
  public:
    PlainFileSource(const std::string& path, FileKind kind) : m_reader(path, kind) {}
    std::size_t Read(std::uint8_t* buffer, std::size_t capacity) override {
        return m_reader.Read(buffer, capacity);
    }

  private:
    PlainImageReader m_reader;
};

}  // namespace

HashedImage HashPlainImageFile(const std::string& path, unsigned kinds) {
    HashedImage result;
    result.kind = KindOfFile(path, NameRules::kCommandLine);
    PlainFileSource source(path, result.kind);
    const auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(kChunk);
    ImageHasher hasher(kinds);
    while (const std::size_t got = source.Read(buffer.get(), kChunk))
        hasher.Update(buffer.get(), got);
    result.hashes = hasher.Finish();
    return result;
}

HashedImage HashPlainImage(ByteSource& source, const std::string& name, unsigned kinds) {
    // Not cleared: only what a stream fills is ever read, and a short one touches few pages.
    const auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(2 * kChunk);
    std::uint8_t* in = buffer.get();
    std::uint8_t* out = buffer.get() + kChunk;
    ImageHasher hasher(kinds);
    HashedImage result;

    std::size_t got = ReadFully(source, in, kKindProbeSize);
    result.kind = KindOfBytes(std::span<const std::uint8_t>(in, got),
                              ImageNameOf(name, NameRules::kCommandLine));
    switch (result.kind) {
        case FileKind::kPlain:
        case FileKind::kNone:
            while (got != 0) {
                hasher.Update(in, got);
                got = source.Read(in, kChunk);
            }
            break;
        case FileKind::kSwapped:
            // Chunks of even length keep every pair inside one chunk.
            while (got != 0) {
                SwapPairs(in, got);
                hasher.Update(in, got);
                got = ReadFully(source, in, kChunk);
            }
            break;
        case FileKind::kSmd: {
            got = got > kSmdHeader ? got - kSmdHeader : 0;
            std::memmove(in, in + kSmdHeader, got);
            got += ReadFully(source, in + got, kChunk - got);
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
