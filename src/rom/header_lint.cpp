#include "rom/header_lint.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <string_view>

#include "platform/errors.h"
#include "platform/hex_text.h"
#include "platform/replacing_file.h"
#include "rom/byte_order.h"
#include "rom/checksum.h"
#include "rom/rom_layout.h"

namespace tarvelo {

namespace {

using namespace rom_layout;

// Header fields the panel's record does not keep (file offsets).
constexpr std::size_t kSystemOffset = 0x100;
constexpr std::size_t kSystemSize = 16;
constexpr std::size_t kSerialOffset = 0x180;
constexpr std::size_t kSerialSize = 14;
constexpr std::size_t kDevicesOffset = 0x190;
constexpr std::size_t kDevicesSize = 16;
constexpr std::size_t kRomEndOffset = 0x1A4;
constexpr std::size_t kBackupRamOffset = 0x1B0;  // mark, type, kind byte, start, end
constexpr std::size_t kBackupRamSize = 12;
constexpr std::size_t kRegionOffset = 0x1F0;
constexpr std::size_t kRegionCodeBytes = 3;
static_assert(kRomEndOffset + 4 + 8 == kBackupRamOffset);
static_assert(kBackupRamOffset + kBackupRamSize == static_cast<std::size_t>(kModemOffset));

constexpr std::size_t kChunkBytes = std::size_t{256} << 10;
static_assert(kChunkBytes % 2 == 0 && kChunkBytes >= kSystemProbeSize);

std::string_view Field(const ImageFacts& facts, std::size_t offset, std::size_t size) {
    return std::string_view(reinterpret_cast<const char*>(facts.head.data()) + offset, size);
}

std::uint32_t RomEndOf(std::span<const std::uint8_t> head) {
    return ReadBigEndian32(head.data() + kRomEndOffset);
}

std::string Hex(std::uint64_t value, int digits) {
    return "0x" + HexOfNumber(value, digits);
}

std::string Sum(std::uint16_t value) {
    return Hex(value, 4);
}

std::string Address(std::uint64_t value) {
    return Hex(value, 6);
}

// A field in quotes, trailing blanks and NULs dropped, bytes outside printable ASCII as \xHH.
std::string Quoted(std::string_view bytes) {
    while (!bytes.empty() && (bytes.back() == ' ' || bytes.back() == '\0')) bytes.remove_suffix(1);
    std::string text = "'";
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x20 && b < 0x7F && c != '\\') {
            text += c;
        } else {
            text += "\\x" + HexOfNumber(b, 2);
        }
    }
    return text + "'";
}

std::string Character(char c) {
    return Quoted(std::string_view(&c, 1));
}

bool IsBlank(char c) {
    return c == ' ' || c == '\0';
}

bool AllBlank(std::string_view bytes) {
    return std::all_of(bytes.begin(), bytes.end(), IsBlank);
}

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

class FindingList final {
  public:
    void Error(std::string field, std::string text) {
        m_findings.push_back({Severity::kError, std::move(field), std::move(text)});
    }
    void Warning(std::string field, std::string text) {
        m_findings.push_back({Severity::kWarning, std::move(field), std::move(text)});
    }
    std::vector<Finding> Take() { return std::move(m_findings); }

  private:
    std::vector<Finding> m_findings;
};

void LintSystem(const ImageFacts& facts, const SystemTextReading& reading, FindingList& out) {
    if (reading.known) return;
    const std::string text = Quoted(Field(facts, kSystemOffset, kSystemSize));
    constexpr char kExpected[] = "expected 'SEGA MEGA DRIVE' or 'SEGA GENESIS'";
    if (!reading.startsWithSega)
        out.Error("system", "holds " + text +
                                ", which does not start with 'SEGA': a console with the boot "
                                "check refuses to start it; " +
                                kExpected);
    else
        out.Warning("system", "holds " + text + ", which names no known system; " + kExpected);
}

void LintChecksum(const ImageFacts& facts, std::uint32_t romEnd, FindingList& out) {
    const auto stored = ReadBigEndian16(facts.head.data() + kHdrCrcOffset);
    const bool rangeDiffers = facts.sumToRomEnd != facts.sumWhole;
    if (stored != facts.sumWhole && stored != facts.sumToRomEnd) {
        std::string expected = Sum(facts.sumWhole) + " (the sum from 0x200 to the end";
        if (rangeDiffers) expected += "; " + Sum(facts.sumToRomEnd) + " up to the ROM end";
        expected += ")";
        // Deliberate: nothing checks it at start, but tools that compare the sum call it bad.
        if (stored == facts.sgdkChecksum)
            out.Warning("checksum", "holds " + Sum(stored) +
                                        ", the XOR checksum of SGDK's build tool; the console's "
                                        "checksum is " +
                                        expected);
        else
            out.Error("checksum", "holds " + Sum(stored) + ", expected " + expected);
    }
    if (rangeDiffers)
        out.Warning("checksum-range",
                    "the sum up to the ROM end " + Address(romEnd) + " is " +
                        Sum(facts.sumToRomEnd) + ", over the whole file " + Sum(facts.sumWhole) +
                        ": " + std::to_string(facts.size - 1 - romEnd) +
                        " bytes past the ROM end (an over-dump or padding); expected a ROM end "
                        "of " +
                        Address(static_cast<std::uint64_t>(facts.size - 1)));
}

void LintRomEnd(const ImageFacts& facts, std::uint32_t romEnd, bool mapperText, FindingList& out) {
    const std::int64_t last = facts.size - 1;
    if (romEnd > last)
        out.Error("rom-end", "holds " + Address(romEnd) + ", past the file's last byte " +
                                 Address(static_cast<std::uint64_t>(last)) + "; expected " +
                                 Address(static_cast<std::uint64_t>(last)));
    if (romEnd >= kMapperFreeRomLimit && !mapperText)
        out.Error("rom-end", "holds " + Address(romEnd) + ", past 4 MiB (" +
                                 Address(kMapperFreeRomLimit - 1) +
                                 ") while the system text names no mapper; expected at most " +
                                 Address(kMapperFreeRomLimit - 1) +
                                 ", or the system text 'SEGA SSF' for the SSF mapper");
}

// The backup-RAM field: blank, or "RA" with its type and addresses (an "FL" flash save has
// addresses only).
void LintBackupRam(const ImageFacts& facts, ConsoleSystem system, bool mapperText,
                   FindingList& out) {
    const std::string_view field = Field(facts, kBackupRamOffset, kBackupRamSize);
    const std::string_view mark = field.substr(0, 2);
    if (AllBlank(field.substr(0, 4))) return;
    const bool ram = mark == "RA";
    // The 32X development kit's headers carry "MR" and nothing else there.
    if (system == ConsoleSystem::k32X && mark == "MR" && AllBlank(field.substr(2))) return;
    if (!ram && mark != "FL") {
        out.Error("backup-ram", "holds the mark " + Quoted(mark) +
                                    ", expected 'RA' for backup RAM, or blanks for none");
        return;
    }
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(field.data());
    const std::uint32_t start = ReadBigEndian32(bytes + 4);
    const std::uint32_t end = ReadBigEndian32(bytes + 8);
    if (ram) {
        const std::uint8_t type = bytes[2];
        const std::uint8_t memory = bytes[3];
        // %1x1yz000: x backed up, yz 00 both bytes of a word, 10 even, 11 odd addresses only.
        if ((type & 0xA7) != 0xA0)
            out.Error("backup-ram", "holds the type " + Hex(type, 2) +
                                        ", expected the form %1x1yz000 (0xF8: backed up, odd "
                                        "addresses)");
        if (memory != 0x20 && memory != 0x40)
            out.Error("backup-ram", "holds " + Hex(memory, 2) +
                                        " after the type, expected 0x20 (RAM) or 0x40 (EEPROM)");
        // yz: 00 both bytes of each word, 10 even addresses only, 11 odd ones only, 01 other
        // (a serial EEPROM).
        const unsigned access = (type >> 3) & 3;
        const bool evenStart = (start & 1) == 0, oddEnd = (end & 1) == 1;
        const char* expected = nullptr;
        if (access == 3 && !oddEnd) expected = "an odd end for memory on odd addresses only";
        if (access == 2 && !evenStart) expected = "an even start for memory on even addresses only";
        if (access == 0 && !(evenStart && oddEnd))
            expected = "an even start and an odd end for memory on whole words";
        if (expected != nullptr && (type & 0xA7) == 0xA0)
            out.Error("backup-ram", "holds the addresses " + Address(start) + " to " +
                                        Address(end) + " with the type " + Hex(type, 2) +
                                        "; expected " + expected);
    }
    if (start > end)
        out.Error("backup-ram", "starts at " + Address(start) + ", after its end " + Address(end) +
                                    "; expected a start at or before the end");
    if (ram && mapperText)
        out.Error("system",
                  "holds 'SEGA SSF' while 0x1B0 declares backup RAM: flash carts then map no "
                  "backup RAM and the game may not start; expected 'SEGA MEGA DRIVE' or 'SEGA "
                  "GENESIS' for a game with backup RAM, or no backup RAM");
}

void LintRegion(const ImageFacts& facts, ConsoleSystem system, FindingList& out) {
    const std::string_view codes = Field(facts, kRegionOffset, kRegionCodeBytes);
    constexpr char kExpected[] = "expected the letters J, U and E, or one hexadecimal digit";
    if (AllBlank(codes)) {
        out.Warning("region", std::string("holds no region; ") + kExpected);
        return;
    }
    for (const char c : codes) {
        bool known = IsBlank(c) || IsHexDigit(c) || c == 'J' || c == 'U' || c == 'K' || c == 'W';
        // European Pico cartridges add their country: France, Germany, Spain, Italy.
        if (system == ConsoleSystem::kPico) known = known || c == 'G' || c == 'S' || c == 'I';
        if (!known) {
            out.Warning("region", "holds " + Quoted(codes) + ": " + Character(c) +
                                      " is no region code; " + kExpected);
            return;
        }
    }
}

void LintDevices(const ImageFacts& facts, FindingList& out) {
    constexpr std::string_view kKnown = "J604AGKRPTBVFCLMD";
    const std::string_view devices = Field(facts, kDevicesOffset, kDevicesSize);
    for (const char c : devices)
        if (!IsBlank(c) && kKnown.find(c) == std::string_view::npos) {
            std::string letters;
            for (const char known : kKnown) (letters += letters.empty() ? "" : ", ") += known;
            out.Warning("devices", "holds " + Quoted(devices) + ": " + Character(c) +
                                       " names no device; expected the letters " + letters);
            return;
        }
}

void LintSerial(const ImageFacts& facts, FindingList& out) {
    const std::string_view serial = Field(facts, kSerialOffset, kSerialSize);
    const auto upper = [](char c) { return c >= 'A' && c <= 'Z'; };
    bool wellFormed = upper(serial[0]) && upper(serial[1]) && serial[2] == ' ' &&
                      serial[11] == '-' && IsDigit(serial[12]) && IsDigit(serial[13]);
    for (std::size_t i = 3; i < 11; ++i)
        wellFormed = wellFormed && serial[i] >= 0x20 && serial[i] < 0x7F;
    if (!wellFormed)
        out.Warning("serial", "holds " + Quoted(serial) +
                                  ", expected the form 'XX NNNNNNNN-NN' (the type, eight "
                                  "characters of serial, '-', the two-digit version)");
}

// XORs the 32-bit big-endian words of `count` bytes at image offset `at` (a multiple of 4)
// into `xor`, a short last word filled with zeros.
void AddToXor(const std::uint8_t* data, std::size_t count, std::uint32_t& xorred) {
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4) xorred ^= ReadBigEndian32(data + i);
    if (i < count) {
        std::uint8_t last[4] = {};
        std::memcpy(last, data + i, count - i);
        xorred ^= ReadBigEndian32(last);
    }
}

std::uint16_t SgdkChecksumOf(std::uint32_t xorred, std::span<const std::uint8_t> head) {
    // The stored checksum is the low half of the word at 0x18C: the tool counts it as 0.
    xorred ^= ReadBigEndian16(head.data() + kHdrCrcOffset);
    return static_cast<std::uint16_t>(xorred ^ (xorred >> 16));
}

// Adds the checksums of `count` bytes at image offset `at` to both sums.
void AddToSums(const std::uint8_t* data, std::size_t count, std::int64_t at, std::int64_t romEnd,
               std::uint32_t& whole, std::uint32_t& toRomEnd) {
    const std::int64_t from = std::max<std::int64_t>(at, kDataOffset);
    const std::int64_t to = at + static_cast<std::int64_t>(count);
    if (from >= to) return;
    const std::uint8_t* first = data + (from - at);
    whole += ChecksumOfRange(first, static_cast<std::size_t>(to - from), from);
    const std::int64_t rangeTo = std::min(to, romEnd + 1);
    if (rangeTo > from)
        toRomEnd += ChecksumOfRange(first, static_cast<std::size_t>(rangeTo - from), from);
}

void CheckImageSize(std::int64_t size, const std::string& path) {
    if (size < kDataOffset) throw IoError(io_code::kReadBeyondEnd, path);
    if (size > std::numeric_limits<std::int32_t>::max()) throw IoError(EFBIG, path);
}

}  // namespace

const char* SeverityText(Severity severity) {
    return severity == Severity::kError ? "error" : "warning";
}

ImageFacts ImageFactsOf(std::span<const std::uint8_t> image) {
    ImageFacts facts;
    facts.size = static_cast<std::int64_t>(image.size());
    CheckImageSize(facts.size, {});
    facts.head.assign(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(
                                                         std::min(image.size(), kSystemProbeSize)));
    std::uint32_t whole = 0, toRomEnd = 0, xorred = 0;
    AddToSums(image.data(), image.size(), 0, RomEndOf(image), whole, toRomEnd);
    AddToXor(image.data(), image.size(), xorred);
    facts.sgdkChecksum = SgdkChecksumOf(xorred, image);
    facts.sumWhole = static_cast<std::uint16_t>(whole);
    facts.sumToRomEnd = static_cast<std::uint16_t>(toRomEnd);
    return facts;
}

ImageFacts ReadImageFacts(const std::string& path, FileKind kind) {
    ImageFacts facts;
    PlainImageReader reader(path, kind);
    facts.source = reader.Identity();
    facts.size = reader.size();
    CheckImageSize(facts.size, path);
    thread_local const std::unique_ptr<std::uint8_t[]> buffer =
        std::make_unique_for_overwrite<std::uint8_t[]>(kChunkBytes);
    std::uint32_t whole = 0, toRomEnd = 0, xorred = 0;
    std::int64_t at = 0;
    std::int64_t romEnd = -1;
    for (;;) {
        // The first chunk is read whole, so it holds the header the sums need.
        std::size_t got = 0;
        while (got < kChunkBytes) {
            const std::size_t more = reader.Read(buffer.get() + got, kChunkBytes - got);
            if (more == 0) break;
            got += more;
        }
        if (got == 0) break;
        if (at == 0) {
            facts.head.assign(buffer.get(), buffer.get() + std::min(got, kSystemProbeSize));
            if (facts.head.size() < static_cast<std::size_t>(kDataOffset))
                throw IoError(io_code::kReadBeyondEnd, path);
            romEnd = RomEndOf(facts.head);
        }
        AddToSums(buffer.get(), got, at, romEnd, whole, toRomEnd);
        AddToXor(buffer.get(), got, xorred);
        at += static_cast<std::int64_t>(got);
    }
    if (at != facts.size) throw IoError(io_code::kReadBeyondEnd, path);
    facts.sgdkChecksum = SgdkChecksumOf(xorred, facts.head);
    facts.sumWhole = static_cast<std::uint16_t>(whole);
    facts.sumToRomEnd = static_cast<std::uint16_t>(toRomEnd);
    return facts;
}

std::vector<Finding> LintHeader(const ImageFacts& facts) {
    if (facts.head.size() < static_cast<std::size_t>(kDataOffset))
        throw IoError(io_code::kReadBeyondEnd);
    FindingList out;
    const std::span<const std::uint8_t> head(facts.head);
    const SystemTextReading reading = SystemOfText(Field(facts, kSystemOffset, kSystemSize));
    const ConsoleSystem system = SystemOfPlainImage(head);
    const std::uint32_t romEnd = RomEndOf(head);
    LintSystem(facts, reading, out);
    if (system != ConsoleSystem::kPico) LintSerial(facts, out);
    LintChecksum(facts, romEnd, out);
    LintDevices(facts, out);
    // The mapper's rules follow its text, on a 32X game too.
    const bool mapperText = reading.system == ConsoleSystem::kSsfMapper;
    LintRomEnd(facts, romEnd, mapperText, out);
    LintBackupRam(facts, system, mapperText, out);
    LintRegion(facts, system, out);
    return out.Take();
}

RepairOutcome RepairRomEnd(const std::string& path, const ImageFacts& facts) {
    const auto last = static_cast<std::uint32_t>(facts.size - 1);
    const bool mapper =
        SystemOfText(Field(facts, kSystemOffset, kSystemSize)).system == ConsoleSystem::kSsfMapper;
    if (facts.size > kMapperFreeRomLimit && !mapper) return RepairOutcome::kTooLarge;
    const auto stored = ReadBigEndian16(facts.head.data() + kHdrCrcOffset);
    if (RomEndOf(facts.head) == last && stored == facts.sumWhole)
        return RepairOutcome::kAlreadyRight;

    std::vector<std::uint8_t> image;
    {
        ByteFile file = ByteFile::OpenRead(path);
        if (file.Identity() != facts.source) return RepairOutcome::kFileChanged;
        image = file.ReadExact(static_cast<std::size_t>(facts.size));
        if (file.Size() != facts.size) return RepairOutcome::kFileChanged;
    }
    WriteBigEndian32(image.data() + kRomEndOffset, last);
    WriteBigEndian16(image.data() + kHdrCrcOffset, facts.sumWhole);
    ReplacingFile output(path);
    output.file().Write(image.data(), image.size());
    // A change made meanwhile would be lost with the old file: it wins, nothing is written.
    if (ByteFile::OpenRead(path).Identity() != facts.source) return RepairOutcome::kFileChanged;
    output.Commit();
    return RepairOutcome::kRepaired;
}

}  // namespace tarvelo
