#pragma once

#include <QString>
#include <string>
#include <string_view>
#include <vector>

#include "rom/header_text.h"

// A header field in its character set as UTF-8, through Qt's decoders; what the set does not
// define (and Qt would give as a control character) becomes U+FFFD.
std::string DecodeWithQt(std::string_view bytes, tarvelo::FieldCharset charset);

// The pieces of a composed panel text as the label shows it.
QString ReadableWithQt(const std::vector<tarvelo::TextPiece>& pieces);
