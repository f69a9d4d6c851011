#pragma once

#include <string>

#include "rom/rom_header.h"
#include "rom/smd_header.h"

namespace tarvelo {

// The information panel's texts. Lines end with CR LF; header fields are copied byte for byte
// (NUL and bytes above 0x7F included), so the result is a byte string, not UTF-8.

// The decoded header of a plain image, its checksums, devices, modem and memo. The memo
// ends the text, without a line break after it.
std::string FormatHeaderText(const iBIN_& header);

// Block count, split flag and sizes of an SMD image; no line break after the last line.
std::string FormatSmdText(const SmdInfo_& smd);

// A byte text from the functions above made readable as UTF-8 for a label:
// - printable ASCII (0x20 to 0x7E) is kept;
// - the pair CR LF is kept as the line break; a lone CR or LF, NUL, the other control bytes
//   and DEL become a blank, so a field never breaks or shortens a line;
// - Shift-JIS, as Japanese headers use it: 0xA1 to 0xDF are half-width katakana
//   (U+FF61 to U+FF9F); a lead byte 0x81 to 0x9F or 0xE0 to 0xEF followed by a trail byte
//   (0x40 to 0x7E, 0x80 to 0xFC) is one character, decoded without a table for the ideographic
//   space, the common punctuation, full-width digits and letters, hiragana and katakana, and
//   shown as U+FFFD for anything else (kanji above all);
// - any other byte above 0x7F is Latin-1, with 0x80 to 0x9F (control codes there) as a blank.
// The result is always valid UTF-8. A Latin-1 letter 0xE0 to 0xEF directly followed by a
// letter reads as one Shift-JIS character; headers are ASCII or Shift-JIS far more often.
std::string ReadableText(const std::string& bytes);

}  // namespace tarvelo
