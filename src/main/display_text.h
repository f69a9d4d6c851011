#pragma once

#include <QString>
#include <string>

// File names and paths are bytes; the window shows them readably: as UTF-8 when they are
// valid UTF-8, otherwise byte for byte as Latin-1 (0x80 to 0x9F as Windows shows them), so that
// every byte stays visible.
QString DisplayName(const std::string& bytes);
