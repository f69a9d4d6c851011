// The header-checksum repair on any file, changed in some way between the read and the repair:
// it writes only into the file as it was read, then only the two checksum bytes, the computed
// checksum big-endian, and it never makes a file longer.

#include <fuzzer/FuzzedDataProvider.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "disk_faults.h"
#include "fuzz_support.h"
#include "platform/byte_file.h"
#include "platform/errors.h"
#include "rom/rom_header.h"

namespace {

using namespace tarvelo;
using fuzz::Bytes;

enum class Change { kNone, kTouch, kTruncate, kAppend, kReplace, kOtherRecord, kCount };

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const fuzz::ScratchDir& dir = fuzz::ScratchDir::Get();
    dir.Clear();
    const auto change = static_cast<Change>(
        in.ConsumeIntegralInRange<int>(0, static_cast<int>(Change::kCount) - 1));
    const auto cut = in.ConsumeIntegralInRange<std::size_t>(0, 1200);
    const Bytes image = in.ConsumeRemainingBytes<std::uint8_t>();
    const std::string path = dir / "game.bin";
    fuzz::WriteWholeFile(path, image);

    iBIN_ header;
    try {
        header = ReadRomHeader(path);
    } catch (const IoError&) {
        return 0;  // too short to read: nothing to repair
    }
    switch (change) {
        case Change::kNone:
        case Change::kCount:
            break;
        case Change::kTouch: {
            struct timespec later[2] = {{0, UTIME_OMIT}, {header.Source.modifiedSeconds + 7, 0}};
            FUZZ_CHECK(::utimensat(AT_FDCWD, path.c_str(), later, 0) == 0);
            break;
        }
        case Change::kTruncate:
            FUZZ_CHECK(::truncate(path.c_str(), static_cast<off_t>(cut)) == 0);
            break;
        case Change::kAppend: {
            Bytes longer = image;
            longer.insert(longer.end(), cut + 1, 0x55);
            fuzz::WriteWholeFile(path, longer);
            break;
        }
        case Change::kReplace:
            fuzz::WriteWholeFile(dir / "new.bin", image);
            FUZZ_CHECK(::rename((dir / "new.bin").c_str(), path.c_str()) == 0);
            break;
        case Change::kOtherRecord:
            fuzz::WriteWholeFile(dir / "other.bin", image);
            header = ReadRomHeader(dir / "other.bin");
            break;
    }
    const Bytes before = fuzz::ReadWholeFile(path);
    const FileIdentity now = ByteFile::OpenRead(path).Identity();

    const bool written = WriteHeaderChecksum(path, header.FileCrc, header.Source);

    const Bytes after = fuzz::ReadWholeFile(path);
    FUZZ_CHECK(written == (now == header.Source && now.size >= 0x190));
    FUZZ_CHECK(after.size() == before.size());
    Bytes expected = before;
    if (written) {
        expected[0x18E] = static_cast<std::uint8_t>(header.FileCrc >> 8);
        expected[0x18F] = static_cast<std::uint8_t>(header.FileCrc & 0xFF);
    }
    FUZZ_CHECK(after == expected);
    return 0;
}
