#include "rom/header_text.h"

#include <cstdint>
#include <cstdio>
#include <string_view>

#include "platform/paths.h"

namespace tarvelo {

namespace {

constexpr std::string_view kLineEnd = "\r\n";

struct DeviceLine {
    char letter;
    std::string_view text;
};

// The panel lists devices in this order, whatever their order in the header.
constexpr DeviceLine kDeviceLines[] = {
    {'J', "> 3-button joypad"}, {'6', "> 6-button joypad"}, {'K', "> keyboard"},
    {'P', "> printer"},         {'B', "> control ball"},    {'F', "> floppy disk drive"},
    {'L', "> Activator"},       {'4', "> team play"},       {'0', "> joystick for MS"},
    {'R', "> serial RS232C"},   {'T', "> tablet"},          {'V', "> paddle controller"},
    {'C', "> CD-ROM"},          {'M', "> mega mouse"},
};

void AppendDecimal(std::string& text, std::int64_t value) {
    text += std::to_string(value);
}

void AppendHex4(std::string& text, std::uint16_t value) {
    char digits[8];
    std::snprintf(digits, sizeof digits, "%04X", static_cast<unsigned>(value));
    text += digits;
}

// Characters `first` (counting from 1) on; a field shorter than the header's yields what it has.
std::string_view Chars(const std::string& field, std::size_t first, std::size_t count) {
    if (first > field.size()) return {};
    return std::string_view(field).substr(first - 1, count);
}

void AppendLine(std::string& text, std::string_view label, std::string_view value) {
    text += label;
    text += value;
    text += kLineEnd;
}

}  // namespace

std::string FormatHeaderText(const iBIN_& header) {
    std::string text;
    AppendLine(text, "platform: ", header.Platform);
    AppendLine(text, "copyright: ", header.Copyright);
    AppendLine(text, "D-name: ", header.DName);
    AppendLine(text, "O-name: ", header.OName);

    std::string type = UpperAscii(header.RomType);
    if (type.find("GM") != std::string::npos)
        AppendLine(text, "type: Game", {});
    else if (type.find("AL") != std::string::npos)
        AppendLine(text, "type: Education", {});

    AppendLine(text, "version: ", header.Version);
    AppendLine(text, "country: ", header.Country);
    text += "ROM size: ";
    AppendDecimal(text, header.RomSize);
    text += kLineEnd;
    text += "File size: ";
    AppendDecimal(text, header.FileSize);
    text += kLineEnd;
    text += "hdr CRC=";
    AppendHex4(text, header.HdrCrc);
    text += kLineEnd;
    text += "file CRC=";
    AppendHex4(text, header.FileCrc);
    text += kLineEnd;

    AppendLine(text, "supported I/O devices:", {});
    for (const DeviceLine& device : kDeviceLines)
        if (header.IoDevices.find(device.letter) != std::string::npos)
            AppendLine(text, device.text, {});

    const std::string& modem = header.Modem;
    if (modem.find("MO") != std::string::npos) {
        AppendLine(text, "> Modem support: ", {});
        AppendLine(text, "   firmware: ", Chars(modem, 3, 4));
        AppendLine(text, "   modem No: ", Chars(modem, 7, 2));
        AppendLine(text, "   version: ", Chars(modem, 10, 1));
        text += kLineEnd;
    }

    text += header.Memo;
    return text;
}

std::string FormatSmdText(const SmdInfo_& smd) {
    std::string text = "# blocks: ";
    AppendDecimal(text, smd.Blocks);
    text += kLineEnd;
    AppendLine(text, smd.Split ? "Split: Yes" : "Split: No", {});
    text += "Rom size: ";
    AppendDecimal(text, smd.RomSize);
    text += kLineEnd;
    text += "File size: ";
    AppendDecimal(text, smd.FileSize);
    return text;
}

namespace {

constexpr char32_t kReplacement = 0xFFFD;

void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool IsShiftJisLead(std::uint8_t b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xEF);
}

bool IsShiftJisTrail(std::uint8_t b) {
    return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
}

// The runs of JIS X 0208 that map onto Unicode in order, plus the punctuation that titles use.
// Trail bytes skip 0x7F, so a run that crosses it is split in two.
struct ShiftJisRun {
    std::uint16_t first;
    std::uint16_t last;
    char32_t unicode;
};

constexpr ShiftJisRun kShiftJisRuns[] = {
    {0x8140, 0x8142, 0x3000},  // ideographic space 、 。
    {0x8145, 0x8145, 0x30FB},  // ・
    {0x8148, 0x8148, 0xFF1F},  // ？
    {0x8149, 0x8149, 0xFF01},  // ！
    {0x815B, 0x815B, 0x30FC},  // ー
    {0x8169, 0x816A, 0xFF08},  // （ ）
    {0x8175, 0x8176, 0x300C},  // 「 」
    {0x824F, 0x8258, 0xFF10},  // full-width digits
    {0x8260, 0x8279, 0xFF21},  // full-width A to Z
    {0x8281, 0x829A, 0xFF41},  // full-width a to z
    {0x829F, 0x82F1, 0x3041},  // hiragana
    {0x8340, 0x837E, 0x30A1},  // katakana, up to the gap at trail 0x7F
    {0x8380, 0x8396, 0x30E0},  // katakana after it
};

char32_t DecodeShiftJisPair(std::uint8_t lead, std::uint8_t trail) {
    std::uint16_t code = static_cast<std::uint16_t>((lead << 8) | trail);
    for (const ShiftJisRun& run : kShiftJisRuns)
        if (code >= run.first && code <= run.last) return run.unicode + (code - run.first);
    return kReplacement;
}

}  // namespace

std::string ReadableText(const std::string& bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 2);
    const std::size_t n = bytes.size();
    for (std::size_t i = 0; i < n; ++i) {
        const auto b = static_cast<std::uint8_t>(bytes[i]);
        const auto next = static_cast<std::uint8_t>(i + 1 < n ? bytes[i + 1] : 0);
        if (b == '\r' && next == '\n') {
            out += kLineEnd;
            ++i;
        } else if (b < 0x20 || b == 0x7F) {
            out += ' ';
        } else if (b < 0x80) {
            out += static_cast<char>(b);
        } else if (b >= 0xA1 && b <= 0xDF) {
            AppendUtf8(out, 0xFF61 + (b - 0xA1));
        } else if (IsShiftJisLead(b) && i + 1 < n && IsShiftJisTrail(next)) {
            AppendUtf8(out, DecodeShiftJisPair(b, next));
            ++i;
        } else if (b < 0xA0) {
            out += ' ';
        } else {
            AppendUtf8(out, b);
        }
    }
    return out;
}

}  // namespace tarvelo
