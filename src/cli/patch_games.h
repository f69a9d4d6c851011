#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "rom/file_kind.h"

namespace tarvelo::cli {

// An image member of an archive, its bytes as stored.
struct ArchivedGame {
    std::string memberName;
    std::vector<std::uint8_t> bytes;
};

// What the patch commands need of the DAT library; null in the program without it, which
// hands a line that needs them on before it has done anything.
struct PatchServices {
    // The image members of the archive at `path`; throws what the archive reader throws.
    std::vector<ArchivedGame> (*readArchive)(const std::string& path) = nullptr;
    // The games of the DATs with a ROM of this size and CRC32, as "game (DAT)".
    std::vector<std::string> (*gamesByCrc)(const std::vector<std::string>& dats, std::uint64_t size,
                                           std::uint32_t crc) = nullptr;
};

// A .zip, .7z or .gz file by its name (any case), as the archive reader takes them.
bool IsArchivedGameName(const std::string& path);

// The game a file holds, as a patch command sees it.
struct LoadedGame {
    std::string path;                  // as given
    std::string memberName;            // within an archive; empty for a file
    FileKind kind = FileKind::kPlain;  // of the bytes as stored
    std::vector<std::uint8_t> stored;  // the file's (or member's) own bytes
    std::vector<std::uint8_t> plain;   // the plain game they hold, when that is not `stored`
    std::uint32_t storedCrc = 0;
    std::uint32_t plainCrc = 0;

    std::span<const std::uint8_t> PlainGame() const {
        return kind == FileKind::kPlain ? std::span<const std::uint8_t>(stored) : plain;
    }
    bool archived() const { return !memberName.empty(); }
    // The name whose extension the result takes.
    const std::string& imageName() const { return archived() ? memberName : path; }
    // "SMD image", "plain image in game.zip", ...
    std::string Description() const;
};

// Reads the game at `path`: a file of any name (its kind told by its bytes, then its name), or
// an archive's one image member. Where an archive holds several, the one whose plain game or
// own bytes have `wantedCrc` (when given) is taken; none or more than one is refused. Throws
// IoError or OperationError (an archive without the services too).
LoadedGame LoadGame(const std::string& path, const PatchServices& services,
                    const std::uint32_t* wantedCrc = nullptr);

}  // namespace tarvelo::cli
