#include "rom/file_kind.h"

#include "platform/paths.h"

namespace tarvelo {

ImageName ImageNameOf(const std::string& path) {
    const std::string ext = UpperAscii(ExtensionOf(path));
    if (ext == ".BIN" || ext == ".GEN") return ImageName::kPlain;
    if (ext == ".SMD") return ImageName::kSmd;
    return ImageName::kNone;
}

}  // namespace tarvelo
