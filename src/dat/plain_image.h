#pragma once

#include <string>

#include "dat/byte_source.h"
#include "dat/image_hashes.h"
#include "rom/console_system.h"
#include "rom/file_kind.h"

namespace tarvelo::dat {

struct HashedImage {
    FileKind kind = FileKind::kPlain;
    ConsoleSystem system = ConsoleSystem::kUnknown;  // from the plain image's first bytes
    ImageHashes hashes;
};

// Hashes the plain image the file at `path` holds, the file's kind found as every command finds
// it (the command line's name rules) and read through the file kinds' own reader: a plain image
// (or no image at all) as it is, an SMD image de-interleaved, a byte-swapped one swapped back.
HashedImage HashPlainImageFile(const std::string& path, const HashPlan& plan = kAllHashes);

// The same for a stream named `name`, an archive member say, read to its end: its kind from its
// first bytes and its name. An SMD stream gives its whole blocks, as it has no size to count
// them by. A fixed buffer, whatever the size. The plan's ranges are not hashed, as no size is
// known before the stream ends.
HashedImage HashPlainImage(ByteSource& source, const std::string& name,
                           const HashPlan& plan = kAllHashes);

}  // namespace tarvelo::dat
