#include "dat/seven_zip_header.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

#include "dat/archive_reader.h"
#include "dat/dat_fixtures.h"

using namespace tarvelo;
using namespace tarvelo::test;

namespace {

// What the check says of an archive in memory: nothing, or its refusal.
std::optional<std::string> Refusal(const Bytes& archive) {
    try {
        dat::CheckSevenZipListing(
            [&](std::int64_t offset, std::uint8_t* out, std::size_t count) {
                std::memcpy(out, archive.data() + offset, count);
                return count;
            },
            static_cast<std::int64_t>(archive.size()));
        return std::nullopt;
    } catch (const dat::ArchiveError& error) {
        return std::string(error.what());
    }
}

const std::string kTooMany =
    "declares more than 200000 entries, more than any real archive; it is not checked";

// The listing is read as far as its member count, packed or not; what it cannot follow (not a
// 7z archive, a cut one) is left to libarchive.
TEST(SevenZipListing, RefusesOnlyWhatNoRealArchiveDeclares) {
    Bytes cut = MakeSevenZipOfEmptyMembers(500'000);
    cut.resize(cut.size() - 10);
    const struct {
        const char* what;
        Bytes archive;
        std::optional<std::string> refusal;
    } cases[] = {
        {"written by libarchive", MakeArchive(ARCHIVE_FORMAT_7ZIP, {{"a.bin", {1, 2}}, {"b", {}}}),
         std::nullopt},
        {"as many entries as allowed", MakeSevenZipOfEmptyMembers(200'000), std::nullopt},
        {"one more", MakeSevenZipOfEmptyMembers(200'001), kTooMany},
        {"one more, not packed", MakeSevenZipOfEmptyMembers(200'001, false), kTooMany},
        {"a listing beyond 64 MiB", MakeSevenZipOfEmptyMembers(2, true, 17 << 20),
         "its listing unpacks to more than 64 MiB, more than any real archive's; it is not "
         "checked"},
        {"a zip", MakeArchive(ARCHIVE_FORMAT_ZIP, {{"a.bin", {1, 2}}}), std::nullopt},
        {"cut short", cut, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(Refusal(c.archive), c.refusal) << c.what;
}

}  // namespace
