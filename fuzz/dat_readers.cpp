// Both DAT readers on arbitrary bytes. A reader either gives a DAT or throws DatError naming the
// file and a line that exists in the input (or none, for a DAT without a game); every entry it
// gives has a name, and the index built from it finds each entry by the digests the entry carries.
//
// Input: byte 0 picks the reader (bit 0: XML, bit 1: detect the format as LoadDat does); the
// rest is the DAT.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dat/dat_file.h"
#include "dat/dat_index.h"
#include "fuzz_support.h"

namespace {

using namespace tarvelo::dat;

// Lines end in LF, CR LF or a lone CR.
FUZZ_UNGUIDED std::size_t LineCount(std::string_view text) {
    std::size_t lines = 1;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')))
            ++lines;
    return lines;
}

FUZZ_UNGUIDED void CheckIndex(const std::vector<DatFile>& dats) {
    const DatIndex index(dats);
    for (std::size_t id = 0; id < index.RomCount(); ++id) {
        const DatMatch entry = index.Rom(id);
        const DatRom& rom = *entry.rom;
        FUZZ_CHECK(!entry.RomName().empty());
        if (rom.status == DumpStatus::kNoDump || !rom.Has(kRomSize) || rom.Has(kRomSplit)) continue;
        ImageHashes hashes;
        hashes.size = rom.size;
        hashes.crc32 = rom.crc32;
        if (rom.Has(kRomSha1)) {
            hashes.computed = kHashSha1;
            std::copy(rom.digest.begin(), rom.digest.end(), hashes.sha1.begin());
        } else if (rom.Has(kRomMd5)) {
            hashes.computed = kHashMd5;
            std::copy(rom.digest.begin(), rom.digest.begin() + 16, hashes.md5.begin());
        } else if (!rom.Has(kRomCrc32)) {
            continue;
        }
        bool found = false;
        for (const DatMatch& match : index.Match(hashes)) found = found || match.romId == id;
        FUZZ_CHECK(found);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    std::vector<DatFile> dats;
    try {
        if (data[0] & 2)
            dats.push_back(ParseDat(text, "fuzz.dat"));
        else
            dats.push_back(
                ParseDat(text, "fuzz.dat",
                         data[0] & 1 ? DatFormat::kLogiqxXml : DatFormat::kClrMameProText));
    } catch (const DatError& error) {
        FUZZ_CHECK(error.file() == "fuzz.dat");
        FUZZ_CHECK(error.line() == 0 ? error.message() == "holds no game"
                                     : error.line() <= LineCount(text));
        FUZZ_CHECK(!error.message().empty());
        return 0;
    }
    for (const DatGame& game : dats[0].games) FUZZ_CHECK(game.name != nullptr && *game.name != 0);
    CheckIndex(dats);
    return 0;
}
