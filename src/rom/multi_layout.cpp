#include "rom/multi_layout.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace tarvelo {

namespace {

constexpr std::int64_t kKiB = 1024;

std::int64_t NonNegative(std::int64_t value) {
    return value < 0 ? 0 : value;
}

// Both factors are non-negative; a product beyond the 64-bit range stays at its maximum.
std::int64_t SaturatingMultiply(std::int64_t a, std::int64_t b) {
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    if (b != 0 && a > kMax / b) return kMax;
    return a * b;
}

}  // namespace

std::string MultiSizeText(std::int64_t gameCount, std::int64_t maxGameSize) {
    std::int64_t games = NonNegative(gameCount);
    if (games == 0) return "empty";
    std::int64_t size = NonNegative(maxGameSize);
    // floor((M + 1) / 1024) without forming M + 1, which could overflow.
    std::int64_t units = size / kKiB + (size % kKiB == kKiB - 1 ? 1 : 0);
    char digits[24];
    auto result = std::to_chars(digits, digits + sizeof digits, SaturatingMultiply(games, units));
    return std::string(digits, result.ptr) + " KiB";
}

MultiMapScale ComputeMultiMapScale(std::int64_t gameCount, std::int64_t maxGameSize) {
    using namespace map_geometry;
    std::int64_t games = NonNegative(gameCount);
    if (games == 0) return {};
    std::int64_t size = NonNegative(maxGameSize);
    MultiMapScale scale;
    // One step of 16 KiB per started block of kCellLimit cells of 16 KiB; this keeps N x P
    // below kCellLimit for any image size that fits 64 bits.
    std::int64_t image = SaturatingMultiply(games, size);
    scale.cellKiB = (image / (kCellLimit * kCellUnitBytes) + 1) * (kCellUnitBytes / kKiB);
    scale.cellsPerGame = size / (kKiB * scale.cellKiB);
    // The cap only bites when N x M itself was beyond 64 bits.
    scale.cellCount = std::min(SaturatingMultiply(games, scale.cellsPerGame), kCellLimit - 1);
    return scale;
}

std::vector<MapCell> ComputeMultiMapCells(std::int64_t gameCount, std::int64_t maxGameSize,
                                          std::int64_t selected,
                                          std::span<const std::int64_t> fileSizes) {
    std::int64_t games = NonNegative(gameCount);
    MultiMapScale scale = ComputeMultiMapScale(games, maxGameSize);
    std::vector<MapCell> cells;
    if (scale.cellCount == 0) return cells;

    std::int64_t placeholders =
        std::min(SaturatingMultiply(games - 1, scale.cellsPerGame), scale.cellCount);
    cells.reserve(static_cast<std::size_t>(placeholders + scale.cellCount));
    for (std::int64_t n = 0; n < placeholders; ++n)
        cells.push_back({n, MapCellKind::kPlaceholder, false});

    std::int64_t measured = std::min(games, static_cast<std::int64_t>(fileSizes.size()));
    std::int64_t cellBytes = scale.cellKiB * kKiB;
    std::int64_t next = 0;
    for (std::int64_t i = 0; i < measured; ++i) {
        const bool isSelected = i == selected;
        std::int64_t fileSize = fileSizes[static_cast<std::size_t>(i)];
        // j x cellBytes stays below M, so it cannot overflow.
        for (std::int64_t j = 0; j < scale.cellsPerGame && next < scale.cellCount; ++j, ++next) {
            const MapCellKind kind =
                j * cellBytes < fileSize ? MapCellKind::kGame : MapCellKind::kFiller;
            cells.push_back({next, kind, isSelected});
        }
    }
    return cells;
}

}  // namespace tarvelo
