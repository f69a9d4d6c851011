#include "dat/byte_source.h"

#include <algorithm>
#include <cstring>

namespace tarvelo::dat {

std::size_t ReadFully(ByteSource& source, std::uint8_t* buffer, std::size_t capacity) {
    std::size_t done = 0;
    while (done < capacity) {
        const std::size_t got = source.Read(buffer + done, capacity - done);
        if (got == 0) break;
        done += got;
    }
    return done;
}

std::size_t MemorySource::Read(std::uint8_t* buffer, std::size_t capacity) {
    const std::size_t count = std::min(m_left, capacity);
    if (count != 0) std::memcpy(buffer, m_data, count);
    m_data += count;
    m_left -= count;
    return count;
}

}  // namespace tarvelo::dat
