#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace tarvelo::patch {

// The CRC-32 of zip, PNG and the patch formats (reflected polynomial 0xEDB88320), fed in any
// number of pieces. Kept here rather than taken from zlib so that tarvelo-cli, which applies
// patches, links no library beyond the C++ runtime.
class Crc32 final {
  public:
    void Update(const std::uint8_t* data, std::size_t count);
    std::uint32_t value() const { return ~m_state; }

  private:
    std::uint32_t m_state = 0xFFFFFFFFu;
};

std::uint32_t Crc32Of(std::span<const std::uint8_t> data);

}  // namespace tarvelo::patch
