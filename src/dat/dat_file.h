#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "dat/byte_source.h"
#include "platform/errors.h"

namespace tarvelo::dat {

// A DAT file that cannot be read: what() is "FILE:LINE: message" (no line when none applies).
class DatError final : public TarveloError {
  public:
    DatError(const std::string& file, std::size_t line, const std::string& message);
    const std::string& file() const { return m_file; }
    std::size_t line() const { return m_line; }
    const std::string& message() const { return m_message; }

  private:
    std::string m_file;
    std::size_t m_line;
    std::string m_message;
};

// What a DAT says of a dump.
enum class DumpStatus : std::uint8_t { kGood, kVerified, kBadDump, kNoDump };

// "good", "verified", "baddump", "nodump", as the DAT formats spell them.
const char* DumpStatusName(DumpStatus status);

// Which fields of a rom its DAT gives.
enum RomField : std::uint8_t {
    kRomSize = 1u << 0,
    kRomCrc32 = 1u << 1,
    kRomMd5 = 1u << 2,
    kRomSha1 = 1u << 3,
    kRomSplit = 1u << 4,      // an image of several roms: DatFile::Parts has them
    kRomNameAfter = 1u << 5,  // the name is the game's name followed by `name`
};

// One image of a game, held compactly so that a DAT of a million games stays small: of the
// digests only what matching needs (a SHA-1, else an MD5 in the same bytes), the name in the
// file's text store.
struct DatRom {
    std::uint64_t size = 0;
    std::array<std::uint8_t, 20> digest{};  // the SHA-1, or where there is none the MD5
    std::uint32_t crc32 = 0;
    std::uint32_t game = 0;      // in DatFile::games
    const char* name = nullptr;  // see kRomNameAfter
    std::uint8_t fields = 0;     // RomField bits
    DumpStatus status = DumpStatus::kGood;

    bool Has(RomField field) const { return (fields & field) != 0; }
};

// One rom of a split image: its bytes at `offset` of the image.
struct DatPart {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    std::uint32_t crc32 = 0;
    std::array<std::uint8_t, 20> sha1{};
    std::uint8_t fields = 0;  // kRomCrc32, kRomSha1
};

struct DatGame {
    const char* name = nullptr;
    std::uint32_t firstRom = 0;  // the game's roms are DatFile::roms[firstRom, firstRom + romCount)
    std::uint32_t romCount = 0;
};

// Names, each kept once with its terminating zero, in blocks that never move.
class TextStore final {
  public:
    TextStore() = default;
    TextStore(TextStore&&) noexcept = default;
    TextStore& operator=(TextStore&&) noexcept = default;
    TextStore(const TextStore&) = delete;
    TextStore& operator=(const TextStore&) = delete;

    const char* Add(std::string_view text);

  private:
    static constexpr std::size_t kBlock = 1 << 20;
    std::vector<std::unique_ptr<char[]>> m_blocks;
    std::size_t m_left = 0;
    char* m_next = nullptr;
};

struct DatFile {
    std::string path;  // as the user named it, "archive.zip/member.dat" for a member
    std::string name;  // the header's name, empty when it has none
    std::string version;
    std::string headerSkipper;  // the copier-header rule the DAT names, empty when none
    std::deque<DatGame> games;  // a deque: growing never copies what is there
    std::deque<DatRom> roms;
    std::vector<std::pair<std::uint32_t, std::vector<DatPart>>> splits;  // by rom, ascending
    TextStore text;

    std::string RomName(const DatRom& rom) const;
    const DatGame& GameOf(const DatRom& rom) const { return games[rom.game]; }
    // The parts of a kRomSplit rom.
    const std::vector<DatPart>& Parts(std::uint32_t romIndex) const;
};

// Which of the formats a DAT is written in.
enum class DatFormat { kLogiqxXml, kClrMameProText };

// Reads a DAT of either format (an XML DAT or software list, or the text format) from its
// bytes; `path` only names it in errors. A DAT with no game is an error. Throws DatError.
DatFile ParseDat(std::string_view bytes, const std::string& path);
DatFile ParseDat(std::string_view bytes, const std::string& path, DatFormat format);
// The same from a stream, read in pieces so that only the entries are held. A stop requested of
// `stop` ends the reading between two pieces with a DatError.
DatFile ParseDat(ByteSource& source, const std::string& path, std::stop_token stop = {});

// Reads the DAT file at `path`. Throws DatError, also for a file that cannot be read.
DatFile LoadDat(const std::string& path, std::stop_token stop = {});

// The DATs `path` stands for: a DAT file; each DAT (.dat or .xml, any case) in a .zip or .7z
// archive, or the one in a .gz file, read where it lies; or for a folder, each of those in it
// in the byte order of the names (not its subfolders). Throws DatError.
std::vector<DatFile> LoadDats(const std::string& path, std::stop_token stop = {});

}  // namespace tarvelo::dat
