// The XML DAT format: <datafile><header>...</header><game name=".."><rom name=".." size=".."
// crc=".." sha1=".." status=".."/></game>...</datafile>, read by libxml2's SAX parser as it
// streams (several times faster than building a tree, and no document is kept).

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include "dat/dat_readers.h"
#include "dat/dat_values.h"

namespace tarvelo::dat {

namespace {

// Where in the document the parser stands; only what matching needs is kept.
enum class Place { kOutside, kRoot, kHeader, kHeaderField, kGame, kGameDescription };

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

    DatFile Read(std::string_view bytes) {
        // The parser takes int lengths: feed it in pieces.
        constexpr std::size_t kPiece = 1 << 20;
        std::size_t done = 0;
        do {
            const std::size_t piece = std::min(kPiece, bytes.size() - done);
            const bool last = done + piece == bytes.size();
            const int status =
                xmlParseChunk(m_parser, bytes.data() + done, static_cast<int>(piece), last);
            if (!m_error.empty() || status != 0) Fail();
            done += piece;
        } while (done < bytes.size());
        if (!m_sawRoot) throw DatError(m_dat.path, 1, "not a DAT file: no root element");
        return std::move(m_dat);
    }

  private:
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

    void Start(std::string_view element, int attributeCount, const xmlChar** attributes) {
        if (!m_error.empty()) return;
        if (m_skipDepth > 0) {
            ++m_skipDepth;
            return;
        }
        switch (m_place) {
            case Place::kOutside:
                if (element != "datafile" && element != "mame")
                    return Stop("not a DAT file: the root element is <" + std::string(element) +
                                ">, not <datafile>");
                m_sawRoot = true;
                m_place = Place::kRoot;
                return;
            case Place::kRoot:
                if (element == "header") {
                    m_place = Place::kHeader;
                } else if (element == "game" || element == "machine") {
                    std::string_view name;
                    for (int i = 0; i < attributeCount; ++i)
                        if (AttributeAt(attributes, i).name == "name")
                            name = AttributeAt(attributes, i).value;
                    if (name.empty()) return Stop("<" + std::string(element) + "> without a name");
                    m_dat.games.push_back(DatGame{std::string(name), {}, {}});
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
                m_place = Place::kHeaderField;
                return;
            case Place::kGame:
                if (element == "rom") {
                    StartRom(attributeCount, attributes);
                    m_skipDepth = 1;  // a rom has no children that matter
                } else if (element == "description") {
                    m_text.clear();
                    m_place = Place::kGameDescription;
                } else {
                    m_skipDepth = 1;
                }
                return;
            case Place::kHeaderField:
            case Place::kGameDescription:
                m_skipDepth = 1;
                return;
        }
    }

    void StartRom(int attributeCount, const xmlChar** attributes) {
        DatRom rom;
        for (int i = 0; i < attributeCount; ++i) {
            const Attribute a = AttributeAt(attributes, i);
            std::string problem = values::SetRomField(rom, a.name, a.value);
            if (!problem.empty()) return Stop(problem);
        }
        if (rom.name.empty()) return Stop("<rom> without a name");
        m_dat.games.back().roms.push_back(std::move(rom));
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
                m_dat.games.back().description = m_text;
                m_place = Place::kGame;
                return;
            case Place::kHeader:
            case Place::kGame:
                m_place = Place::kRoot;
                return;
            case Place::kRoot:
                m_place = Place::kOutside;
                return;
            case Place::kOutside:
                return;
        }
    }

    static void OnStart(void* self, const xmlChar* localName, const xmlChar*, const xmlChar*, int,
                        const xmlChar**, int attributeCount, int, const xmlChar** attributes) {
        static_cast<LogiqxReader*>(self)->Start(View(localName), attributeCount, attributes);
    }
    static void OnEnd(void* self, const xmlChar*, const xmlChar*, const xmlChar*) {
        static_cast<LogiqxReader*>(self)->End();
    }
    static void OnText(void* self, const xmlChar* text, int length) {
        auto* reader = static_cast<LogiqxReader*>(self);
        if (reader->m_skipDepth == 0 &&
            (reader->m_place == Place::kHeaderField || reader->m_place == Place::kGameDescription))
            reader->m_text.append(reinterpret_cast<const char*>(text),
                                  static_cast<std::size_t>(length));
    }
    static void OnError(void* self, xmlError* error) {
        auto* reader = static_cast<LogiqxReader*>(self);
        if (error->level < XML_ERR_ERROR || !reader->m_error.empty()) return;
        std::string message = error->message != nullptr ? error->message : "not well-formed XML";
        while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
            message.pop_back();
        reader->m_error = message;
        reader->m_errorLine = static_cast<std::size_t>(std::max(1, error->line));
    }

    xmlParserCtxtPtr m_parser = nullptr;
    DatFile m_dat;
    Place m_place = Place::kOutside;
    int m_skipDepth = 0;
    bool m_sawRoot = false;
    std::string m_text;
    std::string* m_headerField = nullptr;
    std::string m_error;
    std::size_t m_errorLine = 0;
};

}  // namespace

DatFile ParseLogiqxXml(std::string_view bytes, const std::string& path) {
    LogiqxReader reader(path);
    return reader.Read(bytes);
}

}  // namespace tarvelo::dat
