#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/byte_file.h"
#include "rom/console_system.h"
#include "rom/file_kind.h"

namespace tarvelo {

// What the header lint reads of a plain image, in one pass over it.
struct ImageFacts {
    std::vector<std::uint8_t> head;  // the first kSystemProbeSize bytes (fewer when shorter)
    std::int64_t size = 0;
    std::uint16_t sumWhole = 0;     // the console checksum from 0x200 to the end
    std::uint16_t sumToRomEnd = 0;  // the same up to the ROM end field's address, if before
    // The checksum SGDK's build tool writes in place of the console's: the 32-bit big-endian
    // words of the whole image XORed (the checksum's bytes as 0), its two halves XORed.
    std::uint16_t sgdkChecksum = 0;
    FileIdentity source;  // the file as it was read, for a repair
};

// The facts of the plain image a file of `kind` holds, read through PlainImageReader.
// An image shorter than its header (512 bytes) is "Read beyond end of file"; one of 2 GiB or
// more "File too large". Throws IoError as the reader does.
ImageFacts ReadImageFacts(const std::string& path, FileKind kind);

// The same for an image in memory.
ImageFacts ImageFactsOf(std::span<const std::uint8_t> image);

enum class Severity { kError, kWarning };
const char* SeverityText(Severity severity);  // "error", "warning"

// One thing wrong with a header: the field it concerns ("checksum", "rom-end", ...) and a
// sentence saying what the field holds and what is expected.
struct Finding {
    Severity severity = Severity::kWarning;
    std::string field;
    std::string text;

    bool operator==(const Finding&) const = default;
};

// Everything the lint finds in the header of an image, in header order; none for a
// well-formed one. The rules:
// - checksum (error): the stored sum is neither the one over the whole image nor the one up to
//   the ROM end; (warning) it is SGDK's own;
// - checksum-range (warning): those two differ: bytes past the ROM end (an over-dump, padding);
// - rom-end (error): past the image's last byte, or past 4 MiB without the SSF mapper's text;
// - system (error): "SEGA SSF" together with backup RAM; a text not starting with "SEGA" that
//   names no system (the console's boot ROM refuses it); (warning) a "SEGA" text naming no
//   known system;
// - backup-ram (error): a mark other than "RA" (or "FL", a flash save), a type byte not of the
//   form %1x1yz000 with %00100000 or %01000000 after it, a start after the end, addresses that
//   do not fit the type's bytes (odd only: an odd end; even only: an even start; both: an even
//   start and an odd end);
// - region (warning): a byte of the first three that is no region code (J, U, E, K, W, a
//   hexadecimal digit; F, G, S, I on a Pico), or no region at all;
// - devices (warning): a byte that names no device;
// - serial (warning): not of the form "XX NNNNNNNN-NN" (Pico serials follow no such form).
std::vector<Finding> LintHeader(const ImageFacts& facts);

// The most a cartridge addresses without a mapper.
inline constexpr std::int64_t kMapperFreeRomLimit = std::int64_t{4} << 20;

// Why a repair wrote nothing.
enum class RepairOutcome {
    kRepaired,
    kAlreadyRight,  // both fields hold what a repair would write
    kFileChanged,   // the file is no longer the one `facts` describe
    kTooLarge,      // above 4 MiB without the SSF mapper's text: the ROM end cannot say so
};

// Writes the image's last address as the ROM end and the sum over the whole image as the
// checksum into a plain image, through ReplacingFile: the file is read whole again and replaced
// only while it is still the one `facts` were read from, so nothing else of it changes.
// Throws IoError as the reader and the writer do.
RepairOutcome RepairRomEnd(const std::string& path, const ImageFacts& facts);

}  // namespace tarvelo
