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

class Tokenizer final {
  public:
    Tokenizer(std::string_view bytes, const std::string& path) : m_bytes(bytes), m_path(path) {}

    Token Next() {
        SkipSpace();
        Token token;
        token.line = m_line;
        if (m_at == m_bytes.size()) return token;
        const char c = m_bytes[m_at];
        if (c == '(' || c == ')') {
            token.kind = c == '(' ? TokenKind::kOpen : TokenKind::kClose;
            token.text = m_bytes.substr(m_at++, 1);
        } else if (c == '"') {
            const std::size_t start = ++m_at;
            while (m_at < m_bytes.size() && m_bytes[m_at] != '"' && m_bytes[m_at] != '\n' &&
                   m_bytes[m_at] != '\r')
                ++m_at;
            if (m_at == m_bytes.size() || m_bytes[m_at] != '"')
                throw DatError(m_path, token.line, "a quoted string is not closed on its line");
            token.kind = TokenKind::kString;
            token.text = m_bytes.substr(start, m_at++ - start);
        } else {
            const std::size_t start = m_at;
            while (m_at < m_bytes.size() && !IsSpace(m_bytes[m_at]) && m_bytes[m_at] != '(' &&
                   m_bytes[m_at] != ')' && m_bytes[m_at] != '"')
                ++m_at;
            token.kind = TokenKind::kWord;
            token.text = m_bytes.substr(start, m_at - start);
        }
        return token;
    }

  private:
    static bool IsSpace(char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    }

    // A line ends in LF, CR LF or a lone CR, as editors and the XML format count them.
    bool IsLineEnd(std::size_t at) const {
        return m_bytes[at] == '\n' ||
               (m_bytes[at] == '\r' && (at + 1 == m_bytes.size() || m_bytes[at + 1] != '\n'));
    }

    void SkipSpace() {
        while (m_at < m_bytes.size() && IsSpace(m_bytes[m_at])) {
            if (IsLineEnd(m_at)) ++m_line;
            ++m_at;
        }
    }

    std::string_view m_bytes;
    const std::string& m_path;
    std::size_t m_at = 0;
    std::size_t m_line = 1;
};

class TextDatReader final {
  public:
    TextDatReader(std::string_view bytes, const std::string& path)
        : m_tokens(bytes, path), m_path(path) {
        m_dat.path = path;
    }

    DatFile Read() {
        bool sawBlock = false;
        for (Token name = m_tokens.Next(); name.kind != TokenKind::kEnd; name = m_tokens.Next()) {
            if (name.kind != TokenKind::kWord || m_tokens.Next().kind != TokenKind::kOpen)
                throw DatError(m_path, name.line,
                               sawBlock ? "expected a block such as 'game ('"
                                        : "not a DAT file: expected a block such as 'game ('");
            sawBlock = true;
            const std::string_view kind = name.text;
            if (kind == "clrmamepro" || kind == "header")
                ReadHeader(name.line);
            else if (kind == "game" || kind == "machine" || kind == "resource")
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
            const Token key = m_tokens.Next();
            if (key.kind == TokenKind::kClose) return;
            if (key.kind == TokenKind::kEnd) Unclosed(openLine);
            if (key.kind != TokenKind::kWord)
                throw DatError(
                    m_path, key.line,
                    "expected a key, found '" + std::string(key.text.substr(0, 80)) + "'");
            const Token value = m_tokens.Next();
            switch (value.kind) {
                case TokenKind::kWord:
                case TokenKind::kString:
                    field(key.text, value);
                    break;
                case TokenKind::kOpen:
                    block(key.text, value.line);
                    break;
                case TokenKind::kClose:
                case TokenKind::kEnd:
                    throw DatError(m_path, key.line,
                                   "the key '" + std::string(key.text) + "' has no value");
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
                if (key == "name") m_dat.name = value.text;
                if (key == "version") m_dat.version = value.text;
            },
            [this](std::string_view, std::size_t line) { SkipBlock(line); });
    }

    void ReadGame(std::size_t openLine) {
        DatGame game;
        ReadBlock(
            openLine,
            [&](std::string_view key, const Token& value) {
                if (key == "name") game.name = value.text;
                if (key == "description") game.description = value.text;
            },
            [&](std::string_view key, std::size_t line) {
                if (key == "rom")
                    game.roms.push_back(ReadRom(line));
                else
                    SkipBlock(line);
            });
        if (game.name.empty()) throw DatError(m_path, openLine, "a game without a name");
        m_dat.games.push_back(std::move(game));
    }

    DatRom ReadRom(std::size_t openLine) {
        DatRom rom;
        ReadBlock(
            openLine,
            [&](std::string_view key, const Token& value) {
                const std::string problem = values::SetRomField(rom, key, value.text);
                if (!problem.empty()) throw DatError(m_path, value.line, problem);
            },
            [this](std::string_view, std::size_t line) { SkipBlock(line); });
        if (rom.name.empty()) throw DatError(m_path, openLine, "a rom without a name");
        return rom;
    }

    [[noreturn]] void Unclosed(std::size_t openLine) {
        throw DatError(m_path, openLine,
                       "the block opened here is not closed before the end of the file");
    }

    Tokenizer m_tokens;
    const std::string& m_path;
    DatFile m_dat;
};

}  // namespace

DatFile ParseClrMameProText(std::string_view bytes, const std::string& path) {
    return TextDatReader(bytes, path).Read();
}

}  // namespace tarvelo::dat
