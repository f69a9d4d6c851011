// The archive reader and the plain-image hashing on arbitrary archive bytes. Reading may fail
// only with the program's own errors; a member's size is what its source delivered, and the
// digests of its plain image are those of its bytes in the layout found.
//
// Input: byte 0 picks the archive's name (.zip, .7z or .gz); the rest is the archive.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "dat/archive_reader.h"
#include "dat/byte_source.h"
#include "dat/plain_image.h"
#include "fuzz_support.h"
#include "platform/errors.h"

namespace {

using namespace tarvelo;
using namespace tarvelo::dat;

constexpr const char* kNames[] = {"fuzz.zip", "fuzz.7z", "fuzz.bin.gz"};

// Keeps a copy of what it delivers, so the hash can be checked against the bytes.
class RecordingSource final : public ByteSource {
  public:
    explicit RecordingSource(ByteSource& inner) : m_inner(inner) {}
    std::size_t Read(std::uint8_t* buffer, std::size_t capacity) override {
        const std::size_t got = m_inner.Read(buffer, capacity);
        FUZZ_CHECK(got <= capacity);
        // Members can unpack to far more than the input: keep only what a check can afford.
        if (m_bytes.size() < kKept) m_bytes.insert(m_bytes.end(), buffer, buffer + got);
        m_total += got;
        return got;
    }
    static constexpr std::size_t kKept = 1 << 20;
    std::vector<std::uint8_t> m_bytes;
    std::size_t m_total = 0;

  private:
    ByteSource& m_inner;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::string name = kNames[data[0] % std::size(kNames)];
    try {
        ForEachArchiveMemberInMemory(
            data + 1, size - 1, name, [](const std::string& memberName, ByteSource& member) {
                RecordingSource recording(member);
                try {
                    const HashedImage hashed = HashPlainImage(recording, memberName, kHashSha1);
                    if (recording.m_total > RecordingSource::kKept) return;
                    MemorySource again(recording.m_bytes.data(), recording.m_bytes.size());
                    const HashedImage expected = HashPlainImage(again, memberName, kHashSha1);
                    FUZZ_CHECK(hashed.kind == expected.kind);
                    FUZZ_CHECK(hashed.hashes.sha1 == expected.hashes.sha1);
                    FUZZ_CHECK(hashed.hashes.size == expected.hashes.size);
                } catch (const ArchiveError&) {
                }
            });
    } catch (const TarveloError&) {
    }
    return 0;
}
