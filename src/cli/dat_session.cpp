#include "cli/dat_session.h"

#include <algorithm>

#include "cli/cli_support.h"
#include "cli/ordered_work.h"
#include "dat/archive_reader.h"
#include "platform/paths.h"
#include "platform/processors.h"

namespace tarvelo::cli {

namespace {

// Each worker holds its buffers, so the memory stays small on any machine; past this many, the
// disk rather than the processors sets the pace.
constexpr unsigned kMaxWorkers = 16;

}  // namespace

bool LoadDats(const std::vector<std::string>& paths, DatSession& session) {
    try {
        for (const std::string& path : paths) session.dats.push_back(dat::LoadDat(path));
    } catch (const dat::DatError& error) {
        ReportError(error.what());
        return false;
    }
    session.index = std::make_unique<dat::DatIndex>(session.dats);
    return true;
}

bool IsImageOrArchive(const std::string& path) {
    return dat::IsImageName(path) || dat::IsArchiveName(path);
}

void ScanFiles(const FileList& list, unsigned kinds,
               const std::function<void(ScannedFile&)>& found) {
    RunInOrder<ScannedFile>(
        list.files.size(), std::min(UsableProcessorCount(), kMaxWorkers),
        [&](std::size_t i) {
            ScannedFile scanned;
            scanned.file = &list.files[i];
            if (scanned.file->error.empty())
                dat::ScanImages(scanned.file->path, kinds, [&](dat::ScannedImage image) {
                    scanned.images.push_back(std::move(image));
                });
            return scanned;
        },
        [&](std::size_t i, ScannedFile& scanned) {
            found(scanned);
            if (list.walked)
                ShowProgress("files done: " + std::to_string(i + 1) + " of " +
                             std::to_string(list.files.size()));
        });
    ClearProgress();
}

std::string OwnName(const dat::ScannedImage& image) {
    return image.memberName.empty() ? LastComponent(image.path) : LastComponent(image.memberName);
}

}  // namespace tarvelo::cli
