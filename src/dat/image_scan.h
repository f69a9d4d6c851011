#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "dat/image_hashes.h"
#include "dat/plain_image.h"

namespace tarvelo::dat {

// One image found at a path: a file, or a member of an archive.
struct ScannedImage {
    std::string path;        // the file's path, or "archive.zip/member.bin"
    std::string memberName;  // the member's name in its archive; empty for a file
    bool failed = false;
    std::string error;  // why it failed
    FileKind kind = FileKind::kPlain;
    ConsoleSystem system = ConsoleSystem::kUnknown;
    ImageHashes hashes;
};

// A name that an image file carries: .bin, .gen, .md or .smd (any case).
bool IsImageName(std::string_view name);

// Hashes what `path` holds as `plan` asks: the file itself, or for an
// archive (IsArchiveName) each member with an image name, in the archive's order (a .gz file's
// one member whatever its name). Every failure is an entry of its own: a file that cannot be
// read, a damaged member, an archive that cannot be opened or listed further.
void ScanImages(const std::string& path, const HashPlan& plan,
                const std::function<void(ScannedImage)>& found);

}  // namespace tarvelo::dat
