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

FileSource::FileSource(const std::string& path)
    : m_file(ByteFile::OpenRead(path)), m_size(m_file.Size()) {}

std::size_t FileSource::Read(std::uint8_t* buffer, std::size_t capacity) {
    const auto count =
        static_cast<std::size_t>(std::min<std::int64_t>(m_size - m_position, capacity));
    if (count == 0) return 0;
    // A file that shrinks under the read fails as a short read does.
    m_file.ReadExact(buffer, count);
    m_position += static_cast<std::int64_t>(count);
    return count;
}

std::size_t MemorySource::Read(std::uint8_t* buffer, std::size_t capacity) {
    const std::size_t count = std::min(m_left, capacity);
    if (count != 0) std::memcpy(buffer, m_data, count);
    m_data += count;
    m_left -= count;
    return count;
}

}  // namespace tarvelo::dat
