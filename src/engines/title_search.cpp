#include "engines/title_search.h"

#include <locale.h>
#include <wctype.h>

#include <cwchar>
#include <string>

namespace tarvelo {

namespace {

// The C library's Unicode case mapping, independent of the user's locale: a program started
// under LANG=C still folds "É". Without the locale only ASCII folds.
locale_t UnicodeLocale() {
    static const locale_t locale = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
    return locale;
}

// Makes the Unicode locale current for this thread while it lives, so that mbrtowc decodes UTF-8.
class ScopedLocale final {
  public:
    explicit ScopedLocale(locale_t locale) : m_previous(::uselocale(locale)) {}
    ~ScopedLocale() { ::uselocale(m_previous); }
    ScopedLocale(const ScopedLocale&) = delete;
    ScopedLocale& operator=(const ScopedLocale&) = delete;

  private:
    locale_t m_previous;
};

// A byte that starts no valid sequence stands for itself, above every code point, so that it
// can match only the same byte.
constexpr wchar_t kStrayByte = 0x110000;

wchar_t LowerAscii(wchar_t c) {
    return c >= L'A' && c <= L'Z' ? c - L'A' + L'a' : c;
}

std::wstring Folded(std::string_view utf8, locale_t locale) {
    std::wstring folded;
    folded.reserve(utf8.size());
    std::mbstate_t state{};
    while (!utf8.empty()) {
        const auto byte = static_cast<unsigned char>(utf8.front());
        wchar_t c = byte < 0x80 ? byte : kStrayByte + byte;
        std::size_t used = 1;
        if (byte >= 0x80 && locale) {
            const std::size_t decoded = std::mbrtowc(&c, utf8.data(), utf8.size(), &state);
            if (decoded > 0 && decoded <= utf8.size()) {
                used = decoded;
            } else {
                // Invalid or cut short: the byte stands for itself, and decoding starts afresh.
                c = kStrayByte + byte;
                state = std::mbstate_t{};
            }
        }
        folded += c >= kStrayByte ? c : locale ? ::towlower_l(c, locale) : LowerAscii(c);
        utf8.remove_prefix(used);
    }
    return folded;
}

}  // namespace

bool TitleContains(std::string_view title, std::string_view text) {
    const locale_t locale = UnicodeLocale();
    const ScopedLocale current(locale ? locale : LC_GLOBAL_LOCALE);
    return Folded(title, locale).find(Folded(text, locale)) != std::wstring::npos;
}

}  // namespace tarvelo
