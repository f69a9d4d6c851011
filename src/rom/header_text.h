#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "rom/console_system.h"
#include "rom/file_kind.h"
#include "rom/rom_header.h"
#include "rom/smd_header.h"

namespace tarvelo {

// The information panel's texts. Lines end with CR LF; header fields are copied byte for byte
// (NUL and bytes above 0x7F included), so the result is a byte string, not UTF-8.

// A stretch of a composed text: the program's own words, or bytes taken from the header.
struct TextPiece {
    std::string bytes;
    bool fromHeader = false;

    bool operator==(const TextPiece&) const = default;
};

// The header text in pieces; each header field (and each part of the modem field) is a piece
// of its own, so that its character set can be decided from its own bytes.
// Whether FileCrc holds the computed checksum yet; while it is being computed the line says
// "file CRC=...".
enum class FileChecksum { kKnown, kBeingComputed };
std::vector<TextPiece> HeaderTextPieces(const iBIN_& header,
                                        FileChecksum fileChecksum = FileChecksum::kKnown);

// The decoded header of a plain image, its checksums, devices, modem and memo: the pieces
// joined. The memo ends the text, without a line break after it.
std::string FormatHeaderText(const iBIN_& header);

// Block count, split flag and sizes of an SMD image; no line break after the last line.
std::string FormatSmdText(const SmdInfo_& smd);

// The line put before the panel's text when a file is not the kind its name says, or is no
// image the panel can describe as it stands: "kind: SMD image named .bin" CR LF,
// "kind: byte-swapped image" CR LF; "kind: no cartridge header found" CR LF when the name
// alone chose the kind (`headerFound` false); empty for a well-formed file and for a disc
// image, which its system line names.
std::string KindNoteLine(FileKind kind, const std::string& path, bool headerFound = true);

// The line put first in the panel for anything but a Mega Drive cartridge: "system: 32X" CR LF;
// empty for a Mega Drive game, so that its panel stays as it is, and where the header names no
// system at all.
std::string SystemNoteLine(ConsoleSystem system);

// What the panel says of a disc image after its system line: "File size: N", no line break.
std::string FormatDiscText(std::int64_t fileSize);

// The character set a header field is read in, decided from its bytes alone:
// - ASCII when every byte is below 0x80;
// - Shift-JIS when the bytes pair up as Shift-JIS (lead 0x81 to 0x9F or 0xE0 to 0xEF with a
//   trail 0x40 to 0x7E or 0x80 to 0xFC, half-width katakana 0xA1 to 0xDF alone, a lead cut
//   off at the end of the field allowed) and look Japanese: a symbol, full-width letter or
//   kana (leads 0x81 to 0x84), two kanji or more, or half-width katakana in a field that is
//   not mostly Cyrillic letters; a field whose bytes above 0x7F are all Cyrillic letters of
//   code page 1251 (0xC0 to 0xFF, 0xA8, 0xB8) needs a symbol or kana to count as Japanese;
// - code page 1251 otherwise (the window's character set), Cyrillic titles included.
enum class FieldCharset { kAscii, kShiftJis, kCp1251 };
FieldCharset CharsetOfField(std::string_view bytes);

// The bytes of one field as UTF-8 in the given character set, through the C library's iconv,
// for the window and the command line alike; a byte or pair that the set does not define
// becomes U+FFFD and the rest goes on, so that no byte is dropped. Shift-JIS is read as
// Windows' form of it (CP932), as the images' makers wrote it. Where the system has no such
// converter, ASCII stays and every other byte is U+FFFD.
std::string DecodeField(std::string_view bytes, FieldCharset charset);
using FieldDecoder = std::function<std::string(std::string_view bytes, FieldCharset charset)>;

// The pieces made readable as UTF-8 for a label or a terminal:
// - the program's own words as they stand;
// - in a header piece the pair CR LF stays a line break, while a lone CR or LF, NUL, the other
//   control bytes and DEL become a blank, so a field never breaks or shortens a line;
// - the rest of a header piece is decoded in CharsetOfField of the whole piece by `decode`
//   (DecodeField unless a test watches what it is handed); a Shift-JIS lead cut off at the end
//   shows as U+FFFD.
std::string ReadableText(const std::vector<TextPiece>& pieces,
                         const FieldDecoder& decode = DecodeField);

}  // namespace tarvelo
