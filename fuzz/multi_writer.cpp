// The multi-game writer on games of any size and bytes, some missing or too short to read,
// with an old image in the way or not and a disk that may run full: a complete image is the
// games in their slots (swapped when asked), a failure leaves the old image byte for byte (or,
// where none stood, at most the partial image), the games change only in their checksum bytes,
// and no temporary file stays.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "disk_faults.h"
#include "fuzz_support.h"
#include "platform/errors.h"
#include "rom/file_kind.h"
#include "rom/multi_writer.h"

namespace {

using namespace tarvelo;
using fuzz::Bytes;

constexpr std::size_t kChecksumOffset = 0x18E;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    test::SkipSyncs(true);  // a sync per input would make the fuzzer crawl
    const fuzz::ScratchDir& dir = fuzz::ScratchDir::Get();
    dir.Clear();

    MultiBuildOptions options;
    options.fixCrc = in.ConsumeBool();
    options.swapBytes = in.ConsumeBool();
    const bool oldOutput = in.ConsumeBool();
    const bool diskFills = in.ConsumeBool();
    const auto room = in.ConsumeIntegralInRange<std::int64_t>(0, 12000);
    const auto slot = in.ConsumeIntegralInRange<std::int64_t>(-1, 3000);
    const int count = in.ConsumeIntegralInRange(1, 4);

    std::vector<std::string> paths;
    std::vector<Bytes> before;  // empty and absent for a missing game
    std::vector<bool> present;
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
        const bool smd = in.ConsumeBool();
        const bool missing = in.ConsumeIntegralInRange(0, 7) == 0;
        const auto length = in.ConsumeIntegralInRange<std::size_t>(0, 2600);
        Bytes game = in.ConsumeBytes<std::uint8_t>(length);
        game.resize(length, static_cast<std::uint8_t>(0x40 + i));
        const std::string name = "g" + std::to_string(i) + (smd ? ".smd" : ".bin");
        paths.push_back(dir / name);
        present.push_back(!missing);
        before.push_back(game);
        if (!missing) {
            fuzz::WriteWholeFile(paths.back(), game);
            names.push_back(name);
        }
    }
    const std::string output = dir / "out.bin";
    const Bytes old = {'o', 'l', 'd'};
    if (oldOutput) fuzz::WriteWholeFile(output, old);

    WriteFailure failure;
    bool failed = false;
    std::string failedPath;
    std::int64_t length = 0;
    if (diskFills) test::FailWritesAfter(room);
    try {
        length = WriteMultiImage(paths, slot, options, output, &failure);
    } catch (const TarveloError& error) {
        failed = true;
        failedPath = error.path();
    }
    test::FailWritesAfter(-1);

    // The games: a repair changes the two checksum bytes of a plain image and nothing else.
    std::vector<Bytes> after(paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (!present[i]) continue;
        after[i] = fuzz::ReadWholeFile(paths[i]);
        FUZZ_CHECK(after[i].size() == before[i].size());
        for (std::size_t k = 0; k < after[i].size(); ++k)
            if (k != kChecksumOffset && k != kChecksumOffset + 1)
                FUZZ_CHECK(after[i][k] == before[i][k]);
        // Only a plain image by its bytes is repaired, whatever its name.
        if (!options.fixCrc || KindOfBytes(before[i], ImageNameOf(paths[i])) != FileKind::kPlain)
            FUZZ_CHECK(after[i] == before[i]);
    }

    bool outputThere = oldOutput;
    if (!failed) {
        Bytes image;
        const auto slotSize = static_cast<std::size_t>(std::max<std::int64_t>(slot, 0));
        for (const Bytes& game : after) {
            image.insert(image.end(), game.begin(), game.end());
            if (game.size() < slotSize) image.insert(image.end(), slotSize - game.size(), 0xFF);
        }
        if (options.swapBytes)
            for (std::size_t k = 0; k + 1 < image.size(); k += 2) std::swap(image[k], image[k + 1]);
        FUZZ_CHECK(length == static_cast<std::int64_t>(image.size()));
        FUZZ_CHECK(fuzz::ReadWholeFile(output) == image);
        outputThere = true;
    } else if (oldOutput) {
        FUZZ_CHECK(fuzz::ReadWholeFile(output) == old);
        FUZZ_CHECK(!failure.incompleteKept);
    } else {
        outputThere = failure.incompleteKept;
    }
    FUZZ_CHECK(!failed || !failedPath.empty());
    if (outputThere) names.push_back("out.bin");
    std::sort(names.begin(), names.end());
    FUZZ_CHECK(dir.Names() == names);
    return 0;
}
