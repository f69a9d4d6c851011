#include "cli/patch_services.h"

#include <memory>

#include "dat/archive_reader.h"
#include "dat/byte_source.h"
#include "dat/dat_file.h"
#include "dat/image_scan.h"
#include "patch/patch_format.h"
#include "platform/errors.h"
#include "platform/paths.h"
#include "rom/smd_header.h"

namespace tarvelo::cli {

namespace {

constexpr std::size_t kLargestMember = patch::kMaxImageSize + smd_layout::kHeaderSize;
constexpr std::size_t kChunk = 1 << 16;

std::vector<ArchivedGame> ReadArchive(const std::string& path) {
    std::vector<ArchivedGame> games;
    const bool gzip = UpperAscii(ExtensionOf(path)) == ".GZ";
    dat::ForEachArchiveMember(path, [&](const std::string& name, dat::ByteSource& member) {
        if (!gzip && !dat::IsImageName(name)) return;
        ArchivedGame game;
        game.memberName = name;
        // Grown as the member delivers, never by what it claims to hold.
        for (;;) {
            const std::size_t at = game.bytes.size();
            if (at > kLargestMember)
                throw OperationError(name + ": larger than " +
                                     std::to_string(patch::kMaxImageSize >> 20) +
                                     " MiB, more than any game this program patches");
            game.bytes.resize(at + kChunk);
            const std::size_t got = dat::ReadFully(member, game.bytes.data() + at, kChunk);
            game.bytes.resize(at + got);
            if (got < kChunk) break;
        }
        games.push_back(std::move(game));
    });
    return games;
}

std::vector<std::string> GamesByCrc(const std::vector<std::string>& dats, std::uint64_t size,
                                    std::uint32_t crc) {
    std::vector<std::string> games;
    for (const std::string& path : dats) {
        for (const dat::DatFile& file : dat::LoadDats(path)) {
            for (const dat::DatRom& rom : file.roms) {
                if (!rom.Has(dat::kRomCrc32) || rom.crc32 != crc) continue;
                if (rom.Has(dat::kRomSize) && rom.size != size) continue;
                games.push_back(std::string(file.GameOf(rom).name) +
                                (file.name.empty() ? "" : " (" + file.name + ")"));
            }
        }
    }
    return games;
}

}  // namespace

const PatchServices& DatPatchServices() {
    static const PatchServices services{ReadArchive, GamesByCrc};
    return services;
}

}  // namespace tarvelo::cli
