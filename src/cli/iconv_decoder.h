#pragma once

#include <string>
#include <string_view>

#include "rom/header_text.h"

namespace tarvelo::cli {

// A header field in its character set as UTF-8, through the C library's iconv; a byte or pair
// that the set does not define becomes U+FFFD and the rest goes on. Shift-JIS is read as
// Windows' form of it (CP932), as the images' makers wrote it.
std::string DecodeWithIconv(std::string_view bytes, FieldCharset charset);

// The pieces of a composed text as UTF-8, each header field in its own character set.
std::string ReadableWithIconv(const std::vector<TextPiece>& pieces);

}  // namespace tarvelo::cli
