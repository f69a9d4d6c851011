#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "dat/byte_source.h"
#include "platform/errors.h"

namespace tarvelo::dat {

// An archive, or one of its members, that cannot be read.
class ArchiveError final : public TarveloError {
  public:
    using TarveloError::TarveloError;
};

// A .zip, .7z or .gz file by its name (any case).
bool IsArchiveName(std::string_view path);

// Receives each regular-file member in the archive's order with a source of its bytes, named in
// UTF-8 where the archive says how its names are written (an empty name: one that cannot be
// read). The
// source throws ArchiveError where the member's data are damaged; the visitor may catch it
// and go on, and the walk then stops when the damage leaves nothing further to read.
using ArchiveVisitor = std::function<void(const std::string& memberName, ByteSource& member)>;

// Reads the archive at `path` where it lies, through libarchive; nothing is unpacked to disk.
// A .gz file holds one member, named as the file less ".gz". Throws ArchiveError for an archive
// that cannot be opened or whose listing is damaged, IoError for a file that cannot be read.
void ForEachArchiveMember(const std::string& path, const ArchiveVisitor& visit);

// The same for an archive in memory; `name` decides the format as a path would.
void ForEachArchiveMemberInMemory(const std::uint8_t* data, std::size_t size,
                                  const std::string& name, const ArchiveVisitor& visit);

}  // namespace tarvelo::dat
