#include "dat/seven_zip_header.h"

#include <lzma.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dat/archive_reader.h"

namespace tarvelo::dat {

namespace {

// The listing is not one this reader can follow: libarchive decides.
struct CannotFollow {};

// The property ids of a 7z listing.
enum : std::uint64_t {
    kEnd = 0x00,
    kHeader = 0x01,
    kArchiveProperties = 0x02,
    kAdditionalStreamsInfo = 0x03,
    kMainStreamsInfo = 0x04,
    kFilesInfo = 0x05,
    kPackInfo = 0x06,
    kUnpackInfo = 0x07,
    kSubStreamsInfo = 0x08,
    kSize = 0x09,
    kCrc = 0x0A,
    kFolder = 0x0B,
    kCodersUnpackSize = 0x0C,
    kNumUnpackStream = 0x0D,
    kEncodedHeader = 0x17,
};

// A folder holds a few coders; more is no real archive and only costs.
constexpr std::uint64_t kMaxCoders = 64;

[[noreturn]] void TooManyEntries() {
    throw ArchiveError("declares more than " + std::to_string(kMaxSevenZipEntries) +
                       " entries, more than any real archive; it is not checked");
}

std::uint64_t Bounded(std::uint64_t count) {
    if (count > kMaxSevenZipEntries) TooManyEntries();
    return count;
}

// The listing's bytes one at a time, from a function that fills a buffer (0 at the end).
class ListingBytes {
  public:
    explicit ListingBytes(std::function<std::size_t(std::uint8_t*, std::size_t)> fill)
        : m_fill(std::move(fill)) {}

    std::uint8_t Byte() {
        if (m_at == m_held) {
            m_held = m_fill(m_buffer.data(), m_buffer.size());
            m_at = 0;
            if (m_held == 0) throw CannotFollow{};
        }
        return m_buffer[m_at++];
    }
    // A number as the listing writes it: the first byte's high bits count the bytes after it.
    std::uint64_t Number() {
        const std::uint8_t first = Byte();
        std::uint64_t value = 0;
        int extra = 0;
        while (extra < 8 && (first & (0x80 >> extra)) != 0) ++extra;
        for (int i = 0; i < extra; ++i) value |= std::uint64_t{Byte()} << (8 * i);
        if (extra < 8) value |= std::uint64_t(first & ((0x80 >> extra) - 1)) << (8 * extra);
        return value;
    }
    void Skip(std::uint64_t count) {
        for (; count != 0; --count) Byte();
    }

  private:
    std::function<std::size_t(std::uint8_t*, std::size_t)> m_fill;
    std::vector<std::uint8_t> m_buffer = std::vector<std::uint8_t>(1 << 16);
    std::size_t m_held = 0, m_at = 0;
};

struct Coder {
    std::vector<std::uint8_t> id;
    std::vector<std::uint8_t> properties;
};

struct Folder {
    std::vector<Coder> coders;
    std::uint64_t unpackSize = 0;  // of its last output, the folder's result
    bool hasCrc = false;
};

struct StreamsInfo {
    std::uint64_t packPosition = 0;
    std::vector<std::uint64_t> packSizes;
    std::vector<Folder> folders;
};

// CRCs of `count` items; which items have one.
std::vector<bool> ReadDigests(ListingBytes& in, std::uint64_t count) {
    std::vector<bool> defined(count, true);
    if (in.Byte() == 0) {
        std::uint8_t bits = 0;
        for (std::uint64_t i = 0; i < count; ++i) {
            if (i % 8 == 0) bits = in.Byte();
            defined[i] = (bits & (0x80 >> (i % 8))) != 0;
        }
    }
    for (const bool has : defined)
        if (has) in.Skip(4);
    return defined;
}

Folder ReadFolder(ListingBytes& in, std::uint64_t& outputs) {
    Folder folder;
    const std::uint64_t coders = in.Number();
    if (coders == 0 || coders > kMaxCoders) throw CannotFollow{};
    std::uint64_t inputs = 0;
    outputs = 0;
    for (std::uint64_t c = 0; c < coders; ++c) {
        const std::uint8_t flags = in.Byte();
        if ((flags & 0x80) != 0) throw CannotFollow{};  // alternative methods: never written
        Coder coder;
        for (int i = 0; i < (flags & 0x0F); ++i) coder.id.push_back(in.Byte());
        const bool complex = (flags & 0x10) != 0;
        inputs += complex ? in.Number() : 1;
        outputs += complex ? in.Number() : 1;
        if (inputs > kMaxCoders || outputs > kMaxCoders) throw CannotFollow{};
        if ((flags & 0x20) != 0) {
            const std::uint64_t size = in.Number();
            if (size > 256) throw CannotFollow{};
            for (std::uint64_t i = 0; i < size; ++i) coder.properties.push_back(in.Byte());
        }
        folder.coders.push_back(std::move(coder));
    }
    if (outputs == 0) throw CannotFollow{};
    const std::uint64_t bindPairs = outputs - 1;
    if (inputs < bindPairs) throw CannotFollow{};
    for (std::uint64_t b = 0; b < bindPairs; ++b) {
        in.Number();
        in.Number();
    }
    const std::uint64_t packed = inputs - bindPairs;
    if (packed > 1)
        for (std::uint64_t p = 0; p < packed; ++p) in.Number();
    return folder;
}

void ReadUnpackInfo(ListingBytes& in, StreamsInfo& info) {
    if (in.Number() != kFolder) throw CannotFollow{};
    const std::uint64_t count = Bounded(in.Number());
    if (in.Byte() != 0) throw CannotFollow{};  // folders kept elsewhere: never written
    std::vector<std::uint64_t> outputs(count);
    for (std::uint64_t f = 0; f < count; ++f) info.folders.push_back(ReadFolder(in, outputs[f]));
    if (in.Number() != kCodersUnpackSize) throw CannotFollow{};
    for (std::uint64_t f = 0; f < count; ++f)
        for (std::uint64_t o = 0; o < outputs[f]; ++o) info.folders[f].unpackSize = in.Number();
    for (;;) {
        const std::uint64_t type = in.Number();
        if (type == kEnd) return;
        if (type != kCrc) throw CannotFollow{};
        const std::vector<bool> defined = ReadDigests(in, count);
        for (std::uint64_t f = 0; f < count; ++f) info.folders[f].hasCrc = defined[f];
    }
}

void ReadSubStreamsInfo(ListingBytes& in, const StreamsInfo& info) {
    std::vector<std::uint64_t> streams(info.folders.size(), 1);
    for (;;) {
        const std::uint64_t type = in.Number();
        if (type == kEnd) return;
        if (type == kNumUnpackStream) {
            std::uint64_t total = 0;
            for (std::uint64_t& count : streams) total += count = Bounded(in.Number());
            Bounded(total);
        } else if (type == kSize) {
            for (const std::uint64_t count : streams)
                for (std::uint64_t s = 1; s < count; ++s) in.Number();
        } else if (type == kCrc) {
            std::uint64_t unknown = 0;
            for (std::size_t f = 0; f < streams.size(); ++f)
                if (streams[f] != 1 || !info.folders[f].hasCrc) unknown += streams[f];
            ReadDigests(in, unknown);
        } else {
            throw CannotFollow{};
        }
    }
}

StreamsInfo ReadStreamsInfo(ListingBytes& in) {
    StreamsInfo info;
    for (;;) {
        const std::uint64_t type = in.Number();
        if (type == kEnd) return info;
        if (type == kPackInfo) {
            info.packPosition = in.Number();
            const std::uint64_t count = Bounded(in.Number());
            for (;;) {
                const std::uint64_t part = in.Number();
                if (part == kEnd) break;
                if (part == kSize) {
                    for (std::uint64_t p = 0; p < count; ++p) info.packSizes.push_back(in.Number());
                } else if (part == kCrc) {
                    ReadDigests(in, count);
                } else {
                    throw CannotFollow{};
                }
            }
        } else if (type == kUnpackInfo) {
            ReadUnpackInfo(in, info);
        } else if (type == kSubStreamsInfo) {
            ReadSubStreamsInfo(in, info);
        } else {
            throw CannotFollow{};
        }
    }
}

// Reads a plain listing as far as its member count, and checks that count.
void CheckPlainListing(ListingBytes& in) {
    if (in.Number() != kHeader) throw CannotFollow{};
    for (;;) {
        const std::uint64_t type = in.Number();
        if (type == kEnd) return;
        if (type == kArchiveProperties) {
            while (in.Number() != kEnd) in.Skip(in.Number());
        } else if (type == kAdditionalStreamsInfo || type == kMainStreamsInfo) {
            ReadStreamsInfo(in);
        } else if (type == kFilesInfo) {
            Bounded(in.Number());
            return;
        } else {
            throw CannotFollow{};
        }
    }
}

[[noreturn]] void ListingTooLarge() {
    throw ArchiveError("its listing unpacks to more than " +
                       std::to_string(kMaxSevenZipListing >> 20) +
                       " MiB, more than any real archive's; it is not checked");
}

// The filter that unpacks a listing packed by `coder`, its dictionary no larger than the
// listing; false for a method other than LZMA and LZMA2.
bool ListingFilter(const Coder& coder, std::uint64_t unpackSize, lzma_filter& filter) {
    static const std::vector<std::uint8_t> kLzma = {0x03, 0x01, 0x01}, kLzma2 = {0x21};
    if (coder.id == kLzma)
        filter.id = LZMA_FILTER_LZMA1;
    else if (coder.id == kLzma2)
        filter.id = LZMA_FILTER_LZMA2;
    else
        return false;
    if (lzma_properties_decode(&filter, nullptr, coder.properties.data(),
                               coder.properties.size()) != LZMA_OK)
        throw CannotFollow{};
    auto* options = static_cast<lzma_options_lzma*>(filter.options);
    options->dict_size = static_cast<std::uint32_t>(
        std::clamp<std::uint64_t>(unpackSize, LZMA_DICT_SIZE_MIN,
                                  std::max<std::uint64_t>(options->dict_size, LZMA_DICT_SIZE_MIN)));
    return true;
}

}  // namespace

bool CheckSevenZipListing(const ReadArchiveAt& readAt, std::int64_t size) {
    static constexpr std::uint8_t kSignature[] = {'7', 'z', 0xBC, 0xAF, 0x27, 0x1C};
    std::uint8_t start[32];
    const auto held = static_cast<std::size_t>(std::min<std::int64_t>(size, sizeof start));
    if (held < sizeof kSignature || readAt(0, start, held) != held ||
        std::memcmp(start, kSignature, sizeof kSignature) != 0)
        return false;
    if (held < sizeof start) return true;
    auto little = [&](int at) {
        std::uint64_t value = 0;
        for (int i = 7; i >= 0; --i) value = value << 8 | start[at + i];
        return value;
    };
    const std::uint64_t offset = little(12), length = little(20);
    const auto room = static_cast<std::uint64_t>(size - 32);
    if (length == 0 || offset > room || length > room - offset) return true;
    if (length > static_cast<std::uint64_t>(kMaxSevenZipListing)) ListingTooLarge();

    // The bytes of a range of the file, as the listing reads them.
    auto range = [&](std::uint64_t from, std::uint64_t count) {
        return [&readAt, from, count, done = std::uint64_t{0}](std::uint8_t* out,
                                                               std::size_t capacity) mutable {
            const auto want =
                static_cast<std::size_t>(std::min<std::uint64_t>(capacity, count - done));
            const std::size_t got =
                want == 0 ? 0 : readAt(static_cast<std::int64_t>(32 + from + done), out, want);
            done += got;
            return got;
        };
    };
    try {
        ListingBytes plain(range(offset, length));
        if (plain.Number() != kEncodedHeader) {
            ListingBytes listing(range(offset, length));
            CheckPlainListing(listing);
            return true;
        }
        const StreamsInfo packed = ReadStreamsInfo(plain);
        if (packed.folders.size() != 1 || packed.packSizes.size() != 1) throw CannotFollow{};
        const Folder& folder = packed.folders[0];
        if (folder.unpackSize > static_cast<std::uint64_t>(kMaxSevenZipListing)) ListingTooLarge();
        lzma_filter filters[2] = {{LZMA_VLI_UNKNOWN, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
        // A listing packed otherwise (or in several steps) is bounded by its size alone.
        if (folder.coders.size() != 1 ||
            !ListingFilter(folder.coders[0], folder.unpackSize, filters[0]))
            return true;
        const std::unique_ptr<void, void (*)(void*)> options(filters[0].options, std::free);
        if (packed.packPosition > room || packed.packSizes[0] > room - packed.packPosition)
            throw CannotFollow{};
        lzma_stream stream = LZMA_STREAM_INIT;
        if (lzma_raw_decoder(&stream, filters) != LZMA_OK) throw CannotFollow{};
        const std::unique_ptr<lzma_stream, void (*)(lzma_stream*)> ending(&stream, lzma_end);
        auto source = range(packed.packPosition, packed.packSizes[0]);
        std::vector<std::uint8_t> input(1 << 16);
        std::uint64_t unpacked = 0;
        bool inputDone = false;
        ListingBytes listing([&](std::uint8_t* out, std::size_t capacity) -> std::size_t {
            const auto wanted = std::min<std::uint64_t>(capacity, folder.unpackSize - unpacked);
            if (wanted == 0) return 0;
            stream.next_out = out;
            stream.avail_out = static_cast<std::size_t>(wanted);
            while (stream.avail_out == wanted) {
                if (stream.avail_in == 0 && !inputDone) {
                    stream.next_in = input.data();
                    stream.avail_in = source(input.data(), input.size());
                    inputDone = stream.avail_in == 0;
                }
                const lzma_ret status = lzma_code(&stream, inputDone ? LZMA_FINISH : LZMA_RUN);
                if (status == LZMA_STREAM_END) break;
                if (status != LZMA_OK) throw CannotFollow{};
                if (inputDone && stream.avail_out == wanted) break;
            }
            const std::size_t got = static_cast<std::size_t>(wanted) - stream.avail_out;
            unpacked += got;
            return got;
        });
        CheckPlainListing(listing);
    } catch (const CannotFollow&) {
    }
    return true;
}

}  // namespace tarvelo::dat
