#include "rom/smd_header.h"

#include <limits>

#include "platform/byte_file.h"
#include "platform/errors.h"

namespace tarvelo {

void ReadSmdHeaderInto(const std::string& path, SmdInfo_& record) {
    using namespace smd_layout;
    record = SmdInfo_{};
    ByteFile file = ByteFile::OpenRead(path);
    file.Seek(kBlockCountOffset);
    std::uint8_t blocks = file.ReadByte();
    record.Blocks = blocks == 0 ? 256 : blocks;
    record.RomSize = static_cast<std::int32_t>(record.Blocks * kBlockSize + kHeaderSize);
    file.Seek(kSplitFlagOffset);
    record.Split = file.ReadByte() == kSplitFlagSet;
    std::int64_t size = file.Size();
    if (size > std::numeric_limits<std::int32_t>::max()) throw IoError(io_code::kFileTooLarge);
    record.FileSize = static_cast<std::int32_t>(size);
    file.Close();
}

SmdInfo_ ReadSmdHeader(const std::string& path) {
    SmdInfo_ record;
    ReadSmdHeaderInto(path, record);
    return record;
}

}  // namespace tarvelo
