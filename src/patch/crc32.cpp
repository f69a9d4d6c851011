#include "patch/crc32.h"

#include <array>

namespace tarvelo::patch {

namespace {

// Eight tables, so that eight bytes are folded in per step ("slicing by 8").
using Tables = std::array<std::array<std::uint32_t, 256>, 8>;

constexpr Tables MakeTables() {
    Tables tables{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t crc = i;
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        tables[0][i] = crc;
    }
    for (std::size_t t = 1; t < tables.size(); ++t)
        for (std::size_t i = 0; i < 256; ++i)
            tables[t][i] = (tables[t - 1][i] >> 8) ^ tables[0][tables[t - 1][i] & 0xFF];
    return tables;
}

constexpr Tables kTables = MakeTables();

}  // namespace

void Crc32::Update(const std::uint8_t* data, std::size_t count) {
    std::uint32_t crc = m_state;
    for (; count >= 8; data += 8, count -= 8) {
        const std::uint32_t low =
            crc ^ (std::uint32_t{data[0]} | std::uint32_t{data[1]} << 8 |
                   std::uint32_t{data[2]} << 16 | std::uint32_t{data[3]} << 24);
        crc = kTables[7][low & 0xFF] ^ kTables[6][(low >> 8) & 0xFF] ^
              kTables[5][(low >> 16) & 0xFF] ^ kTables[4][low >> 24] ^ kTables[3][data[4]] ^
              kTables[2][data[5]] ^ kTables[1][data[6]] ^ kTables[0][data[7]];
    }
    for (; count > 0; ++data, --count) crc = (crc >> 8) ^ kTables[0][(crc ^ *data) & 0xFF];
    m_state = crc;
}

std::uint32_t Crc32Of(std::span<const std::uint8_t> data) {
    Crc32 crc;
    crc.Update(data.data(), data.size());
    return crc.value();
}

}  // namespace tarvelo::patch
