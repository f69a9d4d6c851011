// The SMD to BIN conversion on arbitrary images and block counts (negative and huge ones
// included), under several input names, with and without an old output in the way, and with
// the disk filling up on the way. The output must hold exactly the complete declared blocks, in
// cartridge order; a full disk leaves the old output as it was; the input is never changed; a
// conversion onto its own input is refused; no temporary file is left behind.
//
// Input: byte 0 picks the input name (bits 0 to 2), whether an old output exists (bit 3),
// whether the disk fills up (bit 4) and after how many bytes (bits 5 to 7, in steps of 5000);
// bytes 1 to 4 are the block count (little-endian, signed); bytes 5 to 7 a length by which the
// image grows, repeating its bytes, so that small inputs reach whole blocks. The rest is the
// image.

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "disk_faults.h"
#include "fuzz_support.h"
#include "platform/byte_file.h"
#include "platform/errors.h"
#include "rom/smd_convert.h"

namespace {

using namespace tarvelo;
using fuzz::Bytes;
using fuzz::ScratchDir;

constexpr std::size_t kBlock = smd_layout::kBlockSize;
constexpr std::size_t kHalf = smd_layout::kHalfBlockSize;
constexpr std::size_t kMaxGrowth = 6 * kBlock;

struct Names {
    const char* input;
    const char* output;
};

constexpr Names kNames[] = {
    {"in.smd", "in.bin"}, {"in.SMD", "in.bin"}, {"in.v1.smd", "in.v1.bin"},
    {"in", "in.bin"},     {"in.bin", "in.bin"},
};

// Appends one block in cartridge order.
FUZZ_UNGUIDED void Deinterleave(const std::uint8_t* in, Bytes& out) {
    const std::size_t at = out.size();
    out.resize(at + kBlock);
    for (std::size_t j = 0; j < kHalf; ++j) {
        out[at + 2 * j] = in[kHalf + j];
        out[at + 2 * j + 1] = in[j];
    }
}

// The given bytes, then `growth` more that repeat them.
FUZZ_UNGUIDED Bytes Grown(const std::uint8_t* data, std::size_t size, std::size_t growth) {
    Bytes image(data, data + size);
    if (size == 0) return image;
    image.resize(size + growth);
    for (std::size_t i = size; i < image.size(); ++i) image[i] = image[i - size];
    return image;
}

void CheckDeinterleaveBlock(const Bytes& image) {
    if (image.size() < kBlock) return;
    Bytes expected;
    Deinterleave(image.data(), expected);
    Bytes out(kBlock);
    DeinterleaveSmdBlock(image.data(), out.data());
    FUZZ_CHECK(out == expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 8) return 0;
    test::SkipSyncs(true);  // a sync per input would make the fuzzer crawl
    const Names names = kNames[(data[0] & 7) % std::size(kNames)];
    const bool oldOutput = (data[0] & 8) != 0;
    const bool diskFills = (data[0] & 16) != 0;
    const std::size_t room = (std::size_t{data[0]} >> 5) * 5000;
    const auto blocks =
        static_cast<std::int32_t>(std::uint32_t{data[1]} | std::uint32_t{data[2]} << 8 |
                                  std::uint32_t{data[3]} << 16 | std::uint32_t{data[4]} << 24);
    const std::size_t growth =
        (std::size_t{data[5]} | std::size_t{data[6]} << 8 | std::size_t{data[7]} << 16) %
        (kMaxGrowth + 1);
    const Bytes image = Grown(data + 8, size - 8, growth);

    CheckDeinterleaveBlock(image);

    const ScratchDir& dir = ScratchDir::Get();
    dir.Clear();
    const std::string inputPath = dir / names.input;
    const std::string outputPath = dir / names.output;
    fuzz::WriteWholeFile(inputPath, image);
    const bool ontoItself = inputPath == outputPath;
    const Bytes old = {'o', 'l', 'd'};
    if (oldOutput && !ontoItself) fuzz::WriteWholeFile(outputPath, old);

    const std::size_t available = image.size() < 512 ? 0 : (image.size() - 512) / kBlock;
    const std::size_t declared = blocks <= 0 ? 0 : static_cast<std::size_t>(blocks);
    const std::size_t complete = std::min(declared, available);

    // Blocks are written whole: the write of block `room / kBlock` is the one that fails.
    const bool fillsUp = diskFills && room / kBlock < complete;

    int code = 0;
    if (diskFills) test::FailWritesAfter(static_cast<std::int64_t>(room));
    try {
        FUZZ_CHECK(ConvertSmdToBin(inputPath, blocks) == outputPath);
    } catch (const IoError& e) {
        code = e.code();
    }
    test::FailWritesAfter(-1);

    FUZZ_CHECK(fuzz::ReadWholeFile(inputPath) == image);
    std::vector<std::string> expectedNames = {names.input};
    if (ontoItself) {
        FUZZ_CHECK(code == io_code::kAccessDenied);
    } else if (fillsUp) {
        FUZZ_CHECK(code == ENOSPC);
        if (oldOutput) {
            FUZZ_CHECK(fuzz::ReadWholeFile(outputPath) == old);
            expectedNames.push_back(names.output);
        }
    } else {
        const bool shortInput = declared > available;
        FUZZ_CHECK(code == (shortInput ? io_code::kReadBeyondEnd : 0));
        // A failed conversion never replaces a file; where none stood it leaves the blocks.
        Bytes expected;
        for (std::size_t b = 0; b < complete; ++b)
            Deinterleave(image.data() + 512 + b * kBlock, expected);
        FUZZ_CHECK(fuzz::ReadWholeFile(outputPath) == (shortInput && oldOutput ? old : expected));
        expectedNames.push_back(names.output);
    }
    std::sort(expectedNames.begin(), expectedNames.end());
    FUZZ_CHECK(dir.Names() == expectedNames);
    return 0;
}
