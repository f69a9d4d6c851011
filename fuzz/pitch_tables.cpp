// The GEMS table search and rewrite on arbitrary images and scales, zero, negative, huge,
// subnormal, infinite and NaN scales included. The fast search must find exactly what a plain
// scan from offset 0 finds, and a rewrite must touch the table's bytes and nothing else.
//
// Input: for the FM scale and then the PSG scale, one selector byte: below the number of
// special values it picks one, otherwise the next 8 bytes are the scale's bit pattern. The
// rest of the input is the image.

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <span>

#include "fuzz_support.h"
#include "gems/pitch_tables.h"
#include "rom/a_byte.h"

namespace {

using namespace tarvelo;
using Limits = std::numeric_limits<double>;

// The selector numbers are the seeds' too: keep the order.
constexpr double kSpecialScales[] = {
    // Ordinary scales, the presets' kind.
    1.0, 2.0, 0.5,
    // Zero and below, which callers must not pass for the PSG table.
    0.0, -0.0, -1.0, -2.0,
    // Extremes.
    0.001, 1e-300, Limits::denorm_min(), -Limits::denorm_min(), Limits::max(), -Limits::max(),
    Limits::infinity(), -Limits::infinity(), Limits::quiet_NaN(), 1e300, 65536.0, 1.0 / 3.0,
    1.0000001};
constexpr std::size_t kSpecialCount = std::size(kSpecialScales);

double TakeScale(const std::uint8_t*& data, std::size_t& size) {
    if (size == 0) return 1.0;
    const std::uint8_t selector = *data++;
    --size;
    if (selector < kSpecialCount) return kSpecialScales[selector];
    double scale = 1.0;
    if (size >= sizeof scale) {
        std::memcpy(&scale, data, sizeof scale);
        data += sizeof scale;
        size -= sizeof scale;
    }
    return scale;
}

// The first offset at which the table passes, tried one offset after the other.
std::optional<std::size_t> PlainSearch(std::span<const std::uint8_t> image,
                                       std::span<const std::int16_t> table, int lowTolerance) {
    const std::size_t bytes = table.size() * 2;
    for (std::size_t p = 0; p + bytes <= image.size(); ++p) {
        bool passes = true;
        for (std::size_t k = 0; k < table.size() && passes; ++k) {
            const auto word = static_cast<std::uint16_t>(table[k]);
            passes = std::abs(int{image[p + 2 * k]} - int{word & 0xFF}) <= lowTolerance &&
                     image[p + 2 * k + 1] == (word >> 8);
        }
        if (passes) return p;
    }
    return std::nullopt;
}

template <std::size_t N>
void CheckFix(bool (*fix)(std::span<std::uint8_t>, double),
              std::array<std::int16_t, N> (*build)(double), int lowTolerance, a_byte& image,
              double scale) {
    const std::optional<std::size_t> expected = PlainSearch(image, build(1.0), lowTolerance);
    const a_byte before = image;
    const bool found = fix(image, scale);
    FUZZ_CHECK(found == expected.has_value());
    FUZZ_CHECK(image.size() == before.size());
    if (!found) {
        FUZZ_CHECK(image == before);
        return;
    }
    // After a rewrite the table holds the requested scale's values, as written.
    const std::array<std::int16_t, N> table = build(scale);
    const std::size_t at = *expected;
    for (std::size_t i = 0; i < image.size(); ++i) {
        if (i < at || i >= at + 2 * N) {
            FUZZ_CHECK(image[i] == before[i]);
        } else {
            const auto word = static_cast<std::uint16_t>(table[(i - at) / 2]);
            FUZZ_CHECK(image[i] == ((i - at) % 2 == 0 ? (word & 0xFF) : (word >> 8)));
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const double fmScale = TakeScale(data, size);
    const double psgScale = TakeScale(data, size);
    a_byte image(data, data + size);

    // Building alone must stand any scale, including the PSG's forbidden ones.
    (void)BuildFmTable(fmScale);
    (void)BuildPsgTable(psgScale);
    (void)BuildPsgTable(fmScale);

    a_byte together = image;
    CheckFix(FixFmTable, BuildFmTable, 0, image, fmScale);
    CheckFix(FixPsgTable, BuildPsgTable, 1, image, psgScale);
    // The one-pass fix of both tables changes the image exactly as the two fixes in turn.
    (void)FixGemsTables(together, fmScale, psgScale);
    FUZZ_CHECK(together == image);
    return 0;
}
