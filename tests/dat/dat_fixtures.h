/*
 * Builds test input as strings and byte vectors that can be nested: ToSmd or ToSwapped recodes a
 * plain image, MakeArchive or Gzip wraps the result, and Find locates a member's bytes again so
 * that a test can change them. One list of DatEntry feeds both XmlDat and TextDat, so the same
 * entries can be parsed from either format. MakeOverlappingZip and MakeSevenZipOfEmptyMembers
 * write their containers byte by byte. There the inner parts are finished first, because the
 * records around them hold their sizes, offsets and checksums.
 */
#pragma once

// Images in their three layouts, DAT texts in both formats and archives, all made in memory.

#include <archive.h>
#include <archive_entry.h>
#include <locale.h>
#include <lzma.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "test_support.h"

namespace tarvelo::test {

constexpr std::size_t kSmdBlock = 16384;

// The SMD copier image of a plain image whose size is a whole number of blocks.
inline Bytes ToSmd(const Bytes& plain, bool marked = true) {
    // Integer division drops a partial last block, so a plain image of any other size would lose
    // its tail here.
    const std::size_t blocks = plain.size() / kSmdBlock;
    Bytes smd(512 + blocks * kSmdBlock);
    // Keeps only the low eight bits of the block count, so 256 blocks would be written as 0.
    smd[0] = static_cast<std::uint8_t>(blocks);
    smd[1] = 3;
    if (marked) {
        smd[8] = 0xAA;
        smd[9] = 0xBB;
    }
    for (std::size_t b = 0; b < blocks; ++b)
        for (std::size_t j = 0; j < kSmdBlock / 2; ++j) {
            // Each block is split by parity: even bytes go to its second half, odd bytes to its
            // first. In block 0, plain[0] lands at 512 + 8192 = 8704 and plain[1] at 512.
            smd[512 + b * kSmdBlock + kSmdBlock / 2 + j] = plain[b * kSmdBlock + 2 * j];
            smd[512 + b * kSmdBlock + j] = plain[b * kSmdBlock + 2 * j + 1];
        }
    return smd;
}

// Swaps the bytes of each pair, so applying it twice gives the image back. With an odd length the
// last byte has no partner and stays where it is. The parameter is a copy, so the caller's image
// is left as it was.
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
    // Stands last and has a default so that entries without an MD5 can be written with six values.
    std::string md5 = {};
};

// Values go into the markup unescaped, so names must not hold characters such as & or a double
// quote. An empty field drops its whole attribute, which differs from an attribute with an empty
// value.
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

// Gives the same entries as XmlDat in the bracketed format. Names are quoted, while size, digests
// and status stand bare and so must not contain spaces. The status is written under the key
// "flags" here, not "status".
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
    // uselocale changes the locale of the calling thread alone. The earlier one is kept so that it
    // can be put back once the archive is closed.
    const locale_t previous = uselocale(utf8);
    archive* a = archive_write_new();
    archive_write_set_format(a, format);
    if (format == ARCHIVE_FORMAT_ZIP)
        archive_write_set_options(a, "zip:compression=store,zip:hdrcharset=UTF-8");
    if (format == ARCHIVE_FORMAT_7ZIP) archive_write_set_options(a, "7zip:compression=store");
    // The output buffer is fixed at 4 MiB and does not grow. As members are stored uncompressed,
    // their total size plus the archive's own records must stay below that.
    std::vector<std::uint8_t> out(1 << 22);
    std::size_t used = 0;
    if (archive_write_open_memory(a, out.data(), out.size(), &used) != ARCHIVE_OK)
        throw std::runtime_error(archive_error_string(a));
    for (const auto& [name, bytes] : members) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname_utf8(entry, name.c_str());
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, 0644);
        // The size has to be set before the header is written, since libarchive accepts no more
        // data for an entry than its header declares.
        archive_entry_set_size(entry, static_cast<la_int64_t>(bytes.size()));
        archive_write_header(a, entry);
        archive_write_data(a, bytes.data(), bytes.size());
        archive_entry_free(entry);
    }
    // Closing writes what comes after the members, such as the zip directory, so `used` is final
    // only from here on and the buffer must not be cut to size earlier.
    archive_write_close(a);
    archive_write_free(a);
    uselocale(previous);
    out.resize(used);
    return out;
}

// A zip whose `count` members overlap: each member's deflate data quote the next member's local
// header in a stored block and go on into it, down to one shared stream of `kernelSize` zeros.
// It is a few kilobytes, and its members unpack to count times the kernel and more.
inline Bytes MakeOverlappingZip(std::size_t kernelSize, int count) {
    const Bytes zeros(kernelSize, 0);
    Bytes kernel(compressBound(static_cast<uLong>(kernelSize)) + 64);
    z_stream z{};
    // Negative window bits give a raw deflate stream without zlib header or checksum, which is the
    // form a zip member holds.
    deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    z.next_in = const_cast<Bytef*>(zeros.data());
    z.avail_in = static_cast<uInt>(zeros.size());
    z.next_out = kernel.data();
    z.avail_out = static_cast<uInt>(kernel.size());
    // One call is enough because the buffer was sized by compressBound with room to spare.
    // total_out then gives the real length for the resize.
    deflate(&z, Z_FINISH);
    kernel.resize(z.total_out);
    deflateEnd(&z);

    const auto put16 = [](Bytes& out, unsigned v) {
        out.push_back(static_cast<std::uint8_t>(v));
        out.push_back(static_cast<std::uint8_t>(v >> 8));
    };
    const auto put32 = [&](Bytes& out, std::uint32_t v) {
        put16(out, v & 0xFFFF);
        put16(out, v >> 16);
    };
    const auto name = [](int i) {
        char text[16];
        std::snprintf(text, sizeof text, "m%04d.bin", i);
        return std::string(text);
    };
    // A local header is 30 fixed bytes plus a nine-character name such as "m0007.bin". The name
    // keeps that length only for indices up to 9999, so count must not exceed 10000, or the fixed
    // header size would no longer hold.
    constexpr std::uint32_t kHeader = 30 + 9, kQuote = 5;
    std::vector<Bytes> headers(count);
    std::vector<std::uint32_t> crcs(count), packed(count), sizes(count);
    // Runs from the last member to the first, because each member's unpacked data begin with the
    // next member's finished header, and that header already contains the next member's CRC and
    // sizes.
    for (int i = count - 1; i >= 0; --i) {
        const auto later = static_cast<std::uint32_t>(count - 1 - i);
        // `later` is how many members follow this one; each adds its 39 header bytes to the
        // unpacked size and 44 to the packed size, as the five bytes that open the quote count
        // only when packed. With three members, member 0 unpacks to the kernel size plus 78 and
        // packs to the kernel's length plus 88.
        sizes[i] = static_cast<std::uint32_t>(kernelSize) + kHeader * later;
        packed[i] = static_cast<std::uint32_t>(kernel.size()) + (kHeader + kQuote) * later;
        crcs[i] = static_cast<std::uint32_t>(crc32(0, zeros.data(), static_cast<uInt>(kernelSize)));
        // Member i unpacks to header i + 1 followed by all that member i + 1 unpacks to. Its CRC
        // can therefore be combined from those two parts without building the data. The last
        // member has no successor and keeps the CRC of the zeros alone.
        if (i + 1 < count)
            crcs[i] = static_cast<std::uint32_t>(
                crc32_combine(crc32(0, headers[i + 1].data(), kHeader), crcs[i + 1], sizes[i + 1]));
        Bytes& h = headers[i];
        put32(h, 0x04034B50);
        for (unsigned v : {20u, 0u, 8u, 0u, 0u}) put16(h, v);
        for (std::uint32_t v : {crcs[i], packed[i], sizes[i]}) put32(h, v);
        put16(h, 9);
        put16(h, 0);
        const std::string n = name(i);
        h.insert(h.end(), n.begin(), n.end());
    }
    Bytes zip;
    std::vector<std::uint32_t> offsets;
    for (int i = 0; i < count; ++i) {
        // Members start 44 bytes apart: 0, 44, 88 and so on.
        offsets.push_back(static_cast<std::uint32_t>(zip.size()));
        zip.insert(zip.end(), headers[i].begin(), headers[i].end());
        if (i + 1 < count) {
            zip.push_back(0x00);  // a stored block, not the last
            // A stored block gives its length and then the length's complement, both low byte
            // first: 39 is 0x0027, its complement 0xFFD8. A decoder rejects the block if the two
            // disagree. The 39 bytes that follow are the next header, added by the next turn of
            // the loop.
            put16(zip, kHeader);
            put16(zip, kHeader ^ 0xFFFF);
        }
    }
    zip.insert(zip.end(), kernel.begin(), kernel.end());
    // The directory repeats each member's CRC and sizes from the same arrays as the local headers,
    // so both records of a member agree.
    const auto directory = static_cast<std::uint32_t>(zip.size());
    for (int i = 0; i < count; ++i) {
        put32(zip, 0x02014B50);
        for (unsigned v : {20u, 20u, 0u, 8u, 0u, 0u}) put16(zip, v);
        for (std::uint32_t v : {crcs[i], packed[i], sizes[i]}) put32(zip, v);
        for (unsigned v : {9u, 0u, 0u, 0u, 0u}) put16(zip, v);
        put32(zip, 0);
        put32(zip, offsets[i]);
        const std::string n = name(i);
        zip.insert(zip.end(), n.begin(), n.end());
    }
    const auto directorySize = static_cast<std::uint32_t>(zip.size()) - directory;
    put32(zip, 0x06054B50);
    for (unsigned v : {0u, 0u, static_cast<unsigned>(count), static_cast<unsigned>(count)})
        put16(zip, v);
    put32(zip, directorySize);
    put32(zip, directory);
    put16(zip, 0);
    return zip;
}

// The bytes as a gzip file.
inline Bytes Gzip(const Bytes& data) {
    z_stream z{};
    // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own.
    // That default header carries no file name.
    if (deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    // deflateBound is asked after the stream is set up, so it can allow for the chosen settings,
    // and a single Z_FINISH call can complete the stream.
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

// A number as a 7z listing writes it: the first byte's high bits count the bytes after it.
inline void PutSevenZipNumber(Bytes& out, std::uint64_t value) {
    // `extra` becomes the count of bytes after the first, at most eight. For 300 it is 1: the
    // first byte is 0x80 with the high bits 1, giving 0x81, and then follows the low byte 0x2C.
    // With eight extra bytes the first is 0xFF and holds no value bits, and the shift by 64, which
    // would be undefined, is avoided.
    int extra = 0;
    while (extra < 8 && value >= (std::uint64_t{1} << (7 * (extra + 1)))) ++extra;
    const auto high = extra < 8 ? static_cast<std::uint8_t>(value >> (8 * extra)) : 0;
    out.push_back(static_cast<std::uint8_t>((0xFF00 >> extra) & 0xFF) | high);
    for (int i = 0; i < extra; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// A 7z archive whose listing declares `count` empty members, each named by `nameUnits` UTF-16
// units; packed with LZMA (as 7z tools write it) unless `packed` is false. A few kilobytes can
// declare millions.
inline Bytes MakeSevenZipOfEmptyMembers(std::uint64_t count, bool packed = true,
                                        std::size_t nameUnits = 1) {
    const auto put = [](Bytes& out, std::uint64_t value) { PutSevenZipNumber(out, value); };
    // One bit for each member, rounded up to whole bytes: nine members take two bytes. The same
    // bits serve twice below, marking the members as having no stream and as being files.
    const Bytes bits((count + 7) / 8, 0xFF);
    // Not kept elsewhere, then each name: "xx…x" and a zero unit.
    Bytes names(1 + count * (nameUnits + 1) * 2, 0);
    for (std::uint64_t m = 0; m < count; ++m) {
        // The buffer starts zeroed, so only the low byte of each unit is written, and the high
        // bytes and the closing unit are already in place. With nameUnits 1 a name takes four
        // bytes, and member 2 starts at offset 1 + 2 * 4 = 9.
        std::uint8_t* name = names.data() + 1 + m * (nameUnits + 1) * 2;
        for (std::size_t u = 0; u < nameUnits; ++u) name[2 * u] = 'x';
    }
    Bytes listing = {0x01, 0x05};  // the listing, its files
    put(listing, count);
    for (const auto& [kind, data] : {std::pair{0x0E, &bits}, {0x0F, &bits}, {0x11, &names}}) {
        listing.push_back(static_cast<std::uint8_t>(kind));  // empty streams, empty files, names
        put(listing, data->size());
        listing.insert(listing.end(), data->begin(), data->end());
    }
    listing.insert(listing.end(), {0x00, 0x00});

    // Unpacked, the body stays empty and the listing itself is what the start record points to.
    // Packed, the listing becomes the body and `next` is replaced by a short description of how to
    // unpack it.
    Bytes body, next = listing;
    if (packed) {
        lzma_options_lzma options;
        lzma_lzma_preset(&options, 1);
        // Overrides the preset's dictionary size before the encoder is set up. The same field is
        // written into the description below, so encoder and decoder agree on it.
        options.dict_size = 1 << 20;
        const lzma_filter filters[] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
        lzma_stream stream = LZMA_STREAM_INIT;
        // The raw encoder writes no container around the data, so a reader learns the filter's
        // settings only from the description built below.
        if (lzma_raw_encoder(&stream, filters) != LZMA_OK)
            throw std::runtime_error("lzma_raw_encoder");
        body.resize(listing.size() / 2 + (1 << 16));
        stream.next_in = listing.data();
        stream.avail_in = listing.size();
        stream.next_out = body.data();
        stream.avail_out = body.size();
        // If the output did not fit the buffer, the call would not return LZMA_STREAM_END, so a
        // truncated listing ends in an exception and not in a broken archive.
        if (lzma_code(&stream, LZMA_FINISH) != LZMA_STREAM_END) throw std::runtime_error("lzma");
        body.resize(stream.total_out);
        lzma_end(&stream);
        next = {0x17, 0x06};  // the packed listing: where it lies, how it unpacks
        put(next, 0);
        put(next, 1);
        next.push_back(0x09);
        put(next, body.size());
        next.insert(next.end(), {0x00, 0x07, 0x0B});
        put(next, 1);
        next.insert(next.end(), {0x00, 0x01, 0x23, 0x03, 0x01, 0x01, 0x05});
        // Written low byte first: 1 << 20 becomes 00 00 10 00.
        const std::uint32_t dict = options.dict_size;
        next.insert(next.end(),
                    {0x5D, static_cast<std::uint8_t>(dict), static_cast<std::uint8_t>(dict >> 8),
                     static_cast<std::uint8_t>(dict >> 16), static_cast<std::uint8_t>(dict >> 24)});
        next.push_back(0x0C);
        put(next, listing.size());
        next.insert(next.end(), {0x00, 0x00});
    }
    Bytes start;
    const auto put64 = [&](std::uint64_t value) {
        for (int i = 0; i < 8; ++i) start.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    };
    const auto crcOf = [](const Bytes& bytes) {
        return static_cast<std::uint32_t>(crc32(0, bytes.data(), static_cast<uInt>(bytes.size())));
    };
    // The offset of `next` counts from the end of the 32 leading bytes: 8 of signature and
    // version, 4 of CRC and the 20 of `start`. As only the body lies between, the offset is the
    // body's size.
    put64(body.size());
    put64(next.size());
    for (const std::uint32_t crc = crcOf(next); const int i : {0, 1, 2, 3})
        start.push_back(static_cast<std::uint8_t>(crc >> (8 * i)));
    Bytes archive = {'7', 'z', 0xBC, 0xAF, 0x27, 0x1C, 0x00, 0x04};
    // This CRC covers `start`, which already holds the CRC of `next`, so `start` must be complete
    // before it is taken.
    for (const std::uint32_t crc = crcOf(start); const int i : {0, 1, 2, 3})
        archive.push_back(static_cast<std::uint8_t>(crc >> (8 * i)));
    for (const Bytes* part : {&start, &body, &next})
        archive.insert(archive.end(), part->begin(), part->end());
    return archive;
}

// Where `needle` first stands in `haystack`; throws when it does not.
inline std::size_t Find(const Bytes& haystack, const Bytes& needle) {
    // Adding the needle's length, not subtracting it, keeps the unsigned comparison right when the
    // needle is longer than the haystack. An empty needle is found at 0.
    for (std::size_t i = 0; i + needle.size() <= haystack.size(); ++i)
        if (std::equal(needle.begin(), needle.end(), haystack.begin() + i)) return i;
    throw std::runtime_error("bytes not found");
}

}  // namespace tarvelo::test
