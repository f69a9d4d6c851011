#include "dat/image_scan.h"

#include <exception>
#include <new>

#include "dat/archive_reader.h"
#include "platform/errors.h"
#include "platform/paths.h"

namespace tarvelo::dat {

namespace {

ScannedImage Failed(std::string path, std::string memberName, std::string error) {
    ScannedImage image;
    image.path = std::move(path);
    image.memberName = std::move(memberName);
    image.failed = true;
    image.error = std::move(error);
    return image;
}

}  // namespace

bool IsImageName(std::string_view name) {
    return ImageNameOf(std::string(name)) != ImageName::kNone;
}

void ScanImages(const std::string& path, const HashPlan& plan,
                const std::function<void(ScannedImage)>& found) {
    if (!IsArchiveName(path)) {
        ScannedImage image;
        try {
            const HashedImage hashed = HashPlainImageFile(path, plan);
            image.kind = hashed.kind;
            image.system = hashed.system;
            image.hashes = hashed.hashes;
        } catch (...) {
            image = Failed(path, "", CurrentErrorText());
        }
        image.path = path;
        found(std::move(image));
        return;
    }
    const bool gzip = UpperAscii(ExtensionOf(path)) == ".GZ";
    try {
        ForEachArchiveMember(path, [&](const std::string& member, ByteSource& source) {
            // A member whose name cannot be read may be an image: it is reported, not dropped.
            if (member.empty() && !gzip) {
                found(
                    Failed(path, "", "a member's name cannot be read; that member is not checked"));
                return;
            }
            if (!gzip && !IsImageName(member)) return;
            ScannedImage image;
            try {
                const HashedImage hashed = HashPlainImage(source, member, plan);
                image.kind = hashed.kind;
                image.system = hashed.system;
                image.hashes = hashed.hashes;
            } catch (const ArchiveError& error) {
                image = Failed("", "", error.what());
            }
            image.path = JoinPath(path, member);
            image.memberName = member;
            found(std::move(image));
        });
    } catch (...) {
        found(Failed(path, "", CurrentErrorText()));
    }
}

}  // namespace tarvelo::dat
