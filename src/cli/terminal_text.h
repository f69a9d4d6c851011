#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tarvelo::cli {

// Length of the valid UTF-8 sequence at text[i], or 0 when there is none.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t i);

bool IsValidUtf8(std::string_view text);

// Text from a file name, a file or a DAT as a terminal may show it, in C escapes: a backslash is
// doubled, tab, line feed and carriage return become \t \n \r, every other control byte three
// octal digits (ESC is \033), and so do the C1 controls, whether a byte 0x80 to 0x9F outside
// UTF-8 or U+0080 to U+009F in it. Everything else, other bytes that are no UTF-8 included, stays
// as it is. So a name never breaks a line, and nothing in it reaches the terminal as a command.
// ReportError applies it to every message.
std::string ForTerminal(std::string_view text);

}  // namespace tarvelo::cli
