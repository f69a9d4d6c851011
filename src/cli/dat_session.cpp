#include "cli/dat_session.h"

#include <algorithm>
#include <cstdio>
#include <new>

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

bool LoadDats(const std::vector<std::string>& paths, DatSession& session) {
    for (const std::string& path : paths) {
        try {
            for (dat::DatFile& file : dat::LoadDats(path)) session.dats.push_back(std::move(file));
        } catch (const dat::DatError& error) {
            ReportError(error.what());
            return false;
        } catch (const std::bad_alloc&) {
            ReportError("not enough memory to load " + path);
            return false;
        }
    }
    try {
        session.index = std::make_unique<dat::DatIndex>(session.dats);
    } catch (const std::bad_alloc&) {
        ReportError("not enough memory to index the DAT files");
        return false;
    }
    for (std::size_t d = 0; d < session.dats.size(); ++d) {
        const dat::DatFile& file = session.dats[d];
        if (!file.headerSkipper.empty())
            ReportError("note: " + file.path + " names the header rule \"" + file.headerSkipper +
                        "\": images are matched by the plain game they hold");
        if (const std::size_t count = session.index->UnmatchableCount(d))
            ReportError("note: " + file.path + ": " + std::to_string(count) +
                        (count == 1 ? " entry" : " entries") +
                        " can never match (no digest, or not dumped)");
    }
    return true;
}

}  // namespace

bool OpenDats(const std::string& command, const ParsedArgs& parsed, DatSession& session) {
    if (parsed.Values("dat").empty()) throw UsageError(command + ": no DAT given (--dat FILE)");
    RequireFiles(command, parsed);
    return LoadDats(parsed.Values("dat"), session);
}

bool IsImageOrArchive(const std::string& path) {
    return dat::IsImageName(path) || dat::IsArchiveName(path);
}

void ScanFiles(const FileList& list, const dat::HashPlan& plan,
               const std::function<void(ScannedImageOf&)>& found) {
    StreamInOrder<ScannedImageOf>(
        list.files.size(), std::min(UsableProcessorCount(), kMaxWorkers),
        [&](std::size_t i, const std::function<void(ScannedImageOf)>& emit) {
            const FoundFile& file = list.files[i];
            if (!file.error.empty()) {
                emit({&file, std::nullopt});
                return;
            }
            dat::ScanImages(file.path, plan, [&](dat::ScannedImage image) {
                emit({&file, std::move(image)});
            });
        },
        [&](std::size_t, ScannedImageOf& scanned) { found(scanned); },
        [&](std::size_t i) {
            if (list.walked)
                ShowProgress("files done: " + std::to_string(i + 1) + " of " +
                             std::to_string(list.files.size()));
        },
        // What is known leaves before the wait for more, to a pipe or file as to a terminal.
        [] { std::fflush(stdout); });
    ClearProgress();
}

std::string OwnName(const dat::ScannedImage& image) {
    return image.memberName.empty() ? LastComponent(image.path) : LastComponent(image.memberName);
}

std::string NameAfterDat(const std::string& datName, const std::string& ownName, FileKind kind) {
    const ImageName wanted = kind == FileKind::kSmd ? ImageName::kSmd : ImageName::kPlain;
    auto nameKind = [](const std::string& name) { return ImageNameOf(name); };
    if (nameKind(ownName) == wanted) return WithoutExtension(datName) + ExtensionOf(ownName);
    if (nameKind(datName) == wanted || wanted == ImageName::kPlain) return datName;
    return WithoutExtension(datName) + ".smd";
}

bool NamedAsDat(const dat::ScannedImage& image, const dat::DatMatch& match) {
    const std::string ownName = OwnName(image);
    return NameAfterDat(match.RomName(), ownName, image.kind) == ownName;
}

}  // namespace tarvelo::cli
