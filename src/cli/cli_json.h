#pragma once

#include <concepts>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "rom/file_kind.h"
#include "rom/rom_header.h"
#include "rom/smd_header.h"

namespace tarvelo::cli {

// `text` as a JSON string literal; bytes that are no valid UTF-8 become U+FFFD, so the
// document stays valid whatever a file name holds (the objects then add the name's bytes in hex
// as "fileHex").
std::string JsonString(std::string_view text);

// Members a key and its JSON value each.
using JsonMembers = std::vector<std::pair<std::string, std::string>>;

// The one writer of the JSON objects the command line prints, member by member in the order
// given.
class JsonObject final {
  public:
    enum class Layout {
        kOneLine,        // {"a": 1, "b": true}
        kMemberPerLine,  // an element of the top-level array: "  {", "    \"a\": 1,", ..., "  }"
    };
    explicit JsonObject(Layout layout = Layout::kOneLine) : m_layout(layout) {}

    // `json` is the member's value as JSON text.
    void Member(std::string_view name, const std::string& json);
    void String(std::string_view name, std::string_view text) { Member(name, JsonString(text)); }
    template <std::integral Integer>
    requires(!std::same_as<Integer, bool>) void Number(std::string_view name, Integer value) {
        Member(name, std::to_string(value));
    }
    void Boolean(std::string_view name, bool value) { Member(name, value ? "true" : "false"); }
    // "file", and where the path is no UTF-8 (the string shows such bytes as U+FFFD) its bytes
    // in hex as "fileHex".
    void File(const std::string& path);

    // The object's text, `extra` members (a key and its JSON value each) closing it.
    std::string Finish(const JsonMembers& extra = {});

  private:
    Layout m_layout;
    std::string m_text;
};

// Values, each JSON text already, as one array: [a, b].
std::string JsonArray(const std::vector<std::string>& values);

// Every field of the header as one JSON object, indented for a place in a top-level array.
// Byte fields give their readable form and their bytes in hex. `kind` is the file's kind
// ("plain", "byte-swapped", "smd"), `system` its SystemText; `plainHead` the first 512 bytes of the
// plain image the file holds (empty when it has none), for the product code with both version
// digits (0x180 to 0x18D) and the region read in both of its forms. `extra` members (a key and its
// JSON value each) close the object.
std::string HeaderJson(const std::string& path, FileKind kind, const std::string& system,
                       const iBIN_& header, std::span<const std::uint8_t> plainHead,
                       const JsonMembers& extra = {});
// `Blocks` is the count used; `blockCountByte` the header's byte 0 as it stands.
std::string SmdJson(const std::string& path, const std::string& system, const SmdInfo_& smd,
                    std::uint8_t countByte, std::span<const std::uint8_t> plainHead,
                    const JsonMembers& extra = {});
// A disc image: its kind ("disc"), system and size.
std::string DiscJson(const std::string& path, const std::string& system, std::int64_t fileSize,
                     const JsonMembers& extra = {});

// A file that failed: its path and the error as standard error gives it.
std::string ErrorJson(const std::string& path, const std::string& error);

// A checksum verdict: both checksums (HdrCrc stored, FileCrc computed), whether they matched,
// whether the file was fixed, and the error of a repair that failed (empty: none).
std::string ChecksumJson(const std::string& path, std::uint16_t stored, std::uint16_t computed,
                         bool fixed, const std::string& error);

// A header check: the image's system, its findings (a JSON array), whether the file was fixed,
// and the error of a repair that was refused or failed (empty: none).
std::string CheckJson(const std::string& path, const std::string& system,
                      const std::string& findings, bool fixed, const std::string& error);

// Writes "[", the objects one by one as they come, and "]" at the end: a script gets one array
// whatever the number of files.
class JsonArrayWriter final {
  public:
    JsonArrayWriter();
    JsonArrayWriter(const JsonArrayWriter&) = delete;
    JsonArrayWriter& operator=(const JsonArrayWriter&) = delete;
    ~JsonArrayWriter();
    void Add(const std::string& object);

  private:
    bool m_empty = true;
};

}  // namespace tarvelo::cli
