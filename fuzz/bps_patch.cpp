// The BPS reader: see patch_fuzz.h.

#include "patch_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return tarvelo::fuzz::FuzzPatchReader("BPS1", data, size);
}
