#include "dat/dat_values.h"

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

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char c = a[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != b[i]) return false;
    }
    return true;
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
    if (text.empty() || text.size() > 8) return false;
    std::uint32_t value = 0;
    for (char c : text) {
        const int digit = HexValue(c);
        if (digit < 0) return false;
        value = value << 4 | static_cast<std::uint32_t>(digit);
    }
    out = value;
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

std::string SetRomField(DatRom& rom, std::string_view key, std::string_view value) {
    if (value.empty()) return "";
    bool valid = true;
    if (key == "name")
        rom.name = value;
    else if (key == "size")
        valid = ParseSize(value, rom.size);
    else if (key == "crc")
        valid = ParseCrc32(value, rom.crc32);
    else if (key == "md5")
        valid = ParseDigest(value, rom.md5);
    else if (key == "sha1")
        valid = ParseDigest(value, rom.sha1);
    else if (key == "sha256")
        valid = ParseDigest(value, rom.sha256);
    else if (key == "status" || key == "flags")
        valid = ParseStatus(value, rom.status);
    if (valid) return "";
    std::string message = "invalid ";
    message += key;
    message += " value \"";
    // A broken file may hold anything; a short excerpt is enough to find it.
    message += value.substr(0, 80);
    message += '"';
    return message;
}

}  // namespace tarvelo::dat::values
