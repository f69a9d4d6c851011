// The information panel's texts on records filled from arbitrary bytes, fields of any length
// included, and their readable form through the one decoder, each field in the
// character set its bytes suggest: it must be valid UTF-8 whose only control characters are the
// CR LF line breaks of its input.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "rom/header_text.h"

namespace {

using namespace tarvelo;

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF, no cut sequence.
bool IsValidUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<std::uint8_t>(text[i]);
        std::size_t length = 0;
        char32_t cp = 0;
        char32_t least = 0;
        if (b < 0x80) {
            ++i;
            continue;
        } else if ((b & 0xE0) == 0xC0) {
            length = 2, cp = b & 0x1F, least = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            length = 3, cp = b & 0x0F, least = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            length = 4, cp = b & 0x07, least = 0x10000;
        } else {
            return false;
        }
        if (text.size() - i < length) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto c = static_cast<std::uint8_t>(text[i + k]);
            if ((c & 0xC0) != 0x80) return false;
            cp = cp << 6 | (c & 0x3F);
        }
        if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += length;
    }
    return true;
}

std::size_t CountLineBreaks(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t at = text.find("\r\n"); at != std::string_view::npos;
         at = text.find("\r\n", at + 2))
        ++count;
    return count;
}

// Valid UTF-8, CR only before LF and LF only after CR, no other control byte, and as many line
// breaks as the input had: a field never breaks or joins lines on the label.
void CheckReadable(const std::vector<TextPiece>& pieces) {
    std::string bytes;
    for (const TextPiece& piece : pieces) bytes += piece.bytes;
    const std::string text = ReadableText(pieces);
    FUZZ_CHECK(IsValidUtf8(text));
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<std::uint8_t>(text[i]);
        if (b == '\r') {
            FUZZ_CHECK(i + 1 < text.size() && text[i + 1] == '\n');
        } else if (b == '\n') {
            FUZZ_CHECK(i > 0 && text[i - 1] == '\r');
        } else {
            FUZZ_CHECK(b >= 0x20 && b != 0x7F);
        }
    }
    FUZZ_CHECK(CountLineBreaks(text) == CountLineBreaks(bytes));
}

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

bool EndsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider provider(data, size);

    iBIN_ header;
    header.HdrCrc = provider.ConsumeIntegral<std::uint16_t>();
    header.FileCrc = provider.ConsumeIntegral<std::uint16_t>();
    header.RomStart = provider.ConsumeIntegral<std::int32_t>();
    header.RomEnd = provider.ConsumeIntegral<std::int32_t>();
    header.RomSize = provider.ConsumeIntegral<std::int32_t>();
    header.FileSize = provider.ConsumeIntegral<std::int32_t>();
    SmdInfo_ smd;
    smd.Blocks = provider.ConsumeIntegral<std::int32_t>();
    smd.Split = provider.ConsumeBool();
    smd.RomSize = provider.ConsumeIntegral<std::int32_t>();
    smd.FileSize = provider.ConsumeIntegral<std::int32_t>();
    // Strings of any length, not only the header's field sizes.
    for (std::string* field :
         {&header.Platform, &header.Copyright, &header.DName, &header.OName, &header.RomType,
          &header.Version, &header.IoDevices, &header.Modem, &header.Memo, &header.Country})
        *field = provider.ConsumeRandomLengthString();
    const std::string rest = provider.ConsumeRemainingBytesAsString();

    const std::string headerText = FormatHeaderText(header);
    FUZZ_CHECK(StartsWith(headerText, "platform: " + header.Platform + "\r\n"));
    FUZZ_CHECK(EndsWith(headerText, header.Memo));
    CheckReadable(HeaderTextPieces(header));

    const std::string smdText = FormatSmdText(smd);
    FUZZ_CHECK(StartsWith(smdText, "# blocks: " + std::to_string(smd.Blocks) + "\r\n"));
    FUZZ_CHECK(EndsWith(smdText, "\r\nFile size: " + std::to_string(smd.FileSize)));
    CheckReadable({{smdText, false}});

    CheckReadable({{rest, true}});
    return 0;
}
