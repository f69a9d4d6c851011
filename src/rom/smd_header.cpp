#include "rom/smd_header.h"

#include <cerrno>
#include <limits>

#include "platform/byte_file.h"
#include "platform/errors.h"

namespace tarvelo {

std::int32_t SmdBlockCount(std::uint8_t countByte, std::int64_t fileSize) {
    using namespace smd_layout;
    // Beyond 2 GiB the reader refuses the file anyway; keep the count in range.
    if (fileSize > kHeaderSize && fileSize <= std::numeric_limits<std::int32_t>::max()) {
        const std::int64_t whole = (fileSize - kHeaderSize) / kBlockSize;
        if (whole >= 1 && whole % 256 == countByte) return static_cast<std::int32_t>(whole);
    }
    return countByte == 0 ? 256 : countByte;
}

SmdInfo_ ReadSmdHeader(const std::string& path) {
    using namespace smd_layout;
    SmdInfo_ record;
    ByteFile file = ByteFile::OpenRead(path);
    file.Seek(kBlockCountOffset);
    const std::uint8_t countByte = file.ReadByte();
    std::int64_t size = file.Size();
    record.Blocks = SmdBlockCount(countByte, size);
    record.RomSize = static_cast<std::int32_t>(record.Blocks * kBlockSize + kHeaderSize);
    file.Seek(kSplitFlagOffset);
    record.Split = file.ReadByte() == kSplitFlagSet;
    size = file.Size();
    if (size > std::numeric_limits<std::int32_t>::max()) throw IoError(EFBIG, path);
    record.FileSize = static_cast<std::int32_t>(size);
    file.Close();
    return record;
}

}  // namespace tarvelo
