#include "cli/info_digests.h"

#include "dat/image_hashes.h"
#include "dat/plain_image.h"
#include "platform/errors.h"
#include "platform/hex_text.h"

namespace tarvelo::cli {

// The digests of the plain image the file holds, as DAT files list them; a plain image that
// cannot be read whole (an SMD image short of its blocks) gives the reason instead.
JsonMembers DigestsJson(const std::string& path) {
    dat::HashedImage hashed;
    try {
        hashed = dat::HashPlainImageFile(path, dat::kAllHashes);
    } catch (const IoError& error) {
        return {{"digestError", JsonString(error.what())}};
    }
    const dat::ImageHashes& h = hashed.hashes;
    return {{"crc32", JsonString(HexCrc32(h.crc32))},
            {"md5", JsonString(dat::HexDigest(h.md5))},
            {"sha1", JsonString(dat::HexDigest(h.sha1))},
            {"sha256", JsonString(dat::HexDigest(h.sha256))}};
}

}  // namespace tarvelo::cli
