#include "rom/header_text.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>

#include "platform/hex_text.h"
#include "platform/paths.h"

namespace tarvelo {

namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr char kReplacement[] = "\xEF\xBF\xBD";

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

std::string Hex4(std::uint16_t value) {
    return HexOfNumber(value, 4);
}

// Characters `first` (counting from 1) on; a field shorter than the header's yields what it has.
std::string_view Chars(const std::string& field, std::size_t first, std::size_t count) {
    if (first > field.size()) return {};
    return std::string_view(field).substr(first - 1, count);
}

// Collects a text as pieces, the program's words merged into one piece between two fields.
class PieceWriter final {
  public:
    void Words(std::string_view text) {
        if (m_pieces.empty() || m_pieces.back().fromHeader) m_pieces.push_back({{}, false});
        m_pieces.back().bytes += text;
    }
    void Field(std::string_view bytes) { m_pieces.push_back({std::string(bytes), true}); }
    void Line(std::string_view label, std::string_view field) {
        Words(label);
        Field(field);
        Words(kLineEnd);
    }
    std::vector<TextPiece> Take() { return std::move(m_pieces); }

  private:
    std::vector<TextPiece> m_pieces;
};

}  // namespace

std::vector<TextPiece> HeaderTextPieces(const iBIN_& header, FileChecksum fileChecksum) {
    PieceWriter text;
    text.Line("platform: ", header.Platform);
    text.Line("copyright: ", header.Copyright);
    text.Line("D-name: ", header.DName);
    text.Line("O-name: ", header.OName);

    std::string type = UpperAscii(header.RomType);
    if (type.find("GM") != std::string::npos)
        text.Words("type: Game\r\n");
    else if (type.find("AL") != std::string::npos)
        text.Words("type: Education\r\n");

    text.Line("version: ", header.Version);
    text.Line("country: ", header.Country);
    text.Words("ROM size: " + std::to_string(header.RomSize) + "\r\n");
    text.Words("File size: " + std::to_string(header.FileSize) + "\r\n");
    text.Words("hdr CRC=" + Hex4(header.HdrCrc) + "\r\n");
    text.Words("file CRC=" +
               (fileChecksum == FileChecksum::kKnown ? Hex4(header.FileCrc) : std::string("...")) +
               "\r\n");

    text.Words("supported I/O devices:\r\n");
    for (const DeviceLine& device : kDeviceLines)
        if (header.IoDevices.find(device.letter) != std::string::npos) {
            text.Words(device.text);
            text.Words(kLineEnd);
        }

    const std::string& modem = header.Modem;
    if (modem.find("MO") != std::string::npos) {
        text.Words("> Modem support: \r\n");
        text.Line("   firmware: ", Chars(modem, 3, 4));
        text.Line("   modem No: ", Chars(modem, 7, 2));
        text.Line("   version: ", Chars(modem, 10, 1));
        text.Words(kLineEnd);
    }

    text.Field(header.Memo);
    return text.Take();
}

std::string FormatHeaderText(const iBIN_& header) {
    std::string text;
    for (const TextPiece& piece : HeaderTextPieces(header)) text += piece.bytes;
    return text;
}

std::string FormatSmdText(const SmdInfo_& smd) {
    std::string text = "# blocks: " + std::to_string(smd.Blocks) + "\r\n";
    text += smd.Split ? "Split: Yes\r\n" : "Split: No\r\n";
    text += "Rom size: " + std::to_string(smd.RomSize) + "\r\n";
    text += "File size: " + std::to_string(smd.FileSize);
    return text;
}

std::string SystemNoteLine(ConsoleSystem system) {
    // A text that names nothing says nothing of the system either.
    if (system == ConsoleSystem::kMegaDrive || system == ConsoleSystem::kUnknown) return {};
    return std::string("system: ") + SystemText(system) + "\r\n";
}

std::string FormatDiscText(std::int64_t fileSize) {
    return "File size: " + std::to_string(fileSize);
}

std::string KindNoteLine(FileKind kind, const std::string& path, bool headerFound) {
    if (!headerFound && (kind == FileKind::kPlain || kind == FileKind::kSmd))
        return std::string("kind: ") + kNoHeaderText + "\r\n";
    if (IsAsNamed(kind, path) || kind == FileKind::kNone || kind == FileKind::kDisc) return {};
    return "kind: " + DescribeKind(kind, path) + "\r\n";
}

namespace {

bool IsShiftJisLead(std::uint8_t b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xEF);
}

bool IsShiftJisTrail(std::uint8_t b) {
    return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
}

bool IsHalfWidthKatakana(std::uint8_t b) {
    return b >= 0xA1 && b <= 0xDF;
}

bool IsCp1251CyrillicLetter(std::uint8_t b) {
    return b >= 0xC0 || b == 0xA8 || b == 0xB8;
}

// A Shift-JIS lead byte with no trail byte after it, at the end of the field.
bool EndsInCutLead(std::string_view bytes, FieldCharset charset) {
    if (charset != FieldCharset::kShiftJis) return false;
    std::size_t i = 0;
    while (i < bytes.size()) {
        if (IsShiftJisLead(static_cast<std::uint8_t>(bytes[i]))) {
            if (i + 1 == bytes.size()) return true;
            i += 2;
        } else {
            ++i;
        }
    }
    return false;
}

// A field's own control bytes as blanks; the pair CR LF stays.
std::string WithBlankControls(std::string_view bytes) {
    std::string out(bytes);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const auto b = static_cast<std::uint8_t>(out[i]);
        if (b == '\r' && i + 1 < out.size() && out[i + 1] == '\n') {
            ++i;
        } else if (b < 0x20 || b == 0x7F) {
            out[i] = ' ';
        }
    }
    return out;
}

const char* IconvName(FieldCharset charset) {
    return charset == FieldCharset::kShiftJis ? "CP932" : "CP1251";
}

// One conversion descriptor per field: fields are short, and opening one costs less than a
// microsecond once the C library has loaded the set's table.
class Converter final {
  public:
    explicit Converter(FieldCharset charset) : m_cd(::iconv_open("UTF-8", IconvName(charset))) {}
    ~Converter() {
        if (ok()) ::iconv_close(m_cd);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool ok() const { return m_cd != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return m_cd; }

  private:
    iconv_t m_cd;
};

}  // namespace

std::string DecodeField(std::string_view bytes, FieldCharset charset) {
    if (charset == FieldCharset::kAscii) return std::string(bytes);
    Converter converter(charset);
    std::string out;
    if (!converter.ok()) {
        for (char c : bytes)
            out += static_cast<unsigned char>(c) < 0x80 ? std::string(1, c) : kReplacement;
        return out;
    }
    std::string input(bytes);
    char* in = input.data();
    std::size_t inLeft = input.size();
    char buffer[256];
    while (inLeft > 0) {
        char* outAt = buffer;
        std::size_t outLeft = sizeof buffer;
        const std::size_t result = ::iconv(converter.get(), &in, &inLeft, &outAt, &outLeft);
        out.append(buffer, static_cast<std::size_t>(outAt - buffer));
        if (result != static_cast<std::size_t>(-1)) continue;
        if (errno == E2BIG) continue;
        // An undefined byte or pair (EILSEQ), or a lead at the end (EINVAL): one U+FFFD for
        // the byte or pair, and on with the next.
        out += kReplacement;
        const auto lead = static_cast<std::uint8_t>(in[0]);
        const bool pair = charset == FieldCharset::kShiftJis && inLeft >= 2 && lead >= 0x80 &&
                          !IsHalfWidthKatakana(lead) && static_cast<std::uint8_t>(in[1]) >= 0x40;
        const std::size_t skip = pair ? 2 : 1;
        in += skip;
        inLeft -= skip;
        ::iconv(converter.get(), nullptr, nullptr, nullptr, nullptr);
    }
    return out;
}

FieldCharset CharsetOfField(std::string_view bytes) {
    std::size_t high = 0, cyrillic = 0, halfWidth = 0, kanaOrSymbols = 0, kanji = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<std::uint8_t>(bytes[i]);
        if (b < 0x80) continue;
        ++high;
        if (IsCp1251CyrillicLetter(b)) ++cyrillic;
    }
    if (high == 0) return FieldCharset::kAscii;

    bool pairsUp = true;
    for (std::size_t i = 0; i < bytes.size() && pairsUp; ++i) {
        const auto b = static_cast<std::uint8_t>(bytes[i]);
        if (b < 0x80) continue;
        if (IsHalfWidthKatakana(b)) {
            ++halfWidth;
        } else if (IsShiftJisLead(b)) {
            if (i + 1 == bytes.size()) break;  // cut off by the end of the field
            if (!IsShiftJisTrail(static_cast<std::uint8_t>(bytes[i + 1]))) pairsUp = false;
            if (b <= 0x84)
                ++kanaOrSymbols;
            else
                ++kanji;
            ++i;
        } else {
            pairsUp = false;
        }
    }
    if (!pairsUp) return FieldCharset::kCp1251;
    const bool mostlyCyrillic = cyrillic * 4 >= high * 3;
    const bool allCyrillic = cyrillic == high;
    const bool japanese =
        kanaOrSymbols > 0 || (!allCyrillic && kanji >= 2) || (!mostlyCyrillic && halfWidth > 0);
    return japanese ? FieldCharset::kShiftJis : FieldCharset::kCp1251;
}

std::string ReadableText(const std::vector<TextPiece>& pieces, const FieldDecoder& decode) {
    std::string out;
    for (const TextPiece& piece : pieces) {
        if (!piece.fromHeader) {
            out += piece.bytes;
            continue;
        }
        std::string bytes = WithBlankControls(piece.bytes);
        const FieldCharset charset = CharsetOfField(bytes);
        if (charset == FieldCharset::kAscii) {
            out += bytes;
            continue;
        }
        const bool cutLead = EndsInCutLead(bytes, charset);
        if (cutLead) bytes.pop_back();
        out += decode(bytes, charset);
        if (cutLead) out += kReplacement;
    }
    return out;
}

}  // namespace tarvelo
