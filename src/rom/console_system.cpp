#include "rom/console_system.h"

#include <cstring>
#include <vector>

#include "platform/errors.h"

namespace tarvelo {

namespace {

constexpr std::size_t kSystemOffset = 0x100;
constexpr std::size_t kSystemSize = 16;

struct KnownText {
    std::string_view text;
    ConsoleSystem system;
};

// The system texts that name a system. A text matches when it starts with one of these and
// goes on with a blank, a NUL or nothing (so "SEGA SSF" is no prefix of "SEGA SSFX").
constexpr KnownText kKnownTexts[] = {
    {"SEGA MEGA DRIVE", ConsoleSystem::kMegaDrive},
    {"SEGA GENESIS", ConsoleSystem::kMegaDrive},
    {"SEGA 32X", ConsoleSystem::k32X},
    {"SEGA SSF", ConsoleSystem::kSsfMapper},
    {"SEGA SSF2", ConsoleSystem::kSsfMapper},
    {"SEGA EVERDRIVE", ConsoleSystem::kFlashCart},
    {"SEGA MEGASD", ConsoleSystem::kFlashCart},
    {"SEGA MEGAWIFI", ConsoleSystem::kWifiCart},
    {"SEGA TERA68K", ConsoleSystem::kTeradrive},
    {"SEGA TERA286", ConsoleSystem::kTeradrive},
    {"SEGA PICO", ConsoleSystem::kPico},
    {"SEGATOYS PICO", ConsoleSystem::kPico},
    {"SEGA TOYS PICO", ConsoleSystem::kPico},
    {"SEGA IAC", ConsoleSystem::kPico},
    {"SAMSUNG PICO", ConsoleSystem::kPico},
    {"IMA IKUNOUJYUKU", ConsoleSystem::kPico},
    {"IMA IKUNOJYUKU", ConsoleSystem::kPico},
    {"Picture Magic", ConsoleSystem::k32X},
};

bool EndsWord(std::string_view text, std::size_t at) {
    return at >= text.size() || text[at] == ' ' || text[at] == '\0';
}

bool StartsWithWord(std::string_view text, std::string_view word) {
    return text.substr(0, word.size()) == word && EndsWord(text, word.size());
}

// "PICO" as a word anywhere in the text: the Pico's odd spellings all carry it.
bool HasPicoWord(std::string_view text) {
    constexpr std::string_view kWord = "PICO";
    for (std::size_t at = text.find(kWord); at != std::string_view::npos;
         at = text.find(kWord, at + 1))
        if ((at == 0 || text[at - 1] == ' ') && EndsWord(text, at + kWord.size())) return true;
    return false;
}

}  // namespace

const char* SystemText(ConsoleSystem system) {
    switch (system) {
        case ConsoleSystem::kMegaDrive:
            return "Mega Drive";
        case ConsoleSystem::kSsfMapper:
            return "Mega Drive, SSF mapper";
        case ConsoleSystem::kFlashCart:
            return "Mega Drive, flash-cart extensions";
        case ConsoleSystem::kWifiCart:
            return "Mega Drive, Wi-Fi cartridge";
        case ConsoleSystem::k32X:
            return "32X";
        case ConsoleSystem::kPico:
            return "Pico";
        case ConsoleSystem::kTeradrive:
            return "Teradrive";
        case ConsoleSystem::kMegaCdDisc:
            return "Mega-CD disc image";
        case ConsoleSystem::kUnknown:
            break;
    }
    return "unknown";
}

SystemTextReading SystemOfText(std::string_view field) {
    field = field.substr(0, kSystemSize);
    // Some images move the whole text one byte on behind a blank.
    const std::string_view text = !field.empty() && field[0] == ' ' ? field.substr(1) : field;
    SystemTextReading reading;
    reading.startsWithSega = text.substr(0, 4) == "SEGA";
    for (const KnownText& known : kKnownTexts)
        if (StartsWithWord(text, known.text)) {
            reading.system = known.system;
            reading.known = true;
            return reading;
        }
    if (HasPicoWord(text)) {
        reading.system = ConsoleSystem::kPico;
        reading.known = true;
    } else if (reading.startsWithSega) {
        // The console starts any image whose text starts so.
        reading.system = ConsoleSystem::kMegaDrive;
    }
    return reading;
}

ConsoleSystem SystemOfPlainImage(std::span<const std::uint8_t> head) {
    if (head.size() <= kSystemOffset) return ConsoleSystem::kUnknown;
    const std::span<const std::uint8_t> field =
        head.subspan(kSystemOffset, std::min(kSystemSize, head.size() - kSystemOffset));
    const ConsoleSystem system =
        SystemOfText(std::string_view(reinterpret_cast<const char*>(field.data()), field.size()))
            .system;
    const bool securityText = head.size() >= kSystemProbeSize &&
                              std::memcmp(head.data() + kSecurityTextOffset, kSecurityText.data(),
                                          kSecurityText.size()) == 0;
    // 32X games carry Mega Drive texts, and homebrew on the SSF mapper its text.
    return securityText ? ConsoleSystem::k32X : system;
}

ConsoleSystem SystemOfFile(const std::string& path, FileKind kind) {
    if (kind == FileKind::kDisc) return ConsoleSystem::kMegaCdDisc;
    if (kind == FileKind::kNone) return ConsoleSystem::kUnknown;
    PlainImageReader reader(path, kind);
    std::vector<std::uint8_t> head(kSystemProbeSize);
    std::size_t filled = 0;
    try {
        while (filled < head.size()) {
            const std::size_t got = reader.Read(head.data() + filled, head.size() - filled);
            if (got == 0) break;
            filled += got;
        }
    } catch (const IoError& error) {
        // An SMD image short of its first block holds no header to tell: the others describe
        // it as they can.
        if (error.code() != io_code::kReadBeyondEnd) throw;
        return ConsoleSystem::kUnknown;
    }
    head.resize(filled);
    return SystemOfPlainImage(head);
}

}  // namespace tarvelo
