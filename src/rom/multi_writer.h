#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "rom/file_kind.h"
#include "rom/write_failure.h"

namespace tarvelo {

// A multi-game image: the games' files in list order, each followed by 0xFF up to the slot
// size (the largest game's size as the list measured it). A game that has grown since is
// copied whole without filler and the slots after it begin that much later.

// The image must stay below this many bytes.
inline constexpr std::int64_t kMultiImageLimit = std::int64_t{1} << 31;

inline constexpr char kMultiImageTooLargeText[] = "The multi-game image would be 2 GiB or larger";
inline constexpr char kMultiOutputIsGameText[] = "The output file is one of the games of the list";

struct MultiBuildOptions {
    // Write each game's computed checksum into its own file before copying it. Only plain
    // images are repaired: in an SMD or byte-swapped image (or any other file) the checksum's
    // place holds other bytes, and such a game is copied as it stands.
    bool fixCrc = false;
    // Exchange the bytes of every complete 16-bit pair of the whole image, counted from its
    // start; an odd last byte stays as it is.
    bool swapBytes = false;
    // Repair with fixCrc a plain-named game whose bytes hold no console header too; without
    // it such a file (a text named .bin) is copied as it stands and reported as kNone.
    bool fixWithoutHeader = false;
};

// The file name offered for an image of `gameCount` games: "3in1".
std::string MultiImageDefaultName(std::size_t gameCount);

// Builds the image at `outputPath` and returns its length in bytes.
// Refused with OperationError before anything is created or repaired: an image of
// kMultiImageLimit bytes or more (counting a game that cannot be measured as one slot), and an
// output path that is one of the games (also through another path, a symlink or a hard link).
// A failure reading or repairing a game stops the build there and its error is rethrown: where
// no file stood at `outputPath`, the slots of the games before it are put there as a partial,
// unswapped image. A file that stood there is replaced only by a complete image, so any
// failure leaves it byte for byte. Games repaired before a failure stay repaired. Errors are
// IoError or OperationError, naming the file that failed (a game, or the image).
// `notRepaired`, when given, is told of each game that fixCrc left as it stands, with its kind.
using NotRepairedHook = std::function<void(const std::string& path, FileKind kind)>;
std::int64_t WriteMultiImage(const std::vector<std::string>& gamePaths, std::int64_t maxGameSize,
                             const MultiBuildOptions& options, const std::string& outputPath,
                             WriteFailure* failure = nullptr,
                             const NotRepairedHook& notRepaired = {});

}  // namespace tarvelo
