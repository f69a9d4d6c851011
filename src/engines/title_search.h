#pragma once

#include <string_view>

namespace tarvelo {

// Whether a game title (UTF-8) contains the text in any case, beyond ASCII as well ("é" finds
// "É"). Bytes that are not UTF-8 match only themselves; an empty text is in every title.
bool TitleContains(std::string_view title, std::string_view text);

}  // namespace tarvelo
