#include "rom/file_kind.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <string>
#include <utility>

#include "platform/errors.h"
#include "platform/paths.h"
#include "rom/rom_layout.h"
#include "rom/smd_convert.h"
#include "rom/smd_header.h"

namespace tarvelo {

namespace {

constexpr std::size_t kCopierMarkOffset = 8;
constexpr std::uint8_t kCopierMark[] = {0xAA, 0xBB};
constexpr std::size_t kHeaderOffset = 0x100;
constexpr char kConsoleName[] = "SEGA";
constexpr std::size_t kConsoleNameSize = 4;
constexpr char kDiscMark[] = "SEGADISCSYSTEM";
constexpr std::size_t kDiscMarkSize = sizeof kDiscMark - 1;
constexpr std::size_t kRawSectorMarkOffset = 0x10;  // after a raw sector's sync and address

bool HasAt(std::span<const std::uint8_t> bytes, std::size_t offset, const void* text,
           std::size_t size) {
    return bytes.size() >= offset + size && std::memcmp(bytes.data() + offset, text, size) == 0;
}

// "SEGA" at 0x100, or at 0x101 after a leading blank as some images have it.
bool HasConsoleHeader(std::span<const std::uint8_t> image) {
    return HasAt(image, kHeaderOffset, kConsoleName, kConsoleNameSize) ||
           HasAt(image, kHeaderOffset + 1, kConsoleName, kConsoleNameSize);
}

// The header area with the bytes of each word exchanged.
std::vector<std::uint8_t> SwappedHeaderArea(std::span<const std::uint8_t> head) {
    const std::size_t end = std::min<std::size_t>(head.size(), kHeaderOffset + 0x10) & ~1u;
    std::vector<std::uint8_t> area(head.begin(), head.begin() + static_cast<std::ptrdiff_t>(end));
    for (std::size_t i = 0; i + 1 < area.size(); i += 2) std::swap(area[i], area[i + 1]);
    return area;
}

// The start of the first block de-interleaved, far enough to hold the header's first field.
std::vector<std::uint8_t> FirstBlockHeaderArea(std::span<const std::uint8_t> head) {
    using namespace smd_layout;
    constexpr std::size_t kPlainBytes = kHeaderOffset + 0x10;
    constexpr std::size_t kNeeded = kHeaderSize + kHalfBlockSize + kPlainBytes / 2;
    static_assert(kNeeded <= kKindProbeSize);
    if (head.size() < kNeeded) return {};
    const std::uint8_t* low = head.data() + kHeaderSize;
    const std::uint8_t* high = low + kHalfBlockSize;
    std::vector<std::uint8_t> plain(kPlainBytes);
    for (std::size_t j = 0; j < kPlainBytes / 2; ++j) {
        plain[2 * j] = high[j];
        plain[2 * j + 1] = low[j];
    }
    return plain;
}

}  // namespace

ImageName ImageNameOf(const std::string& path) {
    const std::string ext = UpperAscii(ExtensionOf(path));
    if (ext == ".BIN" || ext == ".GEN" || ext == ".MD") return ImageName::kPlain;
    if (ext == ".SMD") return ImageName::kSmd;
    return ImageName::kNone;
}

namespace {

struct KindWords {
    const char* text;
    const char* name;
};

KindWords WordsOf(FileKind kind) {
    switch (kind) {
        case FileKind::kPlain:
            return {"plain image", "plain"};
        case FileKind::kSmd:
            return {"SMD image", "smd"};
        case FileKind::kSwapped:
            return {"byte-swapped image", "byte-swapped"};
        case FileKind::kDisc:
            return {"disc image", "disc"};
        case FileKind::kNone:
            break;
    }
    return {"no cartridge image", "none"};
}

}  // namespace

const char* KindText(FileKind kind) {
    return WordsOf(kind).text;
}

const char* KindName(FileKind kind) {
    return WordsOf(kind).name;
}

bool IsAsNamed(FileKind kind, const std::string& path) {
    const ImageName name = ImageNameOf(path);
    return (kind == FileKind::kPlain && name == ImageName::kPlain) ||
           (kind == FileKind::kSmd && name == ImageName::kSmd);
}

std::string DescribeKind(FileKind kind, const std::string& path) {
    std::string words = KindText(kind);
    const bool named = ImageNameOf(path) != ImageName::kNone;
    if (named && !IsAsNamed(kind, path) && kind != FileKind::kSwapped && kind != FileKind::kDisc &&
        kind != FileKind::kNone)
        words += " named " + ExtensionOf(path);
    return words;
}

FileKind KindOfBytes(std::span<const std::uint8_t> head, ImageName name) {
    if (HasAt(head, 0, kDiscMark, kDiscMarkSize) ||
        HasAt(head, kRawSectorMarkOffset, kDiscMark, kDiscMarkSize))
        return FileKind::kDisc;
    const bool smd = HasAt(head, kCopierMarkOffset, kCopierMark, sizeof kCopierMark) ||
                     HasConsoleHeader(FirstBlockHeaderArea(head));
    const bool plain = HasConsoleHeader(head);
    if (smd && plain) return name == ImageName::kPlain ? FileKind::kPlain : FileKind::kSmd;
    if (smd) return FileKind::kSmd;
    if (plain) return FileKind::kPlain;
    if (HasConsoleHeader(SwappedHeaderArea(head))) return FileKind::kSwapped;
    switch (name) {
        case ImageName::kPlain:
            return FileKind::kPlain;
        case ImageName::kSmd:
            return FileKind::kSmd;
        case ImageName::kNone:
            break;
    }
    return FileKind::kNone;
}

FileExamination ExamineBytes(std::span<const std::uint8_t> head, ImageName name) {
    FileExamination examination;
    examination.kind = KindOfBytes(head, name);
    examination.size = static_cast<std::int64_t>(head.size());
    switch (examination.kind) {
        case FileKind::kPlain:
            examination.headerFound = HasConsoleHeader(head);
            break;
        case FileKind::kSmd:
            examination.headerFound =
                HasAt(head, kCopierMarkOffset, kCopierMark, sizeof kCopierMark) ||
                HasConsoleHeader(FirstBlockHeaderArea(head));
            break;
        case FileKind::kSwapped:
        case FileKind::kDisc:  // found by its own mark
            examination.headerFound = true;
            break;
        case FileKind::kNone:
            break;
    }
    return examination;
}

FileExamination ExamineFile(const std::string& path) {
    ByteFile file = ByteFile::OpenRead(path);
    const std::int64_t size = file.Size();
    std::vector<std::uint8_t> head(
        static_cast<std::size_t>(std::clamp<std::int64_t>(size, 0, kKindProbeSize)));
    file.ReadExact(head.data(), head.size());
    file.Close();
    FileExamination examination = ExamineBytes(head, ImageNameOf(path));
    examination.size = size;
    return examination;
}

FileKind KindOfFile(const std::string& path) {
    return ExamineFile(path).kind;
}

std::string ShortFileText(std::int64_t size) {
    if (size <= 0) return "empty file";
    if (size >= rom_layout::kDataOffset) return {};  // the header ends where the data starts
    return "too short for a cartridge header (" + std::to_string(size) +
           (size == 1 ? " byte)" : " bytes)");
}

PlainImageReader::PlainImageReader(const std::string& path, FileKind kind)
    : m_file(ByteFile::OpenRead(path)), m_kind(kind) {
    const std::int64_t fileSize = m_file.Size();
    if (m_kind == FileKind::kSmd) {
        std::uint8_t countByte = 0;
        if (fileSize > 0) countByte = m_file.ReadByte();
        m_size = std::int64_t{SmdBlockCount(countByte, fileSize)} * smd_layout::kBlockSize;
        m_file.Seek(smd_layout::kHeaderSize);
        m_raw.resize(smd_layout::kBlockSize);
    } else {
        m_size = fileSize;
    }
    m_chunk.reserve(smd_layout::kBlockSize);
}

void PlainImageReader::Refill() {
    constexpr std::size_t kChunk = smd_layout::kBlockSize;
    const auto left = static_cast<std::size_t>(
        std::min<std::int64_t>(m_size - m_delivered, static_cast<std::int64_t>(kChunk)));
    m_chunkUsed = 0;
    if (m_kind == FileKind::kSmd) {
        // A block is read whole even when less of it is asked for.
        m_file.ReadExact(m_raw.data(), m_raw.size());
        m_chunk.resize(kChunk);
        DeinterleaveSmdBlock(m_raw.data(), m_chunk.data());
        return;
    }
    m_chunk.resize(left);
    m_file.ReadExact(m_chunk.data(), left);
    // Chunks are even-sized until the last, so pairs never straddle two chunks.
    if (m_kind == FileKind::kSwapped)
        for (std::size_t i = 0; i + 1 < left; i += 2) std::swap(m_chunk[i], m_chunk[i + 1]);
}

std::size_t PlainImageReader::Read(std::uint8_t* buffer, std::size_t count) {
    std::size_t copied = 0;
    while (copied < count && m_delivered < m_size) {
        if (m_chunkUsed == m_chunk.size()) Refill();
        const std::size_t take = std::min({count - copied, m_chunk.size() - m_chunkUsed,
                                           static_cast<std::size_t>(m_size - m_delivered)});
        std::memcpy(buffer + copied, m_chunk.data() + m_chunkUsed, take);
        m_chunkUsed += take;
        copied += take;
        m_delivered += static_cast<std::int64_t>(take);
    }
    return copied;
}

std::vector<std::uint8_t> ReadPlainImage(const std::string& path, FileKind kind) {
    PlainImageReader reader(path, kind);
    if (reader.size() > std::numeric_limits<std::int32_t>::max()) throw IoError(EFBIG, path);
    std::vector<std::uint8_t> image(static_cast<std::size_t>(reader.size()));
    std::size_t filled = 0;
    while (filled < image.size()) {
        const std::size_t got = reader.Read(image.data() + filled, image.size() - filled);
        if (got == 0) throw IoError(io_code::kReadBeyondEnd, path);
        filled += got;
    }
    return image;
}

}  // namespace tarvelo
