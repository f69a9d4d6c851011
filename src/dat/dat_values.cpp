#include "dat/dat_values.h"

#include <algorithm>
#include <charconv>
#include <string>

namespace tarvelo::dat::values {

namespace {

// Digests are most of a DAT's bytes: one table look-up per digit.
constexpr auto kHexValues = [] {
    std::array<std::int8_t, 256> table{};
    table.fill(-1);
    for (int c = '0'; c <= '9'; ++c) table[c] = static_cast<std::int8_t>(c - '0');
    for (int c = 'a'; c <= 'f'; ++c) table[c] = static_cast<std::int8_t>(c - 'a' + 10);
    for (int c = 'A'; c <= 'F'; ++c) table[c] = static_cast<std::int8_t>(c - 'A' + 10);
    return table;
}();

int HexValue(char c) {
    return kHexValues[static_cast<std::uint8_t>(c)];
}

// One to `maxDigits` hex digits, any case, as a number.
std::optional<std::uint64_t> HexNumber(std::string_view text, std::size_t maxDigits) {
    if (text.empty() || text.size() > maxDigits) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        const int digit = HexValue(c);
        if (digit < 0) return std::nullopt;
        value = value << 4 | static_cast<std::uint64_t>(digit);
    }
    return value;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char c = a[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != b[i]) return false;
    }
    return true;
}

// The length of a UTF-8 sequence that starts with `c`, 0 for a byte that starts none.
std::size_t LeadLength(unsigned char c) {
    return c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
}

// The length of the UTF-8 sequence `text` starts with, or 0 where it starts with none.
std::size_t ValidSequenceLength(std::string_view text) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char c = byte(0);
    const std::size_t length = LeadLength(c);
    if (length == 0 || text.size() < length) return 0;
    for (std::size_t i = 1; i < length; ++i)
        if ((byte(i) & 0xC0) != 0x80) return 0;
    // No overlong forms, surrogates or code points past U+10FFFF.
    if (c == 0xE0 && byte(1) < 0xA0) return 0;
    if (c == 0xED && byte(1) > 0x9F) return 0;
    if (c == 0xF0 && byte(1) < 0x90) return 0;
    if (c == 0xF4 && byte(1) > 0x8F) return 0;
    return length;
}

}  // namespace

bool ParseSize(std::string_view text, std::optional<std::uint64_t>& out) {
    std::uint64_t value = 0;
    if (text.empty() || text.front() < '0' || text.front() > '9') return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return false;
    out = value;
    return true;
}

bool ParseCrc32(std::string_view text, std::optional<std::uint32_t>& out) {
    const std::optional<std::uint64_t> value = HexNumber(text, 8);
    if (!value) return false;
    out = static_cast<std::uint32_t>(*value);
    return true;
}

bool ParseDigest(std::string_view text, std::uint8_t* out, std::size_t n) {
    if (text.size() != 2 * n) return false;
    for (std::size_t i = 0; i < n; ++i) {
        const int high = HexValue(text[2 * i]), low = HexValue(text[2 * i + 1]);
        if (high < 0 || low < 0) return false;
        out[i] = static_cast<std::uint8_t>(high << 4 | low);
    }
    return true;
}

bool ParseStatus(std::string_view text, DumpStatus& out) {
    static constexpr DumpStatus kAll[] = {DumpStatus::kGood, DumpStatus::kVerified,
                                          DumpStatus::kBadDump, DumpStatus::kNoDump};
    for (DumpStatus status : kAll)
        if (EqualsIgnoringCase(text, DumpStatusName(status))) {
            out = status;
            return true;
        }
    return false;
}

bool ParseSizeOrHex(std::string_view text, std::optional<std::uint64_t>& out) {
    if (text.size() < 3 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X'))
        return ParseSize(text, out);
    const std::optional<std::uint64_t> value = HexNumber(text.substr(2), 16);
    if (!value) return false;
    out = value;
    return true;
}

bool IsKey(std::string_view key, std::string_view lowerCaseWord) {
    return EqualsIgnoringCase(key, lowerCaseWord);
}

std::string SetRomField(RomDraft& rom, std::string_view key, std::string_view value) {
    if (value.empty()) return "";
    bool valid = true;
    if (IsKey(key, "name"))
        rom.name = value;
    else if (IsKey(key, "size"))
        valid = ParseSizeOrHex(value, rom.size);
    else if (IsKey(key, "crc"))
        valid = ParseCrc32(value, rom.crc32);
    else if (IsKey(key, "md5"))
        valid = ParseDigest(value, rom.md5);
    else if (IsKey(key, "sha1"))
        valid = ParseDigest(value, rom.sha1);
    else if (IsKey(key, "offset"))
        valid = ParseSizeOrHex(value, rom.offset);
    else if (IsKey(key, "status") || IsKey(key, "flags"))
        valid = ParseStatus(value, rom.status);
    if (valid) return "";
    std::string message = "invalid ";
    message += key;
    message += " value \"";
    // A broken file may hold anything; a short excerpt is enough to find it.
    message += AsUtf8(value.substr(0, 80));
    message += '"';
    return message;
}

std::size_t AppendAsUtf8(std::string& out, std::string_view text, bool more) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            const std::size_t start = i;
            while (i < text.size() && static_cast<unsigned char>(text[i]) < 0x80) ++i;
            out.append(text.substr(start, i - start));
            continue;
        }
        if (more && text.size() - i < LeadLength(c)) break;  // may go on in the next piece
        const std::size_t length = ValidSequenceLength(text.substr(i));
        if (length != 0) {
            out.append(text.substr(i, length));
            i += length;
            continue;
        }
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
        ++i;
    }
    return i;
}

std::string AsUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    AppendAsUtf8(out, text, false);
    return out;
}

void AddGame(DatFile& dat, std::string_view name) {
    DatGame game;
    game.name = dat.text.Add(name);
    game.firstRom = static_cast<std::uint32_t>(dat.roms.size());
    dat.games.push_back(game);
}

namespace {

DatRom CompactRom(DatFile& dat, const RomDraft& draft) {
    DatRom rom;
    rom.game = static_cast<std::uint32_t>(dat.games.size() - 1);
    // Most roms are named after their game: only what follows its name is kept.
    const std::string_view game = dat.games.back().name;
    const std::string_view name = draft.name;
    if (name.starts_with(game)) {
        rom.fields |= kRomNameAfter;
        rom.name = dat.text.Add(name.substr(game.size()));
    } else {
        rom.name = dat.text.Add(name);
    }
    if (draft.size) {
        rom.size = *draft.size;
        rom.fields |= kRomSize;
    }
    if (draft.crc32) {
        rom.crc32 = *draft.crc32;
        rom.fields |= kRomCrc32;
    }
    if (draft.sha1) {
        rom.digest = *draft.sha1;
        rom.fields |= kRomSha1;
    } else if (draft.md5) {
        std::copy(draft.md5->begin(), draft.md5->end(), rom.digest.begin());
        rom.fields |= kRomMd5;
    }
    rom.status = draft.status;
    return rom;
}

}  // namespace

void AddRom(DatFile& dat, const RomDraft& draft) {
    dat.roms.push_back(CompactRom(dat, draft));
    ++dat.games.back().romCount;
}

void AddSplitRom(DatFile& dat, const RomDraft& first, std::uint64_t size,
                 const std::vector<RomDraft>& parts) {
    RomDraft whole;
    whole.name = first.name;
    whole.size = size;
    whole.status = first.status;
    DatRom rom = CompactRom(dat, whole);
    rom.fields |= kRomSplit;
    std::vector<DatPart> laid;
    for (const RomDraft& draft : parts) {
        DatPart part;
        part.offset = draft.offset.value_or(0);
        part.size = draft.size.value_or(0);
        if (draft.crc32) {
            part.crc32 = *draft.crc32;
            part.fields |= kRomCrc32;
        }
        if (draft.sha1) {
            part.sha1 = *draft.sha1;
            part.fields |= kRomSha1;
        }
        if (draft.status != DumpStatus::kGood && draft.status != DumpStatus::kVerified)
            rom.status = draft.status;
        laid.push_back(part);
    }
    dat.splits.emplace_back(static_cast<std::uint32_t>(dat.roms.size()), std::move(laid));
    dat.roms.push_back(rom);
    ++dat.games.back().romCount;
}

}  // namespace tarvelo::dat::values
