#include "cli/cli_json.h"

#include <cstdint>

#include "cli/cli_support.h"
#include "cli/iconv_decoder.h"
#include "cli/terminal_text.h"
#include "platform/hex_text.h"
#include "rom/header_text.h"
#include "rom/region.h"

namespace tarvelo::cli {

namespace {

constexpr char kReplacementCharacter[] = "\xEF\xBF\xBD";

class ObjectWriter final {
  public:
    explicit ObjectWriter(const std::string& path) {
        m_text = "  {\n";
        Member("file", JsonString(path));
        // The string above shows other bytes as U+FFFD; these give the name exactly.
        if (!IsValidUtf8(path)) Member("fileHex", JsonString(HexOfBytes(path)));
    }

    void Member(std::string_view name, const std::string& json) {
        if (!m_first) m_text += ",\n";
        m_first = false;
        m_text += "    ";
        m_text += JsonString(name);
        m_text += ": ";
        m_text += json;
    }
    void Bytes(std::string_view name, const std::string& bytes) {
        Member(name, "{\"text\": " + JsonString(ReadableWithIconv({{bytes, true}})) +
                         ", \"hex\": " + JsonString(HexOfBytes(bytes)) + "}");
    }
    void Number(std::string_view name, std::int64_t value) { Member(name, std::to_string(value)); }
    void Boolean(std::string_view name, bool value) { Member(name, value ? "true" : "false"); }

    std::string Finish(const JsonMembers& extra = {}) {
        for (const auto& [name, json] : extra) Member(name, json);
        return m_text + "\n  }";
    }

  private:
    std::string m_text;
    bool m_first = true;
};

std::string StringArray(const std::vector<std::string>& items) {
    std::string json = "[";
    for (std::size_t i = 0; i < items.size(); ++i)
        json += (i == 0 ? "" : ", ") + JsonString(items[i]);
    return json + "]";
}

// The product code with both version digits, and the region in both of its forms.
void AddHeadFields(ObjectWriter& object, std::span<const std::uint8_t> plainHead) {
    constexpr std::size_t kProductCodeOffset = 0x180;
    constexpr std::size_t kProductCodeSize = 14;
    constexpr std::size_t kRegionOffset = 0x1F0;
    constexpr std::size_t kRegionSize = 16;
    static_assert(kRegionOffset + kRegionSize == 0x200);
    if (plainHead.size() < kRegionOffset + kRegionSize) return;
    const auto field = [&](std::size_t offset, std::size_t size) {
        return std::string(plainHead.begin() + static_cast<std::ptrdiff_t>(offset),
                           plainHead.begin() + static_cast<std::ptrdiff_t>(offset + size));
    };
    object.Bytes("productCode", field(kProductCodeOffset, kProductCodeSize));
    const RegionReading region = ReadRegion(field(kRegionOffset, kRegionSize));
    std::string digit = "null";
    if (region.digit)
        digit = "{\"digit\": " + JsonString(std::string(1, *region.digit)) +
                ", \"areas\": " + StringArray(region.digitAreas) + "}";
    object.Member("region", "{\"letters\": " + StringArray(region.letters) +
                                ", \"hexDigit\": " + digit + "}");
}

}  // namespace

std::string JsonString(std::string_view text) {
    std::string json = "\"";
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        const std::size_t length = Utf8SequenceLength(text, i);
        if (length == 0) {
            json += kReplacementCharacter;
            ++i;
            continue;
        }
        if (length > 1) {
            json.append(text, i, length);
        } else if (c == '"' || c == '\\') {
            json += '\\';
            json += c;
        } else if (static_cast<std::uint8_t>(c) < 0x20 || c == 0x7F) {
            json += "\\u" + HexOfNumber(static_cast<std::uint8_t>(c), 4);
        } else {
            json += c;
        }
        i += length;
    }
    return json + "\"";
}

std::string HeaderJson(const std::string& path, FileKind kind, const std::string& system,
                       const iBIN_& header, std::span<const std::uint8_t> plainHead,
                       const JsonMembers& extra) {
    ObjectWriter object(path);
    object.Member("kind", JsonString(KindName(kind)));
    object.Member("system", JsonString(system));
    object.Bytes("Platform", header.Platform);
    object.Bytes("Copyright", header.Copyright);
    object.Bytes("DName", header.DName);
    object.Bytes("OName", header.OName);
    object.Bytes("RomType", header.RomType);
    object.Bytes("Version", header.Version);
    object.Number("HdrCrc", header.HdrCrc);
    object.Number("FileCrc", header.FileCrc);
    object.Bytes("IoDevices", header.IoDevices);
    object.Number("RomStart", header.RomStart);
    object.Number("RomEnd", header.RomEnd);
    object.Number("RomSize", header.RomSize);
    object.Number("FileSize", header.FileSize);
    object.Bytes("Modem", header.Modem);
    object.Bytes("Memo", header.Memo);
    object.Bytes("Country", header.Country);
    AddHeadFields(object, plainHead);
    return object.Finish(extra);
}

std::string SmdJson(const std::string& path, const std::string& system, const SmdInfo_& smd,
                    std::uint8_t countByte, std::span<const std::uint8_t> plainHead,
                    const JsonMembers& extra) {
    ObjectWriter object(path);
    object.Member("kind", JsonString(KindName(FileKind::kSmd)));
    object.Member("system", JsonString(system));
    object.Number("Blocks", smd.Blocks);
    object.Number("blockCountByte", countByte);
    object.Boolean("Split", smd.Split);
    object.Number("RomSize", smd.RomSize);
    object.Number("FileSize", smd.FileSize);
    AddHeadFields(object, plainHead);
    return object.Finish(extra);
}

std::string DiscJson(const std::string& path, const std::string& system, std::int64_t fileSize,
                     const JsonMembers& extra) {
    ObjectWriter object(path);
    object.Member("kind", JsonString(KindName(FileKind::kDisc)));
    object.Member("system", JsonString(system));
    object.Number("FileSize", fileSize);
    return object.Finish(extra);
}

std::string ErrorJson(const std::string& path, const std::string& error) {
    ObjectWriter object(path);
    object.Member("error", JsonString(error));
    return object.Finish();
}

std::string ChecksumJson(const std::string& path, std::uint16_t stored, std::uint16_t computed,
                         bool fixed, const std::string& error) {
    ObjectWriter object(path);
    object.Number("HdrCrc", stored);
    object.Number("FileCrc", computed);
    object.Boolean("ok", stored == computed);
    object.Boolean("fixed", fixed);
    if (!error.empty()) object.Member("error", JsonString(error));
    return object.Finish();
}

std::string CheckJson(const std::string& path, const std::string& system,
                      const std::string& findings, bool fixed, const std::string& error) {
    ObjectWriter object(path);
    object.Member("system", JsonString(system));
    object.Member("findings", findings);
    object.Boolean("fixed", fixed);
    if (!error.empty()) object.Member("error", JsonString(error));
    return object.Finish();
}

JsonArrayWriter::JsonArrayWriter() {
    WriteOut("[");
}

JsonArrayWriter::~JsonArrayWriter() {
    WriteOut(m_empty ? "]\n" : "\n]\n");
}

void JsonArrayWriter::Add(const std::string& object) {
    WriteOut(m_empty ? "\n" : ",\n");
    m_empty = false;
    WriteOut(object);
}

}  // namespace tarvelo::cli
