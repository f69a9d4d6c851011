#pragma once

#include <string>
#include <string_view>

namespace tarvelo::cli {

// Text from a file name or a DAT as a terminal may show it: control bytes and the backslash
// in C escapes ("\n", "\033", "\\"), so that each result stays one line and no escape
// sequence reaches the terminal.
std::string ForTerminal(std::string_view text);

}  // namespace tarvelo::cli
