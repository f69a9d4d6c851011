// The UPS reader: see patch_fuzz.h.

#include "patch_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return tarvelo::fuzz::FuzzPatchReader("UPS1", data, size);
}
