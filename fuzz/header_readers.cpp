// The cartridge and SMD header readers on arbitrary file contents. A reader may refuse a file
// only with "Read beyond end of file", and only when the file is too short for its fields; what
// what it reads must be the bytes at their offsets, and the checksum the console's sum. The kind
// of any file is decided without failing, and its plain image reads as the plain transform of
// its bytes says.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "fuzz_support.h"
#include "platform/errors.h"
#include "rom/file_kind.h"
#include "rom/rom_header.h"
#include "rom/smd_header.h"

namespace {

using namespace tarvelo;

struct Input {
    const std::uint8_t* data;
    std::size_t size;

    bool Has(std::size_t offset, std::size_t count) const { return offset + count <= size; }
    std::string Text(std::size_t offset, std::size_t count) const {
        return std::string(reinterpret_cast<const char*>(data + offset), count);
    }
    std::uint32_t BigEndian(std::size_t offset, std::size_t count) const {
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < count; ++i) value = value << 8 | data[offset + i];
        return value;
    }
};

// Big-endian words from 0x200 to the end; a last odd byte is a high byte.
FUZZ_UNGUIDED std::uint16_t ConsoleChecksum(const Input& in) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0x200; i < in.size; i += 2)
        sum += std::uint32_t{in.data[i]} << 8 | (i + 1 < in.size ? in.data[i + 1] : 0u);
    return static_cast<std::uint16_t>(sum);
}

// The record of a file that holds the whole header; none for a shorter one.
std::optional<iBIN_> ExpectedRom(const Input& in) {
    if (!in.Has(0x1F0, 16)) return std::nullopt;
    iBIN_ r;
    struct Field {
        std::string iBIN_::*member;
        std::size_t offset;
        std::size_t size;
    };
    constexpr Field kHead[] = {
        {&iBIN_::Platform, 0x100, 16}, {&iBIN_::Copyright, 0x110, 16}, {&iBIN_::DName, 0x120, 48},
        {&iBIN_::OName, 0x150, 48},    {&iBIN_::RomType, 0x180, 2},    {&iBIN_::Version, 0x182, 11},
    };
    for (const Field& f : kHead) r.*f.member = in.Text(f.offset, f.size);
    r.HdrCrc = static_cast<std::uint16_t>(in.BigEndian(0x18E, 2));
    r.IoDevices = in.Text(0x190, 16);
    r.RomStart = static_cast<std::int32_t>(in.BigEndian(0x1A0, 4));
    r.RomEnd = static_cast<std::int32_t>(in.BigEndian(0x1A4, 4));
    r.RomSize = static_cast<std::int32_t>(static_cast<std::uint32_t>(r.RomEnd) -
                                          static_cast<std::uint32_t>(r.RomStart) + 1u);
    constexpr Field kTail[] = {
        {&iBIN_::Modem, 0x1BC, 12}, {&iBIN_::Memo, 0x1C8, 40}, {&iBIN_::Country, 0x1F0, 16}};
    for (const Field& f : kTail) r.*f.member = in.Text(f.offset, f.size);
    r.FileSize = static_cast<std::int32_t>(in.size);
    r.FileCrc = ConsoleChecksum(in);
    return r;
}

// The record of a file that holds the count byte and the split flag; none for a shorter one.
std::optional<SmdInfo_> ExpectedSmd(const Input& in) {
    if (!in.Has(2, 1)) return std::nullopt;
    SmdInfo_ s;
    // Byte 0 is the low 8 bits of the count of whole blocks, when the file agrees.
    const std::size_t whole = in.size > 512 ? (in.size - 512) / 16384 : 0;
    if (whole >= 1 && whole % 256 == in.data[0])
        s.Blocks = static_cast<std::int32_t>(whole);
    else
        s.Blocks = in.data[0] == 0 ? 256 : in.data[0];
    s.RomSize = s.Blocks * 16384 + 512;
    s.Split = in.data[2] == 0xFF;
    s.FileSize = static_cast<std::int32_t>(in.size);
    return s;
}

template <typename Record, typename Reader>
void CheckReader(Reader read, const std::string& path, const std::optional<Record>& expected) {
    std::optional<Record> record;
    try {
        record = read(path);
    } catch (const IoError& e) {
        FUZZ_CHECK(e.code() == io_code::kReadBeyondEnd);
    }
    FUZZ_CHECK(record.has_value() == expected.has_value());
    if (!record) return;
    if constexpr (std::is_same_v<Record, iBIN_>) {
        // The file's identity, for the repair, is taken when it is opened.
        FUZZ_CHECK(record->Source.size ==
                   static_cast<std::int64_t>(std::filesystem::file_size(path)));
        record->Source = {};
    }
    FUZZ_CHECK(*record == *expected);
}

// The plain image of `kind`, straight from the description; false when an SMD image is
// shorter than its blocks.
FUZZ_UNGUIDED bool ExpectedPlain(const Input& in, FileKind kind, std::vector<std::uint8_t>& out) {
    out.assign(in.data, in.data + in.size);
    if (kind == FileKind::kSwapped)
        for (std::size_t i = 0; i + 1 < out.size(); i += 2) std::swap(out[i], out[i + 1]);
    if (kind != FileKind::kSmd) return true;
    // A file too short for its header holds none of the blocks it may declare.
    const std::optional<SmdInfo_> smd = ExpectedSmd(in);
    if (!smd) return false;
    const auto blocks = static_cast<std::size_t>(smd->Blocks);
    out.clear();
    for (std::size_t b = 0; b < blocks; ++b) {
        const std::size_t at = 512 + b * 16384;
        if (!in.Has(at, 16384)) return false;
        for (std::size_t j = 0; j < 8192; ++j) {
            out.push_back(in.data[at + 8192 + j]);
            out.push_back(in.data[at + j]);
        }
    }
    return true;
}

void CheckKindAndPlainImage(const std::string& path, const Input& in) {
    // Only the probe's bytes decide, and reading them never fails.
    const std::size_t probe = in.size < kKindProbeSize ? in.size : kKindProbeSize;
    FUZZ_CHECK(KindOfFile(path) == KindOfBytes({in.data, probe}, ImageNameOf(path)));
    for (FileKind as : {FileKind::kPlain, FileKind::kSmd, FileKind::kSwapped}) {
        std::vector<std::uint8_t> expected;
        const bool whole = ExpectedPlain(in, as, expected);
        try {
            FUZZ_CHECK(ReadPlainImage(path, as) == expected);
            FUZZ_CHECK(whole);
        } catch (const IoError& e) {
            FUZZ_CHECK(!whole && e.code() == io_code::kReadBeyondEnd);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const tarvelo::fuzz::MemoryFile file;
    file.Assign(data, size);
    const std::string& path = file.path();
    const Input in{data, size};

    CheckReader(ReadRomHeader, path, ExpectedRom(in));
    CheckReader(ReadSmdHeader, path, ExpectedSmd(in));

    CheckKindAndPlainImage(path, in);
    return 0;
}
