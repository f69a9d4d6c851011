#include "cli/cli_json.h"

#include <cstdint>

#include "cli/cli_support.h"
#include "cli/terminal_text.h"
#include "platform/hex_text.h"
#include "rom/header_text.h"
#include "rom/region.h"

namespace tarvelo::cli {

namespace {

constexpr char kReplacementCharacter[] = "\xEF\xBF\xBD";

// An object of the top-level array, its file first.
JsonObject FileObject(const std::string& path) {
    JsonObject object(JsonObject::Layout::kMemberPerLine);
    object.File(path);
    return object;
}

// A header field: its readable form and its bytes.
void AddBytes(JsonObject& object, std::string_view name, const std::string& bytes) {
    JsonObject field;
    field.String("text", ReadableText({{bytes, true}}));
    field.String("hex", HexOfBytes(bytes));
    object.Member(name, field.Finish());
}

std::string StringArray(const std::vector<std::string>& items) {
    std::vector<std::string> values;
    for (const std::string& item : items) values.push_back(JsonString(item));
    return JsonArray(values);
}

// The product code with both version digits, and the region in both of its forms.
void AddHeadFields(JsonObject& object, std::span<const std::uint8_t> plainHead) {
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
    AddBytes(object, "productCode", field(kProductCodeOffset, kProductCodeSize));
    const RegionReading region = ReadRegion(field(kRegionOffset, kRegionSize));
    std::string digit = "null";
    if (region.digit) {
        JsonObject digitObject;
        digitObject.String("digit", std::string(1, *region.digit));
        digitObject.Member("areas", StringArray(region.digitAreas));
        digit = digitObject.Finish();
    }
    JsonObject regionObject;
    regionObject.Member("letters", StringArray(region.letters));
    regionObject.Member("hexDigit", digit);
    object.Member("region", regionObject.Finish());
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
    JsonObject object = FileObject(path);
    object.String("kind", KindName(kind));
    object.String("system", system);
    AddBytes(object, "Platform", header.Platform);
    AddBytes(object, "Copyright", header.Copyright);
    AddBytes(object, "DName", header.DName);
    AddBytes(object, "OName", header.OName);
    AddBytes(object, "RomType", header.RomType);
    AddBytes(object, "Version", header.Version);
    object.Number("HdrCrc", header.HdrCrc);
    object.Number("FileCrc", header.FileCrc);
    AddBytes(object, "IoDevices", header.IoDevices);
    object.Number("RomStart", header.RomStart);
    object.Number("RomEnd", header.RomEnd);
    object.Number("RomSize", header.RomSize);
    object.Number("FileSize", header.FileSize);
    AddBytes(object, "Modem", header.Modem);
    AddBytes(object, "Memo", header.Memo);
    AddBytes(object, "Country", header.Country);
    AddHeadFields(object, plainHead);
    return object.Finish(extra);
}

std::string SmdJson(const std::string& path, const std::string& system, const SmdInfo_& smd,
                    std::uint8_t countByte, std::span<const std::uint8_t> plainHead,
                    const JsonMembers& extra) {
    JsonObject object = FileObject(path);
    object.String("kind", KindName(FileKind::kSmd));
    object.String("system", system);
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
    JsonObject object = FileObject(path);
    object.String("kind", KindName(FileKind::kDisc));
    object.String("system", system);
    object.Number("FileSize", fileSize);
    return object.Finish(extra);
}

std::string ErrorJson(const std::string& path, const std::string& error) {
    JsonObject object = FileObject(path);
    object.String("error", error);
    return object.Finish();
}

std::string ChecksumJson(const std::string& path, std::uint16_t stored, std::uint16_t computed,
                         bool fixed, const std::string& error) {
    JsonObject object = FileObject(path);
    object.Number("HdrCrc", stored);
    object.Number("FileCrc", computed);
    object.Boolean("ok", stored == computed);
    object.Boolean("fixed", fixed);
    if (!error.empty()) object.String("error", error);
    return object.Finish();
}

std::string CheckJson(const std::string& path, const std::string& system,
                      const std::string& findings, bool fixed, const std::string& error) {
    JsonObject object = FileObject(path);
    object.String("system", system);
    object.Member("findings", findings);
    object.Boolean("fixed", fixed);
    if (!error.empty()) object.String("error", error);
    return object.Finish();
}

void JsonObject::Member(std::string_view name, const std::string& json) {
    const bool oneLine = m_layout == Layout::kOneLine;
    if (m_text.empty())
        m_text = oneLine ? "{" : "  {\n    ";
    else
        m_text += oneLine ? ", " : ",\n    ";
    m_text += JsonString(name) + ": " + json;
}

void JsonObject::File(const std::string& path) {
    String("file", path);
    if (!IsValidUtf8(path)) String("fileHex", HexOfBytes(path));
}

std::string JsonObject::Finish(const JsonMembers& extra) {
    for (const auto& [name, json] : extra) Member(name, json);
    if (m_layout == Layout::kOneLine) return m_text.empty() ? "{}" : m_text + "}";
    return (m_text.empty() ? "  {\n" : m_text) + "\n  }";
}

std::string JsonArray(const std::vector<std::string>& values) {
    std::string json = "[";
    for (const std::string& value : values) json += (json.size() > 1 ? ", " : "") + value;
    return json + "]";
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
