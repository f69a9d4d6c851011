#include "dat/dat_file.h"

#include <algorithm>
#include <cstring>

#include "dat/archive_reader.h"
#include "dat/dat_readers.h"
#include "platform/byte_file.h"
#include "platform/folder_tree.h"
#include "platform/paths.h"

namespace tarvelo::dat {

namespace {

std::string Located(const std::string& file, std::size_t line, const std::string& message) {
    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on "text" + a temporary string.
    std::string text = file;
    if (line != 0) text.append(":").append(std::to_string(line));
    return text.append(": ").append(message);
}

// A DAT is a list of names and digests; anything this large is no DAT.
constexpr std::uint64_t kMaxDatSize = std::uint64_t{1} << 30;

// What the format is told by: the first bytes past a byte-order mark and blanks.
constexpr std::size_t kProbeSize = 4096;

// A file read in pieces through the program's file layer.
class FileSource final : public ByteSource {
  public:
    explicit FileSource(const std::string& path) : m_file(ByteFile::OpenRead(path)) {
        m_left = m_file.Size();
    }
    std::size_t Read(std::uint8_t* buffer, std::size_t capacity) override {
        const auto count =
            static_cast<std::size_t>(std::min<std::int64_t>(m_left, std::int64_t(capacity)));
        if (count != 0) m_file.ReadExact(buffer, count);
        m_left -= static_cast<std::int64_t>(count);
        return count;
    }

  private:
    ByteFile m_file;
    std::int64_t m_left = 0;
};

// The first bytes of a stream, read to tell its format, and then the rest of it; stops with a
// DatError past kMaxDatSize, so that an archive member that unpacks without end is no DAT, or
// when a stop is requested.
class ProbedSource final : public ByteSource {
  public:
    ProbedSource(ByteSource& inner, const std::string& path, std::stop_token stop = {})
        : m_inner(inner), m_path(path), m_stop(std::move(stop)) {
        m_probe.resize(kProbeSize);
        m_probe.resize(ReadFully(inner, m_probe.data(), m_probe.size()));
        m_total = m_probe.size();
    }
    std::string_view Probe() const {
        return {reinterpret_cast<const char*>(m_probe.data()), m_probe.size()};
    }
    std::size_t Read(std::uint8_t* buffer, std::size_t capacity) override {
        if (m_probeAt < m_probe.size()) {
            const std::size_t count = std::min(capacity, m_probe.size() - m_probeAt);
            std::memcpy(buffer, m_probe.data() + m_probeAt, count);
            m_probeAt += count;
            return count;
        }
        if (m_stop.stop_requested()) throw DatError(m_path, 0, "reading stopped");
        const std::size_t got = m_inner.Read(buffer, capacity);
        m_total += got;
        if (m_total > kMaxDatSize) throw DatError(m_path, 0, "too large for a DAT file");
        return got;
    }

  private:
    ByteSource& m_inner;
    const std::string& m_path;
    std::stop_token m_stop;
    std::vector<std::uint8_t> m_probe;
    std::size_t m_probeAt = 0;
    std::uint64_t m_total = 0;
};

bool IsDatName(const std::string& name) {
    const std::string ext = UpperAscii(ExtensionOf(name));
    return ext == ".DAT" || ext == ".XML";
}

DatFile Checked(DatFile dat) {
    if (dat.games.empty()) throw DatError(dat.path, 0, "holds no game");
    return dat;
}

void LoadDatsOfFile(const std::string& path, std::vector<DatFile>& dats,
                    const std::stop_token& stop) {
    if (!IsArchiveName(path)) {
        dats.push_back(LoadDat(path, stop));
        return;
    }
    const bool gzip = UpperAscii(ExtensionOf(path)) == ".GZ";
    const std::size_t before = dats.size();
    try {
        ForEachArchiveMember(path, [&](const std::string& member, ByteSource& source) {
            if (gzip || IsDatName(member))
                dats.push_back(ParseDat(source, JoinPath(path, member), stop));
        });
    } catch (const DatError&) {
        throw;
    } catch (const TarveloError& error) {
        throw DatError(path, 0, error.what());
    }
    if (dats.size() == before) throw DatError(path, 0, "holds no DAT file (.dat or .xml)");
}

}  // namespace

DatError::DatError(const std::string& file, std::size_t line, const std::string& message)
    : TarveloError(Located(file, line, message)), m_file(file), m_line(line), m_message(message) {}

const char* DumpStatusName(DumpStatus status) {
    switch (status) {
        case DumpStatus::kGood:
            return "good";
        case DumpStatus::kVerified:
            return "verified";
        case DumpStatus::kBadDump:
            return "baddump";
        case DumpStatus::kNoDump:
            return "nodump";
    }
    return "good";
}

const char* TextStore::Add(std::string_view text) {
    const std::size_t need = text.size() + 1;
    if (need > m_left) {
        const std::size_t size = std::max(kBlock, need);
        m_blocks.push_back(std::make_unique_for_overwrite<char[]>(size));
        m_next = m_blocks.back().get();
        m_left = size;
    }
    char* at = m_next;
    std::memcpy(at, text.data(), text.size());
    at[text.size()] = '\0';
    m_next += need;
    m_left -= need;
    return at;
}

std::string DatFile::RomName(const DatRom& rom) const {
    if (!rom.Has(kRomNameAfter)) return rom.name;
    return std::string(games[rom.game].name) + rom.name;
}

const std::vector<DatPart>& DatFile::Parts(std::uint32_t romIndex) const {
    static const std::vector<DatPart> kNone;
    const auto it = std::lower_bound(
        splits.begin(), splits.end(), romIndex,
        [](const auto& entry, std::uint32_t index) { return entry.first < index; });
    return it != splits.end() && it->first == romIndex ? it->second : kNone;
}

DatFile ParseDat(ByteSource& source, const std::string& path, std::stop_token stop) {
    ProbedSource probed(source, path, std::move(stop));
    std::string_view rest = probed.Probe();
    if (rest.substr(0, 3) == "\xEF\xBB\xBF") rest.remove_prefix(3);
    const std::size_t first = rest.find_first_not_of(" \t\r\n");
    const bool xml = first != std::string_view::npos && rest[first] == '<';
    return Checked(xml ? ParseLogiqxXml(probed, probed.Probe(), path)
                       : ParseClrMameProText(probed, path));
}

DatFile ParseDat(std::string_view bytes, const std::string& path) {
    MemorySource source(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    return ParseDat(source, path);
}

DatFile ParseDat(std::string_view bytes, const std::string& path, DatFormat format) {
    MemorySource source(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    ProbedSource probed(source, path);
    return Checked(format == DatFormat::kLogiqxXml ? ParseLogiqxXml(probed, probed.Probe(), path)
                                                   : ParseClrMameProText(probed, path));
}

DatFile LoadDat(const std::string& path, std::stop_token stop) {
    try {
        FileSource source(path);
        return ParseDat(source, path, std::move(stop));
    } catch (const IoError& error) {
        throw DatError(path, 0, error.what());
    }
}

std::vector<DatFile> LoadDats(const std::string& path, std::stop_token stop) {
    std::vector<DatFile> dats;
    if (TypeOfPath(path) != PathType::kFolder) {
        LoadDatsOfFile(path, dats, stop);
        return dats;
    }
    std::vector<TreeEntry> entries;
    try {
        entries = ReadTreeEntries(path);
    } catch (const IoError& error) {
        throw DatError(path, 0, error.what());
    }
    for (const TreeEntry& entry : entries)
        if (entry.type == PathType::kFile && (IsDatName(entry.name) || IsArchiveName(entry.name)))
            LoadDatsOfFile(JoinPath(path, entry.name), dats, stop);
    if (dats.empty()) throw DatError(path, 0, "holds no DAT file (.dat, .xml or an archive)");
    return dats;
}

}  // namespace tarvelo::dat
