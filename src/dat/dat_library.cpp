#include "dat/dat_library.h"

#include "dat/archive_reader.h"
#include "dat/plain_image.h"
#include "platform/folder_tree.h"
#include "platform/paths.h"

namespace tarvelo::dat {

std::unique_ptr<DatLibrary> DatLibrary::LoadFolder(const std::string& folder,
                                                   std::stop_token stop) {
    std::unique_ptr<DatLibrary> library(new DatLibrary);
    std::vector<TreeEntry> entries;
    try {
        entries = ReadTreeEntries(folder);
    } catch (const TarveloError&) {
        return library;
    }
    for (const TreeEntry& entry : entries) {
        if (stop.stop_requested()) return std::unique_ptr<DatLibrary>(new DatLibrary);
        if (entry.type != PathType::kFile) continue;
        const std::string ext = UpperAscii(ExtensionOf(entry.name));
        if (ext != ".DAT" && ext != ".XML" && !IsArchiveName(entry.name)) continue;
        try {
            for (DatFile& dat : LoadDats(JoinPath(folder, entry.name), stop))
                library->m_dats.push_back(std::move(dat));
        } catch (const TarveloError&) {
            // One broken DAT leaves the others their answers.
        }
    }
    if (stop.stop_requested()) return std::unique_ptr<DatLibrary>(new DatLibrary);
    library->m_index = std::make_unique<DatIndex>(library->m_dats);
    return library;
}

std::string DatLibrary::DumpLine(const std::string& path) const {
    if (empty()) return {};
    HashedImage image;
    try {
        image = HashPlainImageFile(path, m_index->Plan(kHashSha1));
    } catch (const TarveloError&) {
        return {};
    }
    const std::vector<DatMatch> matches = m_index->Match(image.hashes);
    if (matches.empty()) return "DAT: unknown";
    const DatMatch& best = matches.front();
    return std::string("DAT: ") + best.Verdict() + " " + std::string(best.game->name);
}

}  // namespace tarvelo::dat
