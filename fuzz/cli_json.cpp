// What the command line prints from names and bytes: JSON string literals and header objects
// that are valid JSON whatever the bytes, and the terminal's quoting, which leaves no control
// byte and reads back to the exact bytes.

#include <fuzzer/FuzzedDataProvider.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cli_json.h"
#include "cli/terminal_text.h"
#include "fuzz_support.h"
#include "rom/file_kind.h"
#include "rom/rom_header.h"

namespace {

using namespace tarvelo;
using namespace tarvelo::cli;

// A small strict reader of the JSON the program writes: objects, arrays, strings, integers,
// booleans.
class JsonChecker final {
  public:
    explicit JsonChecker(std::string_view text) : m_text(text) {}

    bool Document() {
        Blank();
        if (!Value()) return false;
        Blank();
        return m_at == m_text.size();
    }
    bool StringOnly() { return String() && m_at == m_text.size(); }

  private:
    bool Value() {
        if (m_at >= m_text.size()) return false;
        const char c = m_text[m_at];
        if (c == '{') return Object();
        if (c == '[') return Array();
        if (c == '"') return String();
        if (c == '-' || (c >= '0' && c <= '9')) return Number();
        return Word("true") || Word("false") || Word("null");
    }
    bool Object() {
        ++m_at;
        Blank();
        if (Take('}')) return true;
        for (;;) {
            Blank();
            if (!String()) return false;
            Blank();
            if (!Take(':')) return false;
            Blank();
            if (!Value()) return false;
            Blank();
            if (Take('}')) return true;
            if (!Take(',')) return false;
        }
    }
    bool Array() {
        ++m_at;
        Blank();
        if (Take(']')) return true;
        for (;;) {
            Blank();
            if (!Value()) return false;
            Blank();
            if (Take(']')) return true;
            if (!Take(',')) return false;
        }
    }
    bool String() {
        if (!Take('"')) return false;
        while (m_at < m_text.size()) {
            const auto c = static_cast<std::uint8_t>(m_text[m_at]);
            if (c == '"') {
                ++m_at;
                return true;
            }
            if (c < 0x20) return false;
            if (c == '\\') {
                ++m_at;
                if (m_at >= m_text.size()) return false;
                const char e = m_text[m_at++];
                if (e == 'u') {
                    for (int k = 0; k < 4; ++k, ++m_at)
                        if (m_at >= m_text.size() || !std::isxdigit(m_text[m_at])) return false;
                } else if (std::string_view("\"\\/bfnrt").find(e) == std::string_view::npos) {
                    return false;
                }
                continue;
            }
            const std::size_t length = Utf8SequenceLength(m_text, m_at);
            if (length == 0) return false;
            m_at += length;
        }
        return false;
    }
    bool Number() {
        Take('-');
        const std::size_t start = m_at;
        while (m_at < m_text.size() && m_text[m_at] >= '0' && m_text[m_at] <= '9') ++m_at;
        return m_at > start;
    }
    bool Word(std::string_view word) {
        if (m_text.substr(m_at, word.size()) != word) return false;
        m_at += word.size();
        return true;
    }
    bool Take(char c) {
        if (m_at < m_text.size() && m_text[m_at] == c) {
            ++m_at;
            return true;
        }
        return false;
    }
    void Blank() {
        while (m_at < m_text.size() &&
               std::string_view(" \n\r\t").find(m_text[m_at]) != std::string_view::npos)
            ++m_at;
    }

    std::string_view m_text;
    std::size_t m_at = 0;
};

// Reads the terminal's quoting back.
std::string Unquoted(std::string_view shown) {
    std::string text;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        if (shown[i] != '\\') {
            text += shown[i];
            continue;
        }
        FUZZ_CHECK(i + 1 < shown.size());
        const char e = shown[++i];
        if (e == '\\') {
            text += '\\';
        } else if (e == 'n') {
            text += '\n';
        } else if (e == 'r') {
            text += '\r';
        } else if (e == 't') {
            text += '\t';
        } else {
            FUZZ_CHECK(i + 2 < shown.size());
            int value = 0;
            for (int k = 0; k < 3; ++k, ++i) {
                FUZZ_CHECK(shown[i] >= '0' && shown[i] <= '7');
                value = value * 8 + (shown[i] - '0');
            }
            --i;
            text += static_cast<char>(value);
        }
    }
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const std::string name = in.ConsumeRandomLengthString(300);
    const std::string field = in.ConsumeRandomLengthString(64);

    FUZZ_CHECK(JsonChecker(JsonString(name)).StringOnly());

    iBIN_ header;
    header.DName = field;
    header.Memo = name;
    header.HdrCrc = in.ConsumeIntegral<std::uint16_t>();
    header.RomStart = in.ConsumeIntegral<std::int32_t>();
    const std::vector<std::uint8_t> head = in.ConsumeBytes<std::uint8_t>(512);
    const std::string object = HeaderJson(name, FileKind::kPlain, "Mega Drive", header, head);
    FUZZ_CHECK(JsonChecker(object).Document());
    FUZZ_CHECK((object.find("\n    \"fileHex\": ") != std::string::npos) == !IsValidUtf8(name));

    const std::string shown = ForTerminal(name);
    for (std::size_t i = 0; i < shown.size();) {
        const auto c = static_cast<std::uint8_t>(shown[i]);
        FUZZ_CHECK(c >= 0x20 && c != 0x7F);
        const std::size_t length = Utf8SequenceLength(shown, i);
        if (length == 0) {
            FUZZ_CHECK(c > 0x9F);  // a byte of no UTF-8, but no C1 control
            ++i;
            continue;
        }
        FUZZ_CHECK(!(length == 2 && c == 0xC2 && static_cast<std::uint8_t>(shown[i + 1]) < 0xA0));
        i += length;
    }
    FUZZ_CHECK(Unquoted(shown) == name);
    return 0;
}
