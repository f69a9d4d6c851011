#pragma once

// The patch readers on arbitrary patches: they refuse or apply, never crash, never allocate
// past their limits, and what they return is what the patch states.
//
// Input: byte 0's bit 0 asks for the footer's source and patch CRC32s to be made right, so
// that the fuzzer reaches the end of a patch and the checks after it; the rest is the patch
// after its magic. The source has the size the patch states (up to 4096 bytes), of bytes that
// vary.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "patch/crc32.h"
#include "patch/patch_apply.h"
#include "patch/patch_format.h"

namespace tarvelo::fuzz {

inline void PutLittleEndian32(std::uint8_t* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

inline int FuzzPatchReader(std::string_view magic, const std::uint8_t* data, std::size_t size) {
    using namespace tarvelo::patch;
    if (size < 1) return 0;
    const bool fixCrcs = (data[0] & 1) != 0;
    Bytes bytes(magic.begin(), magic.end());
    bytes.insert(bytes.end(), data + 1, data + size);

    Bytes source;
    try {
        MemoryPatchBytes first(bytes);
        const PatchHeader header = ReadPatchHeader(first);
        FUZZ_CHECK(header.patchSize == bytes.size());
        source.resize(header.sourceSize <= 4096 ? header.sourceSize : 64);
    } catch (const PatchError&) {
        source.resize(64);
    }
    for (std::size_t i = 0; i < source.size(); ++i)
        source[i] = static_cast<std::uint8_t>(i * 31 + 7);
    if (fixCrcs && magic != "PATCH" && bytes.size() >= magic.size() + 12) {
        PutLittleEndian32(bytes.data() + bytes.size() - 12, Crc32Of(source));
        PutLittleEndian32(bytes.data() + bytes.size() - 4,
                          Crc32Of(std::span(bytes).first(bytes.size() - 4)));
    }

    MemoryPatchBytes patchBytes(bytes);
    bool applied = false;
    try {
        const PatchHeader header = ReadPatchHeader(patchBytes);
        const Bytes result = ApplyPatch(patchBytes, header, source);
        applied = true;
        FUZZ_CHECK(result.size() <= kMaxImageSize);
        if (header.HasCrcs()) {
            FUZZ_CHECK(result.size() == header.targetSize);
            FUZZ_CHECK(Crc32Of(result) == header.targetCrc);
        } else {
            FUZZ_CHECK(result.size() <= kIpsOffsetLimit + 0xFFFF);
        }
    } catch (const PatchError&) {
    }
    // What applies is also described; a described patch may still fail on its source.
    try {
        DescribePatch(patchBytes);
    } catch (const PatchError&) {
        FUZZ_CHECK(!applied);
    }
    return 0;
}

}  // namespace tarvelo::fuzz
