#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace tarvelo::dat {

// Reads up to `count` bytes at `offset` of an archive; fewer only at its end.
using ReadArchiveAt =
    std::function<std::size_t(std::int64_t offset, std::uint8_t* out, std::size_t count)>;

// The most regular members an archive may hold.
constexpr std::uint64_t kMaxArchiveMembers = 100'000;
// The most a 7z listing may unpack to, and the most entries (members and folders), packed
// folders or streams it may declare: room for the most members and as many folders again.
constexpr std::int64_t kMaxSevenZipListing = std::int64_t{64} << 20;
constexpr std::uint64_t kMaxSevenZipEntries = 2 * kMaxArchiveMembers;

// libarchive unpacks a 7z archive's whole listing and allocates for every member it declares
// before it hands on the first, so a listing of a few kilobytes can claim gigabytes. This reads
// the listing as far as its member count, unpacking it where it is packed with LZMA or LZMA2
// (its dictionary no larger than what it unpacks to), and throws ArchiveError for one beyond
// those bounds. A listing it cannot follow is left to libarchive, which reports the damage.
// True when the archive starts as a 7z archive does; false, having checked nothing, otherwise.
bool CheckSevenZipListing(const ReadArchiveAt& readAt, std::int64_t size);

}  // namespace tarvelo::dat
