// The file steps of a GEMS run on any image, with the output the input itself or another file,
// an old output in the way or not, and a disk that may run full: a run that ends writes exactly
// the retuned image (nothing where no table was found), a run that fails leaves every file as it
// was, and no temporary file stays.

#include <fuzzer/FuzzedDataProvider.h>
#include <cerrno>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "disk_faults.h"
#include "fuzz_support.h"
#include "gems/gems_fix_run.h"
#include "gems/pitch_tables.h"
#include "platform/errors.h"
#include "rom/a_byte.h"
#include "rom/byte_order.h"
#include "rom/checksum.h"
#include "rom/rom_layout.h"

namespace {

using namespace tarvelo;
using fuzz::Bytes;

// The image as a run must write it, computed in memory; none where neither table was found.
std::optional<Bytes> Retuned(const Bytes& input, double fm, double psg, bool checksum) {
    a_byte image(input.begin(), input.end());
    const bool fmFound = FixFmTable(image, fm);
    const bool psgFound = FixPsgTable(image, psg);
    if (!fmFound && !psgFound) return std::nullopt;
    if (checksum && image.size() >= kGemsMinChecksumImage) {
        const std::int32_t sum = CalcChecksum(static_cast<std::int32_t>(rom_layout::kDataOffset),
                                              static_cast<std::int32_t>(image.size() - 1), image);
        WriteBigEndian16(image.data() + rom_layout::kHdrCrcOffset,
                         static_cast<std::uint16_t>(sum & 0xFFFF));
    }
    return Bytes(image.begin(), image.end());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    test::SkipSyncs(true);
    const fuzz::ScratchDir& dir = fuzz::ScratchDir::Get();
    dir.Clear();

    const double fm = in.ConsumeFloatingPointInRange(0.001, 4.0);
    const double psg = in.ConsumeFloatingPointInRange(0.001, 4.0);
    const bool checksum = in.ConsumeBool();
    const bool ontoInput = in.ConsumeBool();
    const bool oldOutput = in.ConsumeBool();
    const bool diskFills = in.ConsumeBool();
    const auto room = in.ConsumeIntegralInRange<std::int64_t>(0, 5000);
    const Bytes input = in.ConsumeRemainingBytes<std::uint8_t>();

    const std::string inPath = dir / "in.bin";
    const std::string outPath = ontoInput ? inPath : dir / "out.bin";
    fuzz::WriteWholeFile(inPath, input);
    const Bytes old = {'o', 'l', 'd'};
    if (oldOutput && !ontoInput) fuzz::WriteWholeFile(outPath, old);
    std::vector<std::string> names = {"in.bin"};
    if (oldOutput && !ontoInput) names.push_back("out.bin");

    bool failed = false;
    bool written = false;
    if (diskFills) test::FailWritesAfter(room);
    try {
        const GemsFixResult result =
            RunGemsFix({inPath, outPath, fm, psg, checksum}, GemsFixCallbacks{});
        FUZZ_CHECK(result.ran);
        written = result.written;
    } catch (const IoError& e) {
        failed = true;
        FUZZ_CHECK(e.code() == ENOSPC);
    }
    test::FailWritesAfter(-1);

    const std::optional<Bytes> expected = Retuned(input, fm, psg, checksum);
    if (failed || !expected) {
        FUZZ_CHECK(failed ? diskFills : !written);
        FUZZ_CHECK(fuzz::ReadWholeFile(inPath) == input);
        if (oldOutput && !ontoInput) FUZZ_CHECK(fuzz::ReadWholeFile(outPath) == old);
    } else {
        FUZZ_CHECK(written);
        FUZZ_CHECK(fuzz::ReadWholeFile(outPath) == *expected);
        if (!ontoInput) {
            FUZZ_CHECK(fuzz::ReadWholeFile(inPath) == input);
            if (!oldOutput) names.push_back("out.bin");
        }
    }
    std::sort(names.begin(), names.end());
    FUZZ_CHECK(dir.Names() == names);
    return 0;
}
