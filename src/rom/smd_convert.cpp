#include "rom/smd_convert.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/byte_file.h"
#include "platform/errors.h"
#include "platform/folders.h"
#include "platform/paths.h"
#include "platform/replacing_file.h"

namespace tarvelo {

std::string SmdOutputPath(const std::string& smdPath) {
    return WithoutExtension(smdPath) + ".bin";
}

void DeinterleaveSmdBlock(const std::uint8_t* __restrict in, std::uint8_t* __restrict out) {
    using smd_layout::kHalfBlockSize;
    const std::uint8_t* low = in;
    const std::uint8_t* high = in + kHalfBlockSize;
    for (std::size_t j = 0; j < kHalfBlockSize; ++j) {
        out[2 * j] = high[j];
        out[2 * j + 1] = low[j];
    }
}

std::string ConvertSmdToBin(const std::string& smdPath, std::int32_t blocks, WriteFailure* failure,
                            ExistingOutput existing) {
    using namespace smd_layout;
    const std::string outputPath = SmdOutputPath(smdPath);
    bool kept = false;
    try {
        ByteFile input = ByteFile::OpenRead(smdPath);
        // Replacing the input with its own conversion would lose the image; a link counts too.
        if (outputPath == smdPath || IsSameFile(smdPath, outputPath))
            throw IoError(io_code::kAccessDenied, outputPath);
        ReplacingFile output(outputPath);
        input.Seek(kHeaderSize);

        std::vector<std::uint8_t> buffer(2 * kBlockSize);
        std::uint8_t* block = buffer.data();
        std::uint8_t* plain = buffer.data() + kBlockSize;
        for (std::int32_t i = 0; i < blocks; ++i) {
            try {
                input.ReadExact(block, kBlockSize);
            } catch (const IoError&) {
                // The blocks converted so far are sound cartridge data: keep them where they
                // replace nothing.
                try {
                    kept = output.CommitIfAbsent();
                } catch (const IoError&) {
                    // The read's failure is the one to report.
                }
                throw;
            }
            DeinterleaveSmdBlock(block, plain);
            output.file().Write(plain, kBlockSize);
        }
        if (existing == ExistingOutput::kReplace)
            output.Commit();
        else if (!output.CommitIfAbsent())
            throw OperationError("exists", outputPath);
    } catch (...) {
        if (failure != nullptr) failure->incompleteKept = kept;
        throw;
    }
    return outputPath;
}

bool ConversionStandsAlready(const std::string& smdPath, std::int32_t blocks) {
    using namespace smd_layout;
    try {
        ByteFile present = ByteFile::OpenRead(SmdOutputPath(smdPath));
        if (present.Size() != std::int64_t{std::max(blocks, 0)} * std::int64_t{kBlockSize})
            return false;
        ByteFile input = ByteFile::OpenRead(smdPath);
        input.Seek(kHeaderSize);
        std::vector<std::uint8_t> buffer(3 * kBlockSize);
        std::uint8_t* block = buffer.data();
        std::uint8_t* plain = block + kBlockSize;
        std::uint8_t* stored = plain + kBlockSize;
        for (std::int32_t i = 0; i < blocks; ++i) {
            input.ReadExact(block, kBlockSize);
            DeinterleaveSmdBlock(block, plain);
            present.ReadExact(stored, kBlockSize);
            if (std::memcmp(plain, stored, kBlockSize) != 0) return false;
        }
        return true;
    } catch (const IoError&) {
        return false;
    }
}

}  // namespace tarvelo
