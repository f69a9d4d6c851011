#include "cli/patch_games.h"

#include <algorithm>
#include <utility>

#include "cli/cli_commands.h"
#include "cli/terminal_text.h"
#include "patch/crc32.h"
#include "patch/image_forms.h"
#include "patch/patch_format.h"
#include "platform/byte_file.h"
#include "platform/errors.h"
#include "platform/hex_text.h"
#include "platform/paths.h"
#include "rom/smd_header.h"

namespace tarvelo::cli {

namespace {

constexpr std::uint64_t kLargestFile = patch::kMaxImageSize + smd_layout::kHeaderSize;

void TooLarge() {
    throw OperationError("larger than " + std::to_string(patch::kMaxImageSize >> 20) +
                         " MiB, more than any game this program patches");
}

// Fills the kind, the plain game and both CRC32s from the stored bytes.
void Complete(LoadedGame& game, const std::string& name) {
    const std::size_t probe = std::min(game.stored.size(), kKindProbeSize);
    game.kind = KindOfBytes(std::span(game.stored.data(), probe), ImageNameOf(name));
    if (game.kind == FileKind::kNone) game.kind = FileKind::kPlain;
    game.storedCrc = patch::Crc32Of(game.stored);
    if (game.kind == FileKind::kPlain) {
        game.plainCrc = game.storedCrc;
        return;
    }
    game.plain = patch::PlainFromBytes(game.stored, game.kind);
    game.plainCrc = patch::Crc32Of(game.plain);
}

}  // namespace

bool IsArchivedGameName(const std::string& path) {
    const std::string extension = UpperAscii(ExtensionOf(path));
    return extension == ".ZIP" || extension == ".7Z" || extension == ".GZ";
}

std::string LoadedGame::Description() const {
    std::string text = KindText(kind);
    if (archived()) text.append(" ").append(ForTerminal(memberName)).append(" in the archive");
    return text;
}

LoadedGame LoadGame(const std::string& path, const PatchServices& services,
                    const std::uint32_t* wantedCrc) {
    LoadedGame game;
    game.path = path;
    if (!IsArchivedGameName(path)) {
        ByteFile file = ByteFile::OpenRead(path);
        const std::int64_t size = file.Size();
        if (static_cast<std::uint64_t>(size) > kLargestFile) TooLarge();
        game.stored = file.ReadExact(static_cast<std::size_t>(size));
        file.Close();
        Complete(game, path);
        return game;
    }
    // The commands hand such a line on before they get here.
    if (services.readArchive == nullptr)
        throw OperationError("archives are read by tarvelo-cli-dat");
    std::vector<ArchivedGame> members = services.readArchive(path);
    if (members.empty()) throw OperationError("the archive holds no .bin, .gen, .md or .smd image");
    std::vector<LoadedGame> games;
    for (ArchivedGame& member : members) {
        LoadedGame candidate;
        candidate.path = path;
        candidate.memberName = member.memberName;
        if (member.bytes.size() > kLargestFile) TooLarge();
        candidate.stored = std::move(member.bytes);
        Complete(candidate, candidate.memberName);
        games.push_back(std::move(candidate));
    }
    if (games.size() > 1 && wantedCrc != nullptr) {
        std::erase_if(games, [&](const LoadedGame& candidate) {
            return candidate.plainCrc != *wantedCrc && candidate.storedCrc != *wantedCrc;
        });
        if (games.empty())
            throw OperationError("the archive holds " + std::to_string(members.size()) +
                                 " images, none of them the patch's source (CRC32 " +
                                 HexCrc32(*wantedCrc) + ")");
    }
    if (games.size() > 1)
        throw OperationError("the archive holds " + std::to_string(games.size()) +
                             " images; unpack the one to use");
    return std::move(games.front());
}

}  // namespace tarvelo::cli
