#include "rom/multi_writer.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>

#include "platform/byte_file.h"
#include "platform/errors.h"
#include "platform/folders.h"
#include "platform/paths.h"
#include "platform/replacing_file.h"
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

// Opens the game for its copy and gives its size. Only a repair needs the header read, with its
// sum over the whole game; otherwise the size is checked as the header read checks it.
ByteFile OpenGame(const std::string& path, const MultiBuildOptions& options,
                  const NotRepairedHook& notRepaired, std::size_t& size) {
    if (options.fixCrc) {
        const iBIN_ header = ReadRomHeader(path);
        // Only a plain image is repaired: in any other file the checksum's place holds other
        // bytes (game data in an interleaved SMD image).
        const FileExamination examination = ExamineFile(path);
        const FileKind kind = examination.kind == FileKind::kPlain && !examination.headerFound &&
                                      !options.fixWithoutHeader
                                  ? FileKind::kNone
                                  : examination.kind;
        if (kind == FileKind::kPlain) {
            if (!WriteHeaderChecksum(path, header.FileCrc, header.Source))
                throw OperationError(kFileChangedText, path);
        } else if (notRepaired) {
            notRepaired(path, kind);
        }
    }
    ByteFile game = ByteFile::OpenRead(path);
    size = static_cast<std::size_t>(RomImageSize(game));
    return game;
}

void SwapBytePairs(std::uint8_t* data, std::size_t count) {
    // Whole blocks of 16-bit words, which the compiler turns into vector shifts.
    constexpr std::size_t kBlockWords = 32;
    std::size_t i = 0;
    for (; i + 2 * kBlockWords <= count; i += 2 * kBlockWords) {
        std::uint16_t words[kBlockWords];
        std::memcpy(words, data + i, sizeof words);
        for (std::uint16_t& word : words) word = static_cast<std::uint16_t>(word << 8 | word >> 8);
        std::memcpy(data + i, words, sizeof words);
    }
    for (; i + 2 <= count; i += 2) std::swap(data[i], data[i + 1]);
}

// Writes the image as it is built, piece by piece through one buffer, with its byte pairs
// exchanged on the way when asked to. The pairs count from the image's start, so a piece that
// ends on the first byte of a pair holds it back until the next piece brings its partner.
class ImageWriter final {
  public:
    static constexpr std::size_t kChunkBytes = std::size_t{256} << 10;

    ImageWriter(ByteFile& output, bool swap)
        : m_output(output),
          m_swap(swap),
          m_buffer(std::make_unique_for_overwrite<std::uint8_t[]>(kChunkBytes + 1)) {}

    // Where the next piece goes: one byte in, so that a held-back byte can stand before it.
    std::uint8_t* Piece() { return m_buffer.get() + 1; }

    // Writes `count` bytes of Piece().
    void Put(std::size_t count) {
        std::uint8_t* data = Piece();
        if (m_swap) {
            if (m_held) {
                --data;
                *data = m_heldByte;
                ++count;
            }
            m_held = count % 2 != 0;
            if (m_held) m_heldByte = data[--count];
            SwapBytePairs(data, count);
        }
        m_output.Write(data, count);
        m_written += static_cast<std::int64_t>(count);
    }

    void PutFiller(std::int64_t count) {
        while (count > 0) {
            const auto piece = static_cast<std::size_t>(
                std::min<std::int64_t>(count, static_cast<std::int64_t>(kChunkBytes)));
            std::memset(Piece(), kFiller, piece);
            Put(piece);
            count -= static_cast<std::int64_t>(piece);
        }
    }

    // The image's length so far, a held-back byte included.
    std::int64_t Length() const { return m_written + (m_held ? 1 : 0); }

    // Writes a held-back last byte as it is: it has no partner.
    void Finish() {
        if (!m_held) return;
        m_output.Write(&m_heldByte, 1);
        m_held = false;
        ++m_written;
    }

    // Cuts the image back to its first `length` bytes as they would stand unswapped, a length
    // that Length() gave before.
    void KeepUnswapped(std::int64_t length, const std::optional<std::uint8_t>& lastByte) {
        const std::int64_t pairs = m_swap ? length & ~std::int64_t{1} : length;
        m_output.Truncate(pairs);
        m_written = pairs;
        m_held = false;
        if (!m_swap) return;
        for (std::int64_t at = 0; at < pairs;) {
            const auto piece = static_cast<std::size_t>(
                std::min<std::int64_t>(pairs - at, static_cast<std::int64_t>(kChunkBytes)));
            m_output.Seek(at);
            m_output.ReadExact(Piece(), piece);
            SwapBytePairs(Piece(), piece);
            m_output.Seek(at);
            m_output.Write(Piece(), piece);
            at += static_cast<std::int64_t>(piece);
        }
        if (pairs < length && lastByte) m_output.Write(&*lastByte, 1);
    }

    // The byte held back now, which is the image's last.
    std::optional<std::uint8_t> HeldByte() const {
        return m_held ? std::optional<std::uint8_t>(m_heldByte) : std::nullopt;
    }

  private:
    ByteFile& m_output;
    bool m_swap;
    std::unique_ptr<std::uint8_t[]> m_buffer;
    bool m_held = false;
    std::uint8_t m_heldByte = 0;
    std::int64_t m_written = 0;
};

// The build; `kept` says whether a partial image was put in place.
std::int64_t BuildImage(const std::vector<std::string>& gamePaths, std::int64_t maxGameSize,
                        const MultiBuildOptions& options, const std::string& outputPath,
                        const NotRepairedHook& notRepaired, bool& kept) {
    std::int64_t slotSize = std::max<std::int64_t>(maxGameSize, 0);
    // Replacing a game by the image would destroy the game before it is copied.
    for (const std::string& path : gamePaths)
        if (IsSameFile(outputPath, path)) throw OperationError(kMultiOutputIsGameText, outputPath);
    if (PlannedImageSize(gamePaths, slotSize) >= kMultiImageLimit)
        throw OperationError(kMultiImageTooLargeText, outputPath);

    ReplacingFile output(outputPath);
    ImageWriter image(output.file(), options.swapBytes);
    for (const std::string& path : gamePaths) {
        const std::int64_t slotStart = image.Length();
        const std::optional<std::uint8_t> lastByte = image.HeldByte();
        // The games before this one stay, unswapped, as a partial image where it replaces
        // nothing.
        auto keepPartialImage = [&] {
            try {
                image.KeepUnswapped(slotStart, lastByte);
                kept = output.CommitIfAbsent();
            } catch (const TarveloError&) {
                // The game's failure is the one to report.
            }
        };
        std::size_t size = 0;
        ByteFile game;
        try {
            game = OpenGame(path, options, notRepaired, size);
        } catch (const TarveloError&) {
            keepPartialImage();
            throw;
        }
        // Trips only for a game that grew after the size check.
        const std::int64_t slot = std::max(static_cast<std::int64_t>(size), slotSize);
        if (slot >= kMultiImageLimit - slotStart)
            throw OperationError(kMultiImageTooLargeText, outputPath);
        for (std::size_t done = 0; done < size;) {
            const std::size_t piece = std::min(ImageWriter::kChunkBytes, size - done);
            try {
                game.ReadExact(image.Piece(), piece);
            } catch (const TarveloError&) {
                keepPartialImage();
                throw;
            }
            image.Put(piece);
            done += piece;
        }
        game.Close();
        image.PutFiller(slot - static_cast<std::int64_t>(size));
    }
    image.Finish();
    const std::int64_t length = image.Length();
    output.Commit();
    return length;
}

}  // namespace

std::string MultiImageDefaultName(std::size_t gameCount) {
    return std::to_string(gameCount) + "in1";
}

std::int64_t WriteMultiImage(const std::vector<std::string>& gamePaths, std::int64_t maxGameSize,
                             const MultiBuildOptions& options, const std::string& outputPath,
                             WriteFailure* failure, const NotRepairedHook& notRepaired) {
    bool kept = false;
    try {
        return BuildImage(gamePaths, maxGameSize, options, outputPath, notRepaired, kept);
    } catch (...) {
        if (failure != nullptr) failure->incompleteKept = kept;
        throw;
    }
}

}  // namespace tarvelo
