#include "patch/patch_format.h"

#include <cstring>

#include "platform/paths.h"

namespace tarvelo::patch {

const char* FormatName(PatchFormat format) {
    switch (format) {
        case PatchFormat::kIps:
            return "IPS";
        case PatchFormat::kBps:
            return "BPS";
        case PatchFormat::kUps:
            return "UPS";
    }
    return "?";
}

std::optional<PatchFormat> FormatOfMagic(std::span<const std::uint8_t> head) {
    const auto starts = [&](const char* magic) {
        const std::size_t length = std::strlen(magic);
        return head.size() >= length && std::memcmp(head.data(), magic, length) == 0;
    };
    if (starts("PATCH")) return PatchFormat::kIps;
    if (starts("BPS1")) return PatchFormat::kBps;
    if (starts("UPS1")) return PatchFormat::kUps;
    return std::nullopt;
}

std::optional<PatchFormat> FormatOfName(const std::string& path) {
    const std::string extension = UpperAscii(ExtensionOf(path));
    if (extension == ".IPS") return PatchFormat::kIps;
    if (extension == ".BPS") return PatchFormat::kBps;
    if (extension == ".UPS") return PatchFormat::kUps;
    return std::nullopt;
}

}  // namespace tarvelo::patch
