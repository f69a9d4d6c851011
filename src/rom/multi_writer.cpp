#include "rom/multi_writer.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/byte_file.h"
#include "platform/errors.h"
#include "platform/folders.h"
#include "platform/paths.h"
#include "platform/replacing_file.h"
#include "rom/a_byte.h"
#include "rom/file_kind.h"
#include "rom/rom_header.h"

namespace tarvelo {

namespace {

constexpr std::uint8_t kFiller = 0xFF;

// The image size from the games' current sizes; a game that cannot be opened counts as one
// slot (the build will stop there). Stops counting once the limit is reached.
std::int64_t PlannedImageSize(const std::vector<std::string>& gamePaths, std::int64_t slot) {
    std::int64_t total = 0;
    for (const std::string& path : gamePaths) {
        std::int64_t size = slot;
        try {
            size = std::max(ByteFile::OpenRead(path).Size(), slot);
        } catch (const IoError&) {
        }
        if (size >= kMultiImageLimit - total) return kMultiImageLimit;
        total += size;
    }
    return total;
}

// Fills `slot` with the game's bytes followed by 0xFF up to `slotSize`, after repairing the
// game's checksum when asked to. The buffer is reused from game to game.
void LoadSlot(const std::string& path, std::int64_t slotSize, bool fixCrc, a_byte& slot) {
    iBIN_ header;
    ReadRomHeaderInto(path, header);
    // In an interleaved SMD image the bytes at the checksum offset are game data.
    if (fixCrc && ImageNameOf(path) != ImageName::kSmd &&
        !WriteHeaderChecksum(path, header.FileCrc, header.Source))
        throw OperationError(kFileChangedText);
    // ReadRomHeaderInto refuses files of 2 GiB or more, so the size is a valid count.
    auto size = static_cast<std::size_t>(header.FileSize);
    slot.resize(std::max(size, static_cast<std::size_t>(slotSize)));
    ByteFile game = ByteFile::OpenRead(path);
    game.ReadExact(slot.data(), size);
    game.Close();
    std::fill(slot.begin() + static_cast<std::ptrdiff_t>(size), slot.end(), kFiller);
}

void SwapBytePairs(std::uint8_t* data, std::size_t count) {
    // Eight bytes at a time; the masks are symmetric, so the host's byte order does not matter.
    constexpr std::uint64_t kEvenLanes = 0x00FF00FF00FF00FFull;
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, data + i, sizeof word);
        word = ((word & kEvenLanes) << 8) | ((word >> 8) & kEvenLanes);
        std::memcpy(data + i, &word, sizeof word);
    }
    for (; i + 2 <= count; i += 2) std::swap(data[i], data[i + 1]);
}

void SwapWrittenImage(ByteFile& output, std::int64_t length) {
    a_byte image(static_cast<std::size_t>(length));
    output.Seek(0);
    output.ReadExact(image.data(), image.size());
    SwapBytePairs(image.data(), image.size());
    output.Seek(0);
    output.Write(image.data(), image.size());
}

// The build; `failing` follows the file whose failure would be thrown, `kept` says whether a
// partial image was put in place.
std::int64_t BuildImage(const std::vector<std::string>& gamePaths, std::int64_t maxGameSize,
                        const MultiBuildOptions& options, const std::string& outputPath,
                        std::string& failing, bool& kept) {
    std::int64_t slotSize = std::max<std::int64_t>(maxGameSize, 0);
    // Replacing a game by the image would destroy the game before it is copied.
    for (const std::string& path : gamePaths)
        if (IsSameFile(outputPath, path)) throw OperationError(kMultiOutputIsGameText);
    if (PlannedImageSize(gamePaths, slotSize) >= kMultiImageLimit)
        throw OperationError(kMultiImageTooLargeText);

    ReplacingFile output(outputPath);
    a_byte slot;
    std::int64_t length = 0;
    for (const std::string& path : gamePaths) {
        try {
            failing = path;
            LoadSlot(path, slotSize, options.fixCrc, slot);
            failing = outputPath;
        } catch (const TarveloError&) {
            // The games before this one stay as a partial image where it replaces nothing.
            try {
                kept = output.CommitIfAbsent();
            } catch (const TarveloError&) {
                // The game's failure is the one to report.
            }
            throw;
        }
        // Trips only for a game that grew after the size check.
        if (static_cast<std::int64_t>(slot.size()) >= kMultiImageLimit - length)
            throw OperationError(kMultiImageTooLargeText);
        output.file().Write(slot.data(), slot.size());
        length += static_cast<std::int64_t>(slot.size());
    }
    if (options.swapBytes) {
        a_byte().swap(slot);  // the whole image is about to be held instead
        SwapWrittenImage(output.file(), length);
    }
    output.Commit();
    return length;
}

}  // namespace

std::string MultiImageDefaultName(std::size_t gameCount) {
    return std::to_string(gameCount) + "in1";
}

std::int64_t WriteMultiImage(const std::vector<std::string>& gamePaths, std::int64_t maxGameSize,
                             const MultiBuildOptions& options, const std::string& outputPath,
                             WriteFailure* failure) {
    std::string failing = outputPath;
    bool kept = false;
    try {
        return BuildImage(gamePaths, maxGameSize, options, outputPath, failing, kept);
    } catch (...) {
        if (failure != nullptr) *failure = {failing, kept};
        throw;
    }
}

}  // namespace tarvelo
