// The encoders on arbitrary pairs: every patch they make applies and gives the target back.
//
// Input: bytes 0 and 1 split the rest into source and target (little-endian, modulo its
// length); byte 2's low bits make the target a changed copy of the source instead
// (bit 0: from the source with the target's bytes written over its start).

#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "patch/bps_delta.h"
#include "patch/ips_patch.h"
#include "patch/patch_apply.h"
#include "patch/ups_patch.h"

namespace {

using namespace tarvelo;
using namespace tarvelo::patch;
using fuzz::Bytes;

Bytes Applied(const Bytes& made, const Bytes& source) {
    MemoryPatchBytes bytes(made);
    return ApplyPatch(bytes, ReadPatchHeader(bytes), source);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const std::size_t rest = size - 3;
    const std::size_t split =
        rest == 0 ? 0 : (std::size_t{data[0]} | std::size_t{data[1]} << 8) % (rest + 1);
    const Bytes source(data + 3, data + 3 + split);
    Bytes target(data + 3 + split, data + size);
    if ((data[2] & 1) != 0 && target.size() < source.size()) {
        Bytes over = source;
        std::copy(target.begin(), target.end(), over.begin());
        target = over;
    }
    FUZZ_CHECK(Applied(MakeIpsPatch(source, target), source) == target);
    FUZZ_CHECK(Applied(MakeUpsPatch(source, target), source) == target);
    FUZZ_CHECK(Applied(MakeBpsPatch(source, target), source) == target);
    return 0;
}
