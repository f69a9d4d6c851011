#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
enum class DumpStatus { kGood, kVerified, kBadDump, kNoDump };

// "good", "verified", "baddump", "nodump", as the DAT formats spell them.
const char* DumpStatusName(DumpStatus status);

// One file of a game, with the digests the DAT gives for it.
struct DatRom {
    std::string name;
    std::optional<std::uint64_t> size;
    std::optional<std::uint32_t> crc32;
    std::optional<std::array<std::uint8_t, 16>> md5;
    std::optional<std::array<std::uint8_t, 20>> sha1;
    std::optional<std::array<std::uint8_t, 32>> sha256;
    DumpStatus status = DumpStatus::kGood;
};

struct DatGame {
    std::string name;
    std::string description;
    std::vector<DatRom> roms;
};

struct DatFile {
    std::string path;  // as the user named it
    std::string name;  // the header's name, empty when it has none
    std::string version;
    std::vector<DatGame> games;
};

// Which of the two formats a DAT is written in.
enum class DatFormat { kLogiqxXml, kClrMameProText };

// Reads a DAT of either format from its bytes; `path` only names it in errors. Throws DatError.
DatFile ParseDat(std::string_view bytes, const std::string& path);
DatFile ParseDat(std::string_view bytes, const std::string& path, DatFormat format);

// Reads the DAT file at `path`. Throws DatError, also for a file that cannot be read.
DatFile LoadDat(const std::string& path);

}  // namespace tarvelo::dat
