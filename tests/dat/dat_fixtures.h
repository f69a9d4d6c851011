#pragma once

// Images in their three layouts, DAT texts in both formats and archives, all made in memory.

#include <archive.h>
#include <archive_entry.h>
#include <locale.h>
#include <zlib.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "test_support.h"

namespace tarvelo::test {

constexpr std::size_t kSmdBlock = 16384;

// The SMD copier image of a plain image whose size is a whole number of blocks.
inline Bytes ToSmd(const Bytes& plain, bool marked = true) {
    const std::size_t blocks = plain.size() / kSmdBlock;
    Bytes smd(512 + blocks * kSmdBlock);
    smd[0] = static_cast<std::uint8_t>(blocks);
    smd[1] = 3;
    if (marked) {
        smd[8] = 0xAA;
        smd[9] = 0xBB;
    }
    for (std::size_t b = 0; b < blocks; ++b)
        for (std::size_t j = 0; j < kSmdBlock / 2; ++j) {
            smd[512 + b * kSmdBlock + kSmdBlock / 2 + j] = plain[b * kSmdBlock + 2 * j];
            smd[512 + b * kSmdBlock + j] = plain[b * kSmdBlock + 2 * j + 1];
        }
    return smd;
}

inline Bytes ToSwapped(Bytes image) {
    for (std::size_t i = 0; i + 1 < image.size(); i += 2) std::swap(image[i], image[i + 1]);
    return image;
}

// One rom of one game, as a DAT lists it; empty fields are left out.
struct DatEntry {
    std::string game;
    std::string rom;
    std::string size;
    std::string crc;
    std::string sha1;
    std::string status;
    std::string md5 = {};
};

inline std::string XmlDat(const std::vector<DatEntry>& entries, const std::string& name = "Test") {
    std::string xml =
        "<?xml version=\"1.0\"?>\n"
        "<!DOCTYPE datafile PUBLIC \"-//Logiqx//DTD ROM Management Datafile//EN\" "
        "\"http://www.logiqx.com/Dats/datafile.dtd\">\n"
        "<datafile>\n\t<header>\n\t\t<name>" +
        name + "</name>\n\t\t<version>1</version>\n\t</header>\n";
    for (const DatEntry& e : entries) {
        xml += "\t<game name=\"" + e.game + "\">\n\t\t<description>" + e.game +
               "</description>\n\t\t<rom name=\"" + e.rom + "\"";
        if (!e.size.empty()) xml += " size=\"" + e.size + "\"";
        if (!e.crc.empty()) xml += " crc=\"" + e.crc + "\"";
        if (!e.sha1.empty()) xml += " sha1=\"" + e.sha1 + "\"";
        if (!e.md5.empty()) xml += " md5=\"" + e.md5 + "\"";
        if (!e.status.empty()) xml += " status=\"" + e.status + "\"";
        xml += "/>\n\t</game>\n";
    }
    return xml + "</datafile>\n";
}

inline std::string TextDat(const std::vector<DatEntry>& entries, const std::string& name = "Test") {
    std::string text = "clrmamepro (\n\tname \"" + name + "\"\n\tversion 1\n)\n";
    for (const DatEntry& e : entries) {
        text += "\ngame (\n\tname \"" + e.game + "\"\n\tdescription \"" + e.game +
                "\"\n\trom ( name \"" + e.rom + "\"";
        if (!e.size.empty()) text += " size " + e.size;
        if (!e.crc.empty()) text += " crc " + e.crc;
        if (!e.sha1.empty()) text += " sha1 " + e.sha1;
        if (!e.md5.empty()) text += " md5 " + e.md5;
        if (!e.status.empty()) text += " flags " + e.status;
        text += " )\n)\n";
    }
    return text;
}

// A zip (ARCHIVE_FORMAT_ZIP) or 7z (ARCHIVE_FORMAT_7ZIP) archive of the members, stored
// without compression so that a test can damage a member's bytes where they lie.
inline Bytes MakeArchive(int format, const std::vector<std::pair<std::string, Bytes>>& members) {
    // libarchive writes names beyond ASCII only from a UTF-8 locale.
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
    const locale_t previous = uselocale(utf8);
    archive* a = archive_write_new();
    archive_write_set_format(a, format);
    if (format == ARCHIVE_FORMAT_ZIP)
        archive_write_set_options(a, "zip:compression=store,zip:hdrcharset=UTF-8");
    if (format == ARCHIVE_FORMAT_7ZIP) archive_write_set_options(a, "7zip:compression=store");
    std::vector<std::uint8_t> out(1 << 22);
    std::size_t used = 0;
    if (archive_write_open_memory(a, out.data(), out.size(), &used) != ARCHIVE_OK)
        throw std::runtime_error(archive_error_string(a));
    for (const auto& [name, bytes] : members) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname_utf8(entry, name.c_str());
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, 0644);
        archive_entry_set_size(entry, static_cast<la_int64_t>(bytes.size()));
        archive_write_header(a, entry);
        archive_write_data(a, bytes.data(), bytes.size());
        archive_entry_free(entry);
    }
    archive_write_close(a);
    archive_write_free(a);
    uselocale(previous);
    out.resize(used);
    return out;
}

// The bytes as a gzip file.
inline Bytes Gzip(const Bytes& data) {
    z_stream z{};
    if (deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    Bytes out(deflateBound(&z, static_cast<uLong>(data.size())) + 64);
    z.next_in = const_cast<Bytef*>(data.data());
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// Where `needle` first stands in `haystack`; throws when it does not.
inline std::size_t Find(const Bytes& haystack, const Bytes& needle) {
    for (std::size_t i = 0; i + needle.size() <= haystack.size(); ++i)
        if (std::equal(needle.begin(), needle.end(), haystack.begin() + i)) return i;
    throw std::runtime_error("bytes not found");
}

}  // namespace tarvelo::test
