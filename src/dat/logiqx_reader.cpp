// The XML DAT format: <datafile><header>...</header><game name=".."><rom name=".." size=".."
// crc=".." sha1=".." status=".."/></game>...</datafile>, read by libxml2's SAX parser as it
// streams (several times faster than building a tree, and no document is kept).

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include "dat/dat_readers.h"
#include "dat/dat_values.h"

namespace tarvelo::dat {

namespace {

// Where in the document the parser stands; only what matching needs is kept. A software
// list's <software> is a game whose <part>s hold <dataarea>s of <rom>s.
enum class Place {
    kOutside,
    kRoot,
    kHeader,
    kHeaderField,
    kGame,
    kGameDescription,
    kPart,
    kDataArea
};

std::string_view View(const xmlChar* text) {
    return text == nullptr ? std::string_view() : reinterpret_cast<const char*>(text);
}

// One attribute of libxml2's five-pointer records: local name, prefix, URI, value, value end.
struct Attribute {
    std::string_view name;
    std::string_view value;
};

Attribute AttributeAt(const xmlChar** attributes, int i) {
    const xmlChar** a = attributes + 5 * i;
    return {View(a[0]), std::string_view(reinterpret_cast<const char*>(a[3]),
                                         static_cast<std::size_t>(a[4] - a[3]))};
}

class LogiqxReader final {
  public:
    explicit LogiqxReader(const std::string& path) {
        m_dat.path = path;
        xmlSAXHandler sax{};
        sax.initialized = XML_SAX2_MAGIC;
        sax.startElementNs = &LogiqxReader::OnStart;
        sax.endElementNs = &LogiqxReader::OnEnd;
        sax.characters = &LogiqxReader::OnText;
        sax.serror = &LogiqxReader::OnError;
        m_parser = xmlCreatePushParserCtxt(&sax, this, nullptr, 0, nullptr);
        if (m_parser == nullptr) throw DatError(path, 0, "out of memory");
        // Character references are replaced ("&amp;" in a name is "&"); entities a document
        // declares are not kept, so none expands; nothing is fetched from the network or
        // loaded from a DTD; errors come only to OnError.
        xmlCtxtUseOptions(
            m_parser, XML_PARSE_NOENT | XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    }
    ~LogiqxReader() {
        // A document's own DTD makes the parser keep a document for its entities; the context
        // does not free it.
        if (m_parser->myDoc != nullptr) xmlFreeDoc(m_parser->myDoc);
        xmlFreeParserCtxt(m_parser);
    }
    LogiqxReader(const LogiqxReader&) = delete;
    LogiqxReader& operator=(const LogiqxReader&) = delete;

    DatFile Read(ByteSource& source, std::string_view probe) {
        // Bytes in no declared character set are taken as UTF-8 where they are, else as Latin-1.
        const bool repair = !DeclaresOtherEncoding(probe);
        // The parser takes int lengths: feed it in pieces.
        constexpr std::size_t kPiece = 1 << 20;
        std::vector<std::uint8_t> piece(kPiece);
        std::string repaired, pending;
        for (;;) {
            const std::size_t got = ReadFully(source, piece.data(), kPiece);
            const bool last = got < kPiece;
            std::string_view bytes(reinterpret_cast<const char*>(piece.data()), got);
            if (repair) {
                pending.append(bytes);
                repaired.clear();
                pending.erase(0, values::AppendAsUtf8(repaired, pending, !last));
                bytes = repaired;
            }
            const int status =
                xmlParseChunk(m_parser, bytes.data(), static_cast<int>(bytes.size()), last);
            if (m_outOfMemory) throw std::bad_alloc();
            if (!m_error.empty() || status != 0) Fail();
            if (last) break;
        }
        if (!m_sawRoot) throw DatError(m_dat.path, 1, "not a DAT file: no root element");
        return std::move(m_dat);
    }

  private:
    // The XML declaration at the start names a character set other than UTF-8.
    static bool DeclaresOtherEncoding(std::string_view probe) {
        if (probe.substr(0, 3) == "\xEF\xBB\xBF") probe.remove_prefix(3);
        if (!probe.starts_with("<?xml")) return false;
        probe = probe.substr(0, probe.find("?>"));
        const std::size_t at = probe.find("encoding");
        if (at == std::string_view::npos) return false;
        std::string_view rest = probe.substr(at + 8);
        const std::size_t quote = rest.find_first_of("\"'");
        if (quote == std::string_view::npos) return false;
        rest.remove_prefix(quote + 1);
        const std::string_view name = rest.substr(0, rest.find_first_of("\"'"));
        return !values::IsKey(name, "utf-8") && !values::IsKey(name, "utf8");
    }

    [[noreturn]] void Fail() {
        if (m_error.empty()) {
            m_error = "not well-formed XML";
            m_errorLine = static_cast<std::size_t>(std::max(1, xmlSAX2GetLineNumber(m_parser)));
        }
        throw DatError(m_dat.path, m_errorLine, m_error);
    }

    void Stop(std::string message) {
        if (!m_error.empty()) return;
        m_error = std::move(message);
        m_errorLine = static_cast<std::size_t>(std::max(1, xmlSAX2GetLineNumber(m_parser)));
        xmlStopParser(m_parser);
    }

    static std::string_view AttributeValue(int attributeCount, const xmlChar** attributes,
                                           std::string_view name) {
        for (int i = 0; i < attributeCount; ++i)
            if (AttributeAt(attributes, i).name == name) return AttributeAt(attributes, i).value;
        return {};
    }

    void Start(std::string_view element, int attributeCount, const xmlChar** attributes) {
        if (!m_error.empty()) return;
        if (m_skipDepth > 0) {
            ++m_skipDepth;
            return;
        }
        switch (m_place) {
            case Place::kOutside:
                if (element != "datafile" && element != "mame" && element != "softwarelist")
                    return Stop("not a DAT file: the root element is <" + std::string(element) +
                                ">, not <datafile>");
                m_sawRoot = true;
                m_place = Place::kRoot;
                return;
            case Place::kRoot:
                if (element == "header") {
                    m_place = Place::kHeader;
                } else if (element == "game" || element == "machine" || element == "software") {
                    m_gameName = AttributeValue(attributeCount, attributes, "name");
                    if (m_gameName.empty())
                        return Stop(std::string("<").append(element).append("> without a name"));
                    m_software = element == "software";
                    m_description.clear();
                    m_roms.clear();
                    m_place = Place::kGame;
                } else {
                    m_skipDepth = 1;
                }
                return;
            case Place::kHeader:
                m_text.clear();
                m_headerField = element == "name"      ? &m_dat.name
                                : element == "version" ? &m_dat.version
                                                       : nullptr;
                if (element == "clrmamepro")
                    m_dat.headerSkipper = AttributeValue(attributeCount, attributes, "header");
                m_place = Place::kHeaderField;
                return;
            case Place::kGame:
                if (element == "rom" && !m_software) {
                    StartRom(attributeCount, attributes);
                    m_skipDepth = 1;  // a rom has no children that matter
                } else if (element == "description") {
                    m_text.clear();
                    m_place = Place::kGameDescription;
                } else if (element == "part" && m_software) {
                    m_place = Place::kPart;
                } else {
                    m_skipDepth = 1;
                }
                return;
            case Place::kPart:
                if (element == "dataarea") {
                    m_area.clear();
                    m_areaLaidOut = true;
                    m_place = Place::kDataArea;
                } else {
                    m_skipDepth = 1;
                }
                return;
            case Place::kDataArea:
                if (element == "rom") StartAreaRom(attributeCount, attributes);
                m_skipDepth = 1;
                return;
            case Place::kHeaderField:
            case Place::kGameDescription:
                m_skipDepth = 1;
                return;
        }
    }

    bool ReadRomFields(values::RomDraft& rom, int attributeCount, const xmlChar** attributes) {
        for (int i = 0; i < attributeCount; ++i) {
            const Attribute a = AttributeAt(attributes, i);
            std::string problem = values::SetRomField(rom, a.name, a.value);
            if (!problem.empty()) {
                Stop(problem);
                return false;
            }
        }
        return true;
    }

    void StartRom(int attributeCount, const xmlChar** attributes) {
        values::RomDraft& rom = m_roms.emplace_back().rom;
        if (!ReadRomFields(rom, attributeCount, attributes)) return;
        if (rom.name.empty()) return Stop("<rom> without a name");
    }

    // A software list's rom: a file laid at its offset. One without a name continues or fills
    // the one before; a loading rule other than a plain or word-swapped copy (the list's own
    // byte order in memory) leaves an image that is no file's bytes in order.
    void StartAreaRom(int attributeCount, const xmlChar** attributes) {
        values::RomDraft rom;
        if (!ReadRomFields(rom, attributeCount, attributes)) return;
        const std::string_view rule = AttributeValue(attributeCount, attributes, "loadflag");
        if (!rule.empty() && rule != "load16_word_swap" && rule != "load16_word")
            m_areaLaidOut = false;
        if (rom.name.empty()) return;
        m_area.push_back(std::move(rom));
    }

    void EndDataArea() {
        if (m_area.empty()) return;
        std::sort(m_area.begin(), m_area.end(), [](const auto& a, const auto& b) {
            return a.offset.value_or(0) < b.offset.value_or(0);
        });
        std::uint64_t end = 0;
        for (const values::RomDraft& rom : m_area)
            end = std::max(end, rom.offset.value_or(0) + rom.size.value_or(0));
        Entry& entry = m_roms.emplace_back();
        if (!m_areaLaidOut) {
            // Listed without digests, so that it counts among the entries that can never match.
            entry.rom.name = m_area.front().name;
            entry.rom.size = end;
        } else if (m_area.size() == 1 && m_area.front().offset.value_or(0) == 0) {
            entry.rom = std::move(m_area.front());
        } else {
            entry.rom.name = m_area.front().name;
            entry.rom.size = end;
            entry.parts = std::move(m_area);
        }
        m_area.clear();
    }

    void EndGame() {
        const std::string& name = m_software && !m_description.empty() ? m_description : m_gameName;
        values::AddGame(m_dat, name);
        for (const Entry& entry : m_roms) {
            if (entry.parts.empty())
                values::AddRom(m_dat, entry.rom);
            else
                values::AddSplitRom(m_dat, entry.rom, *entry.rom.size, entry.parts);
        }
    }

    void End() {
        if (!m_error.empty()) return;
        if (m_skipDepth > 0) {
            --m_skipDepth;
            return;
        }
        switch (m_place) {
            case Place::kHeaderField:
                if (m_headerField != nullptr) *m_headerField = m_text;
                m_place = Place::kHeader;
                return;
            case Place::kGameDescription:
                m_description = m_text;
                m_place = Place::kGame;
                return;
            case Place::kDataArea:
                EndDataArea();
                m_place = Place::kPart;
                return;
            case Place::kPart:
                m_place = Place::kGame;
                return;
            case Place::kGame:
                EndGame();
                m_place = Place::kRoot;
                return;
            case Place::kHeader:
                m_place = Place::kRoot;
                return;
            case Place::kRoot:
                m_place = Place::kOutside;
                return;
            case Place::kOutside:
                return;
        }
    }

    // No exception may cross libxml2's frames: a failed allocation stops the parser, and Read
    // throws it on this side.
    template <typename Step>
    void Guarded(Step step) {
        if (m_outOfMemory) return;
        try {
            step();
        } catch (const std::bad_alloc&) {
            m_outOfMemory = true;
            xmlStopParser(m_parser);
        }
    }

    static void OnStart(void* self, const xmlChar* localName, const xmlChar*, const xmlChar*, int,
                        const xmlChar**, int attributeCount, int, const xmlChar** attributes) {
        auto* reader = static_cast<LogiqxReader*>(self);
        reader->Guarded([&] { reader->Start(View(localName), attributeCount, attributes); });
    }
    static void OnEnd(void* self, const xmlChar*, const xmlChar*, const xmlChar*) {
        auto* reader = static_cast<LogiqxReader*>(self);
        reader->Guarded([&] { reader->End(); });
    }
    static void OnText(void* self, const xmlChar* text, int length) {
        auto* reader = static_cast<LogiqxReader*>(self);
        if (reader->m_skipDepth == 0 &&
            (reader->m_place == Place::kHeaderField || reader->m_place == Place::kGameDescription))
            reader->Guarded([&] {
                reader->m_text.append(reinterpret_cast<const char*>(text),
                                      static_cast<std::size_t>(length));
            });
    }
    static void OnError(void* self, xmlError* error) {
        auto* reader = static_cast<LogiqxReader*>(self);
        if (error->code == XML_ERR_NO_MEMORY) reader->m_outOfMemory = true;
        if (error->level < XML_ERR_ERROR || !reader->m_error.empty()) return;
        std::string message = error->message != nullptr ? error->message : "not well-formed XML";
        while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
            message.pop_back();
        reader->m_error = message;
        reader->m_errorLine = static_cast<std::size_t>(std::max(1, error->line));
    }

    // A rom of a game, or the image its parts make.
    struct Entry {
        values::RomDraft rom;
        std::vector<values::RomDraft> parts;
    };

    xmlParserCtxtPtr m_parser = nullptr;
    DatFile m_dat;
    std::string m_gameName;
    std::string m_description;
    bool m_software = false;
    std::vector<Entry> m_roms;             // of the game being read
    std::vector<values::RomDraft> m_area;  // of the data area being read
    bool m_areaLaidOut = true;
    Place m_place = Place::kOutside;
    int m_skipDepth = 0;
    bool m_sawRoot = false;
    std::string m_text;
    std::string* m_headerField = nullptr;
    std::string m_error;
    std::size_t m_errorLine = 0;
    bool m_outOfMemory = false;
};

}  // namespace

DatFile ParseLogiqxXml(ByteSource& source, std::string_view probe, const std::string& path) {
    LogiqxReader reader(path);
    return reader.Read(source, probe);
}

}  // namespace tarvelo::dat
