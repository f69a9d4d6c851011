// The older text DAT format: blocks of keys and values,
//   clrmamepro ( name "Collection" version 2024 )
//   game ( name "Game" rom ( name "Game.bin" size 524288 crc 0a1b2c3d sha1 ... ) )
// Values are words or "quoted strings"; blocks the reader does not know are skipped whole.

#include <string>
#include <vector>

#include "dat/dat_readers.h"
#include "dat/dat_values.h"

namespace tarvelo::dat {

namespace {

enum class TokenKind { kOpen, kClose, kWord, kString, kEnd };

struct Token {
    TokenKind kind = TokenKind::kEnd;
    std::string_view text;
    std::size_t line = 0;
};

// The tokens of a stream read in pieces. A token never spans a line (a quoted string must close
// on its line), so the window always ends after a line end: a token begun in it ends in it.
class Tokenizer final {
  public:
    Tokenizer(ByteSource& source, const std::string& path) : m_source(source), m_path(path) {}

    // The token's text lasts until the next call.
    Token Next() {
        SkipSpace();
        Token token;
        token.line = m_line;
        if (m_at == m_safe) return token;
        const std::string_view bytes(m_window.data(), m_safe);
        const char c = bytes[m_at];
        if (c == '(' || c == ')') {
            token.kind = c == '(' ? TokenKind::kOpen : TokenKind::kClose;
            token.text = bytes.substr(m_at++, 1);
        } else if (c == '"') {
            const std::size_t start = ++m_at;
            while (m_at < bytes.size() && bytes[m_at] != '"' && bytes[m_at] != '\n' &&
                   bytes[m_at] != '\r')
                ++m_at;
            if (m_at == bytes.size() || bytes[m_at] != '"')
                throw DatError(m_path, token.line, "a quoted string is not closed on its line");
            token.kind = TokenKind::kString;
            token.text = bytes.substr(start, m_at++ - start);
        } else {
            const std::size_t start = m_at;
            while (m_at < bytes.size() && !IsSpace(bytes[m_at]) && bytes[m_at] != '(' &&
                   bytes[m_at] != ')' && bytes[m_at] != '"')
                ++m_at;
            token.kind = TokenKind::kWord;
            token.text = bytes.substr(start, m_at - start);
        }
        return token;
    }

  private:
    static constexpr std::size_t kPiece = 1 << 20;

    static bool IsSpace(char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    }

    // A line ends in LF, CR LF or a lone CR, as editors and the XML format count them.
    bool IsLineEnd(std::size_t at) const {
        return m_window[at] == '\n' ||
               (m_window[at] == '\r' && (at + 1 == m_window.size() || m_window[at + 1] != '\n'));
    }

    void SkipSpace() {
        for (;;) {
            while (m_at < m_safe && IsSpace(m_window[m_at])) {
                if (IsLineEnd(m_at)) ++m_line;
                ++m_at;
            }
            if (m_at < m_safe || m_ended) return;
            Refill();
        }
    }

    // Drops what was read and reads on to the next line end, or to the end of the stream.
    void Refill() {
        m_window.erase(0, m_at);
        m_at = 0;
        m_safe = 0;
        while (!m_ended && m_safe == 0) {
            const std::size_t had = m_window.size();
            m_window.resize(had + kPiece);
            const std::size_t got =
                ReadFully(m_source, reinterpret_cast<std::uint8_t*>(m_window.data() + had), kPiece);
            m_window.resize(had + got);
            m_ended = got == 0;
            const std::size_t lineEnd = m_window.rfind('\n');
            if (m_ended)
                m_safe = m_window.size();
            else if (lineEnd != std::string::npos)
                m_safe = lineEnd + 1;
        }
        if (!m_started && m_window.starts_with("\xEF\xBB\xBF")) m_at = 3;
        m_started = true;
    }

    ByteSource& m_source;
    const std::string& m_path;
    std::string m_window;
    std::size_t m_at = 0;
    std::size_t m_safe = 0;  // the end of the whole lines in the window
    bool m_ended = false;
    bool m_started = false;
    std::size_t m_line = 1;
};

class TextDatReader final {
  public:
    TextDatReader(ByteSource& source, const std::string& path)
        : m_tokens(source, path), m_path(path) {
        m_dat.path = path;
    }

    DatFile Read() {
        bool sawBlock = false;
        for (Token name = m_tokens.Next(); name.kind != TokenKind::kEnd; name = m_tokens.Next()) {
            const std::string kind(name.text);
            if (name.kind != TokenKind::kWord || m_tokens.Next().kind != TokenKind::kOpen)
                throw DatError(m_path, name.line,
                               sawBlock ? "expected a block such as 'game ('"
                                        : "not a DAT file: expected a block such as 'game ('");
            sawBlock = true;
            if (values::IsKey(kind, "clrmamepro") || values::IsKey(kind, "header"))
                ReadHeader(name.line);
            else if (values::IsKey(kind, "game") || values::IsKey(kind, "machine") ||
                     values::IsKey(kind, "resource"))
                ReadGame(name.line);
            else
                SkipBlock(name.line);
        }
        if (!sawBlock) throw DatError(m_path, 1, "not a DAT file: it is empty");
        return std::move(m_dat);
    }

  private:
    // Calls `field(key, value)` for each key with a plain value and `block(key, line)` for each
    // key that opens a block, until the block opened at `openLine` closes.
    template <typename Field, typename Block>
    void ReadBlock(std::size_t openLine, Field field, Block block) {
        for (;;) {
            const Token keyToken = m_tokens.Next();
            if (keyToken.kind == TokenKind::kClose) return;
            if (keyToken.kind == TokenKind::kEnd) Unclosed(openLine);
            if (keyToken.kind != TokenKind::kWord)
                throw DatError(
                    m_path, keyToken.line,
                    "expected a key, found '" + values::AsUtf8(keyToken.text.substr(0, 80)) + "'");
            // The next token may move the window.
            const std::string key(keyToken.text.substr(0, 80));
            const Token value = m_tokens.Next();
            switch (value.kind) {
                case TokenKind::kWord:
                case TokenKind::kString:
                    field(key, value);
                    break;
                case TokenKind::kOpen:
                    block(key, value.line);
                    break;
                case TokenKind::kClose:
                case TokenKind::kEnd:
                    throw DatError(m_path, keyToken.line,
                                   "the key '" + values::AsUtf8(key) + "' has no value");
            }
        }
    }

    // Counts parentheses rather than recursing, so that no nesting depth can exhaust the stack.
    void SkipBlock(std::size_t openLine) {
        for (std::size_t depth = 1; depth > 0;) {
            const Token token = m_tokens.Next();
            if (token.kind == TokenKind::kOpen) ++depth;
            if (token.kind == TokenKind::kClose) --depth;
            if (token.kind == TokenKind::kEnd) Unclosed(openLine);
        }
    }

    void ReadHeader(std::size_t openLine) {
        ReadBlock(
            openLine,
            [this](std::string_view key, const Token& value) {
                if (values::IsKey(key, "name")) m_dat.name = values::AsUtf8(value.text);
                if (values::IsKey(key, "version")) m_dat.version = values::AsUtf8(value.text);
                if (values::IsKey(key, "header")) m_dat.headerSkipper = values::AsUtf8(value.text);
            },
            [this](std::string_view, std::size_t line) { SkipBlock(line); });
    }

    void ReadGame(std::size_t openLine) {
        std::string name;
        m_roms.clear();
        ReadBlock(
            openLine,
            [&](std::string_view key, const Token& value) {
                if (values::IsKey(key, "name")) name = values::AsUtf8(value.text);
            },
            [&](std::string_view key, std::size_t line) {
                if (values::IsKey(key, "rom"))
                    ReadRom(line);
                else
                    SkipBlock(line);
            });
        if (name.empty()) throw DatError(m_path, openLine, "a game without a name");
        // Names are kept as C strings: one with a NUL would be cut short, or come out empty.
        if (name.find('\0') != std::string::npos)
            throw DatError(m_path, openLine, "a game's name holds a NUL byte");
        values::AddGame(m_dat, name);
        for (const values::RomDraft& rom : m_roms) values::AddRom(m_dat, rom);
    }

    void ReadRom(std::size_t openLine) {
        values::RomDraft& rom = m_roms.emplace_back();
        ReadBlock(
            openLine,
            [&](std::string_view key, const Token& value) {
                const std::string problem = values::SetRomField(rom, key, value.text);
                if (!problem.empty()) throw DatError(m_path, value.line, problem);
            },
            [this](std::string_view, std::size_t line) { SkipBlock(line); });
        if (rom.name.empty()) throw DatError(m_path, openLine, "a rom without a name");
        if (rom.name.find('\0') != std::string::npos)
            throw DatError(m_path, openLine, "a rom's name holds a NUL byte");
        rom.name = values::AsUtf8(rom.name);
    }

    [[noreturn]] void Unclosed(std::size_t openLine) {
        throw DatError(m_path, openLine,
                       "the block opened here is not closed before the end of the file");
    }

    Tokenizer m_tokens;
    const std::string& m_path;
    DatFile m_dat;
    std::vector<values::RomDraft> m_roms;  // of the game being read, kept for its buffers
};

}  // namespace

DatFile ParseClrMameProText(ByteSource& source, const std::string& path) {
    return TextDatReader(source, path).Read();
}

}  // namespace tarvelo::dat
