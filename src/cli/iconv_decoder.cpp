#include "cli/iconv_decoder.h"

#include <iconv.h>

#include <cerrno>

namespace tarvelo::cli {

namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";

const char* IconvName(FieldCharset charset) {
    return charset == FieldCharset::kShiftJis ? "CP932" : "CP1251";
}

// One conversion descriptor per call: fields are short and the CLI is not in a hot loop.
class Converter final {
  public:
    explicit Converter(FieldCharset charset) : m_cd(::iconv_open("UTF-8", IconvName(charset))) {}
    ~Converter() {
        if (m_cd != reinterpret_cast<iconv_t>(-1)) ::iconv_close(m_cd);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool ok() const { return m_cd != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return m_cd; }

  private:
    iconv_t m_cd;
};

}  // namespace

std::string DecodeWithIconv(std::string_view bytes, FieldCharset charset) {
    if (charset == FieldCharset::kAscii) return std::string(bytes);
    Converter converter(charset);
    std::string out;
    if (!converter.ok()) {
        // No such converter on this system: keep ASCII, mark the rest.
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
        // the byte, and on with the next.
        out += kReplacement;
        const bool pair = charset == FieldCharset::kShiftJis && inLeft >= 2 &&
                          static_cast<unsigned char>(in[0]) >= 0x80 &&
                          !(static_cast<unsigned char>(in[0]) >= 0xA1 &&
                            static_cast<unsigned char>(in[0]) <= 0xDF) &&
                          static_cast<unsigned char>(in[1]) >= 0x40;
        const std::size_t skip = pair ? 2 : 1;
        in += skip;
        inLeft -= skip;
        ::iconv(converter.get(), nullptr, nullptr, nullptr, nullptr);
    }
    return out;
}

std::string ReadableWithIconv(const std::vector<TextPiece>& pieces) {
    return ReadableText(pieces, DecodeWithIconv);
}

}  // namespace tarvelo::cli
