#include "rom/rom_header.h"

#include <algorithm>
#include <cerrno>
#include <functional>
#include <limits>
#include <memory>
#include <optional>

#include "platform/byte_file.h"
#include "platform/errors.h"
#include "rom/byte_order.h"
#include "rom/checksum.h"
#include "rom/header_fields.h"
#include "rom/rom_layout.h"

namespace tarvelo {

namespace {

using namespace rom_layout;

// The header's bytes, read at once, and handed out field by field in file order: a field that
// runs past the end of the file is "Read beyond end of file", as reading it from the file is.
class HeaderBytes final {
  public:
    HeaderBytes(ByteFile& file, std::int64_t fileSize) : m_path(file.path()) {
        const std::int64_t inFile = std::clamp<std::int64_t>(
            fileSize - kPlatformOffset, 0, static_cast<std::int64_t>(sizeof m_bytes));
        m_available = static_cast<std::size_t>(inFile);
        if (m_available == 0) return;
        file.Seek(kPlatformOffset);
        file.ReadExact(m_bytes, m_available);
    }

    void Seek(std::int64_t offset) { m_at = static_cast<std::size_t>(offset - kPlatformOffset); }

    const std::uint8_t* Take(std::size_t size) {
        if (size > m_available || m_at > m_available - size)
            throw IoError(io_code::kReadBeyondEnd, m_path);
        const std::uint8_t* at = m_bytes + m_at;
        m_at += size;
        return at;
    }
    std::string Field(std::size_t size) {
        const std::uint8_t* at = Take(size);
        return std::string(reinterpret_cast<const char*>(at), size);
    }
    std::int32_t Signed32() { return static_cast<std::int32_t>(ReadBigEndian32(Take(4))); }

  private:
    const std::string& m_path;  // the file's, which outlives the header
    std::uint8_t m_bytes[kDataOffset - kPlatformOffset];
    std::size_t m_available = 0;
    std::size_t m_at = 0;
};

// The sum streams the game data through one buffer of this size, which stays in the cache;
// memory use does not grow with the file.
constexpr std::size_t kChunkBytes = std::size_t{256} << 10;
static_assert(kChunkBytes % 2 == 0, "chunks keep the byte pairs of the sum together");

std::uint8_t* ChunkBuffer() {
    thread_local const std::unique_ptr<std::uint8_t[]> buffer =
        std::make_unique_for_overwrite<std::uint8_t[]>(kChunkBytes);
    return buffer.get();
}

// The sum of `count` bytes from the file's position on; nullopt once `stop` says so.
std::optional<std::uint32_t> ChecksumOfStream(ByteFile& file, std::size_t count,
                                              const std::function<bool()>& stop = {}) {
    std::uint8_t* const buffer = ChunkBuffer();
    std::uint32_t sum = 0;  // wraps mod 2^32, as the sum of the whole range does
    for (std::size_t done = 0; done < count;) {
        if (stop && stop()) return std::nullopt;
        const std::size_t chunk = std::min(kChunkBytes, count - done);
        file.ReadExact(buffer, chunk);
        sum += ChecksumOfRange(buffer, chunk, static_cast<std::int64_t>(done));
        done += chunk;
    }
    return sum;
}

}  // namespace

namespace {

// The fields of the header; the file is at kDataOffset after.
iBIN_ ReadFieldsFrom(ByteFile& file) {
    const FileIdentity source = file.Identity();
    HeaderBytes header(file, source.size);
    iBIN_ record = DecodeHeaderFields(header);
    if (source.size > std::numeric_limits<std::int32_t>::max()) throw IoError(EFBIG, file.path());
    record.Source = source;
    record.FileSize = static_cast<std::int32_t>(source.size);
    return record;
}

}  // namespace

iBIN_ ReadRomHeader(const std::string& path) {
    ByteFile file = ByteFile::OpenRead(path);
    iBIN_ record = ReadFieldsFrom(file);
    const auto count = static_cast<std::size_t>(record.FileSize - kDataOffset);
    record.FileCrc = static_cast<std::uint16_t>(*ChecksumOfStream(file, count) & 0xFFFF);
    file.Close();
    return record;
}

iBIN_ ReadRomHeaderFields(const std::string& path) {
    ByteFile file = ByteFile::OpenRead(path);
    return ReadFieldsFrom(file);
}

std::optional<std::uint16_t> ComputeFileChecksum(const std::string& path,
                                                 const FileIdentity& source,
                                                 const std::function<bool()>& stop) {
    ByteFile file = ByteFile::OpenRead(path);
    if (file.Identity() != source) throw OperationError(kFileChangedText);
    file.Seek(kDataOffset);
    const auto count = static_cast<std::size_t>(source.size - kDataOffset);
    const std::optional<std::uint32_t> sum = ChecksumOfStream(file, count, stop);
    if (!sum) return std::nullopt;
    return static_cast<std::uint16_t>(*sum & 0xFFFF);
}

std::int32_t RomImageSize(const ByteFile& file) {
    const std::int64_t size = file.Size();
    if (size < kDataOffset) throw IoError(io_code::kReadBeyondEnd, file.path());
    if (size > std::numeric_limits<std::int32_t>::max()) throw IoError(EFBIG, file.path());
    return static_cast<std::int32_t>(size);
}

bool WriteHeaderChecksum(const std::string& path, std::uint16_t checksum,
                         const FileIdentity& source, ChosenBy chosenBy,
                         const std::string& walkFolder) {
    std::uint8_t stored[2];
    WriteBigEndian16(stored, checksum);
    const bool walked = chosenBy == ChosenBy::kWalk;
    ByteFile file =
        walked ? ByteFile::OpenReadWriteBeneath(walkFolder, path) : ByteFile::OpenReadWrite(path);
    const FileIdentity now = file.Identity();
    if (walked && !IsOwnFile(now)) throw OperationError(kOtherOwnerText);
    if (now != source || now.size < rom_layout::kHdrCrcOffset + std::int64_t{sizeof stored})
        return false;
    file.Seek(rom_layout::kHdrCrcOffset);
    file.Write(stored, sizeof stored);
    file.Close();
    return true;
}

}  // namespace tarvelo
