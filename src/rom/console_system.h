#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "rom/file_kind.h"

namespace tarvelo {

// The system a cartridge image is made for, told by its header's system text (0x100, 16 bytes)
// and, for the 32X, by its security program.
enum class ConsoleSystem {
    kMegaDrive,   // "SEGA MEGA DRIVE", "SEGA GENESIS", and any other text starting "SEGA"
    kSsfMapper,   // "SEGA SSF", "SEGA SSF2": a game above 4 MiB on the SSF mapper
    kFlashCart,   // "SEGA EVERDRIVE", "SEGA MEGASD": a game using a flash cart's hardware
    kWifiCart,    // "SEGA MEGAWIFI": a game using a Wi-Fi cartridge
    k32X,         // "SEGA 32X", or the 32X security program's text at 0x512
    kPico,        // "SEGA PICO" and the other spellings Pico cartridges carry
    kTeradrive,   // "SEGA TERA68K", "SEGA TERA286"
    kMegaCdDisc,  // a disc image (FileKind::kDisc), not a cartridge
    kUnknown,     // a text that does not start with "SEGA" and names no system
};

// "Mega Drive", "Mega Drive, SSF mapper", "32X", "Pico", "Mega-CD disc image", "unknown", ...
const char* SystemText(ConsoleSystem system);

// The system text as the header holds it: the 16 bytes at 0x100, or from 0x101 on after one
// leading blank. A text that SystemOfText recognises is "known".
struct SystemTextReading {
    ConsoleSystem system = ConsoleSystem::kUnknown;
    bool known = false;           // the text is one of the recognised ones
    bool startsWithSega = false;  // "SEGA" at 0x100 or 0x101: what the console's boot ROM asks
};
SystemTextReading SystemOfText(std::string_view field);

// How many leading bytes of the plain image SystemOfPlainImage looks at: the header and the
// 32X security program's text.
inline constexpr std::size_t kSecurityTextOffset = 0x512;
inline constexpr std::string_view kSecurityText = "MARS Initial & Security Program";
inline constexpr std::size_t kSystemProbeSize = kSecurityTextOffset + kSecurityText.size();

// The system of a plain image from its first bytes (up to kSystemProbeSize; fewer for a short
// image, when the 32X text cannot be seen). A 32X game is known by its system text or by its
// security program, whatever its system text says: many 32X games carry a Mega Drive one, and
// 32X homebrew above 4 MiB the SSF mapper's.
ConsoleSystem SystemOfPlainImage(std::span<const std::uint8_t> head);

// The system of the file at `path` of `kind`, read from the plain image it holds; a disc image
// is kMegaCdDisc; a file of no kind, and an SMD image short of its first block, kUnknown.
// Throws IoError as PlainImageReader does when the file cannot be opened or read.
ConsoleSystem SystemOfFile(const std::string& path, FileKind kind);

}  // namespace tarvelo
