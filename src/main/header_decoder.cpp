#include "main/header_decoder.h"

#include <QStringDecoder>

using tarvelo::FieldCharset;

namespace {

constexpr char16_t kReplacement = 0xFFFD;
// What ICU gives for a byte or pair its table leaves undefined.
constexpr char16_t kSubstitute = 0x1A;

}  // namespace

std::string DecodeWithQt(std::string_view bytes, FieldCharset charset) {
    if (charset == FieldCharset::kAscii) return std::string(bytes);
    QStringDecoder decoder(charset == FieldCharset::kShiftJis ? "Shift_JIS" : "windows-1251",
                           QStringConverter::Flag::Stateless);
    QString text = decoder(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    // The field's own control bytes are blanks by now, so these came from undefined bytes;
    // code page 1251 leaves 0x98 undefined, which Qt passes on as U+0098.
    for (QChar& c : text)
        if (c.unicode() == kSubstitute || (c.unicode() >= 0x80 && c.unicode() <= 0x9F))
            c = QChar(kReplacement);
    return text.toStdString();
}

QString ReadableWithQt(const std::vector<tarvelo::TextPiece>& pieces) {
    const std::string readable = tarvelo::ReadableText(pieces, DecodeWithQt);
    return QString::fromUtf8(readable.data(), static_cast<qsizetype>(readable.size()));
}
