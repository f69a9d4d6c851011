#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/byte_file.h"

namespace tarvelo {

// What a file is: the one place every front end asks.
//
// The name says which files a front end takes as images at all; the bytes then say which kind
// of image a file is. A file whose bytes are silent (no console header where either layout
// puts one, no copier mark) is the kind its name says, so a well-formed or synthetic image is
// treated exactly as its name announces.

// What a file's name says it holds. Extensions compare after upper-casing a to z only.
enum class ImageName {
    kPlain,  // ".bin", ".gen", ".md"
    kSmd,    // ".smd"
    kNone,   // anything else, no extension included
};

// The kind the name of `path` (or a bare file name) announces.
ImageName ImageNameOf(const std::string& path);

enum class FileKind {
    kPlain,    // the cartridge ROM as the console sees it, header at 0x100
    kSmd,      // an SMD copier image: a 512-byte header, then interleaved 16 KiB blocks
    kSwapped,  // a plain image with the two bytes of every 16-bit word exchanged
    kDisc,     // a Mega-CD disc image: no cartridge, read as it stands, never repaired
    kNone,     // none of these
};

// "plain image", "SMD image", "byte-swapped image", "disc image", "no cartridge image".
const char* KindText(FileKind kind);

// The kind in one word, as the JSON output names it: "plain", "smd", "byte-swapped", "disc",
// "none".
const char* KindName(FileKind kind);

// The kind in words, with the name where it says otherwise: "SMD image named .bin",
// "plain image named .smd"; a byte-swapped image is described by its kind alone.
std::string DescribeKind(FileKind kind, const std::string& path);

// The file is the kind its name announces.
bool IsAsNamed(FileKind kind, const std::string& path);

// How many leading bytes KindOfBytes looks at: the copier header and the first SMD block up
// to the cartridge header that it holds in interleaved form.
inline constexpr std::size_t kKindProbeSize = 512 + 8192 + 0x110;

// The kind of a file from its first bytes (up to kKindProbeSize, fewer for a short file) and
// what its name says. Evidence, strongest first:
// - disc: "SEGADISCSYSTEM" at 0 (2048-byte sectors) or at 0x10 (2352-byte raw sectors);
// - SMD: the copier's mark 0xAA 0xBB at bytes 8 and 9, or a first block whose de-interleaved
//   form holds a console header ("SEGA" at 0x100 or 0x101);
// - plain: "SEGA" at 0x100 or 0x101;
// - byte-swapped: the same with the bytes of each word exchanged ("ESAG" at 0x100).
// Where the bytes fit both SMD and plain, the name decides; where they fit none, the name
// does (kNone for a name that announces no image).
FileKind KindOfBytes(std::span<const std::uint8_t> head, ImageName name);

// The kind of the file at `path`, reading its first bytes. Throws IoError as the header
// readers do when the file cannot be opened or read; a file shorter than the probe is fine.
FileKind KindOfFile(const std::string& path);

// A file's kind, with what its first bytes showed.
struct FileExamination {
    FileKind kind = FileKind::kNone;
    // A console header stands where the kind keeps it (for SMD: the copier's mark or a header
    // in the first block); false when the name alone chose the kind, as for a text named .bin.
    bool headerFound = false;
    std::int64_t size = 0;
};

// The kind of `head` as KindOfBytes tells it, and whether a console header stands in it.
FileExamination ExamineBytes(std::span<const std::uint8_t> head, ImageName name);

// The same for the file at `path`; throws IoError as KindOfFile does.
FileExamination ExamineFile(const std::string& path);

// Why a file of `size` bytes holds no cartridge header: "empty file", "too short for a
// cartridge header (300 bytes)"; empty when it is long enough.
std::string ShortFileText(std::int64_t size);

// The words for a file with no console header, in every front end.
inline constexpr char kNoHeaderText[] = "no cartridge header found";

// Streams the bytes of the plain image a file holds, whatever its kind:
// - plain (and kDisc, kNone): the file as it stands;
// - SMD: the blocks de-interleaved one at a time, without the copier header; as many blocks
//   as ReadSmdHeader counts (a file shorter than that fails with "Read beyond end of file"
//   when the read reaches the missing block); bytes after the last block are not part of it;
// - byte-swapped: every complete pair exchanged back; an odd last byte stays as it is.
// Hashing a file as the cartridge it holds is: open, Read until 0, in any chunk size.
class PlainImageReader final {
  public:
    // Opens the file; throws IoError. `kind` is usually KindOfFile(path).
    PlainImageReader(const std::string& path, FileKind kind);

    // The length of the plain image in bytes.
    std::int64_t size() const { return m_size; }
    // The file read, as it stands now.
    FileIdentity Identity() const { return m_file.Identity(); }
    // Copies up to `count` next bytes into `buffer`; 0 at the end. Throws IoError.
    std::size_t Read(std::uint8_t* buffer, std::size_t count);

  private:
    void Refill();

    ByteFile m_file;
    FileKind m_kind;
    std::int64_t m_size = 0;
    std::int64_t m_delivered = 0;
    std::vector<std::uint8_t> m_raw;
    std::vector<std::uint8_t> m_chunk;
    std::size_t m_chunkUsed = 0;
};

// The whole plain image a file holds, read through PlainImageReader. Refused with
// "File too large" at 2 GiB or more, before anything is allocated.
std::vector<std::uint8_t> ReadPlainImage(const std::string& path, FileKind kind);

}  // namespace tarvelo
