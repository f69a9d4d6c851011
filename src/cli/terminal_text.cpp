#include "cli/terminal_text.h"

#include <cstdint>

namespace tarvelo::cli {

namespace {

void AppendEscaped(std::string& out, std::uint8_t byte) {
    switch (byte) {
        case '\t':
            out += "\\t";
            return;
        case '\n':
            out += "\\n";
            return;
        case '\r':
            out += "\\r";
            return;
        default:
            out += '\\';
            out += static_cast<char>('0' + (byte >> 6));
            out += static_cast<char>('0' + ((byte >> 3) & 7));
            out += static_cast<char>('0' + (byte & 7));
    }
}

bool IsC1InUtf8(std::string_view text, std::size_t i, std::size_t length) {
    return length == 2 && static_cast<std::uint8_t>(text[i]) == 0xC2 &&
           static_cast<std::uint8_t>(text[i + 1]) <= 0x9F;
}

}  // namespace

std::size_t Utf8SequenceLength(std::string_view text, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(text[k]); };
    const std::uint8_t lead = byte(i);
    std::size_t length = 0;
    std::uint8_t minSecond = 0x80;
    std::uint8_t maxSecond = 0xBF;
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) minSecond = 0xA0;  // overlong
        if (lead == 0xED) maxSecond = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) minSecond = 0x90;
        if (lead == 0xF4) maxSecond = 0x8F;
    } else {
        return 0;
    }
    if (i + length > text.size()) return 0;
    if (byte(i + 1) < minSecond || byte(i + 1) > maxSecond) return 0;
    for (std::size_t k = 2; k < length; ++k)
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
    return length;
}

bool IsValidUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = Utf8SequenceLength(text, i);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

std::string ForTerminal(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<std::uint8_t>(text[i]);
        const std::size_t length = Utf8SequenceLength(text, i);
        if (length == 1) {
            if (byte == '\\')
                out += "\\\\";
            else if (byte < 0x20 || byte == 0x7F)
                AppendEscaped(out, byte);
            else
                out += static_cast<char>(byte);
            ++i;
        } else if (length > 1) {
            if (IsC1InUtf8(text, i, length)) {
                for (std::size_t k = 0; k < length; ++k)
                    AppendEscaped(out, static_cast<std::uint8_t>(text[i + k]));
            } else {
                out.append(text, i, length);
            }
            i += length;
        } else {
            if (byte <= 0x9F)
                AppendEscaped(out, byte);
            else
                out += static_cast<char>(byte);
            ++i;
        }
    }
    return out;
}

}  // namespace tarvelo::cli
