#include "dat/dat_file.h"

#include "dat/dat_readers.h"
#include "platform/byte_file.h"

namespace tarvelo::dat {

namespace {

std::string Located(const std::string& file, std::size_t line, const std::string& message) {
    return file + (line != 0 ? ":" + std::to_string(line) : std::string()) + ": " + message;
}

// A DAT is a list of names and digests; anything this large is no DAT.
constexpr std::int64_t kMaxDatSize = std::int64_t{1} << 30;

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

DatFile ParseDat(std::string_view bytes, const std::string& path) {
    std::string_view rest = bytes;
    if (rest.substr(0, 3) == "\xEF\xBB\xBF") rest.remove_prefix(3);
    const std::size_t first = rest.find_first_not_of(" \t\r\n");
    const bool xml = first != std::string_view::npos && rest[first] == '<';
    return ParseDat(bytes, path, xml ? DatFormat::kLogiqxXml : DatFormat::kClrMameProText);
}

DatFile ParseDat(std::string_view bytes, const std::string& path, DatFormat format) {
    if (format == DatFormat::kLogiqxXml) return ParseLogiqxXml(bytes, path);
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    return ParseClrMameProText(bytes, path);
}

DatFile LoadDat(const std::string& path) {
    std::string bytes;
    try {
        ByteFile file = ByteFile::OpenRead(path);
        const std::int64_t size = file.Size();
        if (size > kMaxDatSize) throw DatError(path, 0, "too large for a DAT file");
        bytes.resize(static_cast<std::size_t>(size));
        file.ReadExact(bytes.data(), bytes.size());
    } catch (const IoError& error) {
        throw DatError(path, 0, error.what());
    }
    return ParseDat(bytes, path);
}

}  // namespace tarvelo::dat
