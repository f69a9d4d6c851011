/*
 * Runs ScanImages on real files in a temporary directory and checks the entries it reports: their
 * paths, layouts, digests and errors. One game image is written plain, in SMD layout or
 * byte-swapped, either alone or inside an archive. Whatever the wrapping, the expected SHA-1 is
 * that of the plain image. The failure tests damage or cut such files and expect the trouble to
 * come back as a failed entry, not as an exception.
 */
#include "dat/image_scan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dat/archive_reader.h"
#include "dat/byte_source.h"
#include "dat_fixtures.h"

using namespace tarvelo;
using namespace tarvelo::dat;
using namespace tarvelo::test;

namespace {

// ScanImages hands over its results one at a time through the callback. They are collected in the
// order they arrive, which the tests rely on when they index the vector.
std::vector<ScannedImage> Scan(const std::string& path) {
    std::vector<ScannedImage> images;
    ScanImages(path, kAllHashes, [&](ScannedImage image) { images.push_back(std::move(image)); });
    return images;
}

// Hashes the bytes exactly as given, with no layout detection, so the expected value does not
// depend on the code being tested.
std::string Sha1Of(const Bytes& bytes) {
    ImageHasher hasher;
    hasher.Update(bytes.data(), bytes.size());
    return HexDigest(hasher.Finish().sha1);
}

class ScanImagesTest : public ::testing::Test {
  protected:
    TempDir dir;
    // Two whole blocks, because ToSmd converts only whole blocks. It must be declared before
    // gameSha1, which is computed from it during construction.
    const Bytes game = MakeRomImage(2 * kSmdBlock, true);
    const std::string gameSha1 = Sha1Of(game);
};

TEST_F(ScanImagesTest, HashesAFileAsThePlainImageItHolds) {
    WriteFile(dir / "game.smd", ToSmd(game));
    const std::vector<ScannedImage> images = Scan(dir / "game.smd");
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].path, dir / "game.smd");
    EXPECT_TRUE(images[0].memberName.empty());
    EXPECT_FALSE(images[0].failed);
    EXPECT_EQ(images[0].kind, FileKind::kSmd);
    EXPECT_EQ(HexDigest(images[0].hashes.sha1), gameSha1);
}

// Archives are read as members in place, each image member an entry of its own.
TEST_F(ScanImagesTest, ReadsTheImagesInsideZip7zAndGzArchives) {
    const std::vector<std::pair<std::string, Bytes>> members = {
        {"readme.txt", Bytes(10, 'r')},
        {"dir/game.bin", game},
        {"copy.SMD", ToSmd(game)},
        {"swapped.md", ToSwapped(game)},
    };
    WriteFile(dir / "set.zip", MakeArchive(ARCHIVE_FORMAT_ZIP, members));
    WriteFile(dir / "set.7z", MakeArchive(ARCHIVE_FORMAT_7ZIP, members));
    for (const std::string name : {"set.zip", "set.7z"}) {
        SCOPED_TRACE(name);
        const std::vector<ScannedImage> images = Scan(dir / name);
        // Four members go in but three entries come out, as readme.txt is no image and is passed
        // over without an error.
        ASSERT_EQ(images.size(), 3u);
        const char* names[] = {"dir/game.bin", "copy.SMD", "swapped.md"};
        const FileKind kinds[] = {FileKind::kPlain, FileKind::kSmd, FileKind::kSwapped};
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_FALSE(images[i].failed) << images[i].error;
            EXPECT_EQ(images[i].path, dir / name + "/" + names[i]);
            EXPECT_EQ(images[i].memberName, names[i]);
            EXPECT_EQ(images[i].kind, kinds[i]);
            // All three members give one digest, since each is brought back to the plain layout
            // before hashing.
            EXPECT_EQ(HexDigest(images[i].hashes.sha1), gameSha1);
        }
    }
    WriteFile(dir / "game.gen.gz", Gzip(ToSwapped(game)));
    const std::vector<ScannedImage> gz = Scan(dir / "game.gen.gz");
    ASSERT_EQ(gz.size(), 1u);
    // The gzip data carry no name, so the member's name is the archive's own without ".gz". The
    // digest also shows that the swapped layout is recognised inside gzip.
    EXPECT_EQ(gz[0].path, dir / "game.gen.gz/game.gen");
    EXPECT_EQ(HexDigest(gz[0].hashes.sha1), gameSha1);
}

// A damaged member fails alone; the members before it keep their results.
TEST_F(ScanImagesTest, ADamagedMemberIsOneFailedEntry) {
    // The sound member comes first, so the test can show that its result survives the failure
    // after it.
    Bytes zip = MakeArchive(ARCHIVE_FORMAT_ZIP, {{"good.bin", game}, {"bad.bin", ToSwapped(game)}});
    // The second member is stored as it is: change one byte of it, so its CRC no longer holds.
    zip[Find(zip, ToSwapped(game)) + 5000] ^= 0xFF;
    // Offset 5000 lies well inside the member's 32768 bytes, so the zip's own headers and
    // directory stay intact and the fault shows only when the member is read.
    WriteFile(dir / "set.zip", zip);
    const std::vector<ScannedImage> images = Scan(dir / "set.zip");
    ASSERT_EQ(images.size(), 2u);
    EXPECT_FALSE(images[0].failed);
    EXPECT_EQ(HexDigest(images[0].hashes.sha1), gameSha1);
    EXPECT_TRUE(images[1].failed);
    EXPECT_EQ(images[1].path, dir / "set.zip/bad.bin");
    EXPECT_NE(images[1].error.find("CRC"), std::string::npos) << images[1].error;
}

// Whatever is wrong with the file, the scan gives one failed entry and throws nothing.
TEST_F(ScanImagesTest, AnUnreadableFileOrArchiveIsOneFailedEntry) {
    Bytes zip = MakeArchive(ARCHIVE_FORMAT_ZIP, {{"good.bin", game}});
    // A zip's directory stands at its end, so the first 100 bytes hold none.
    WriteFile(dir / "cut.zip", Bytes(zip.begin(), zip.begin() + 100));
    // 0x37 is the character '7', so the first byte agrees with a 7z signature and the second does
    // not.
    WriteFile(dir / "garbage.7z", Bytes(5000, 0x37));
    WriteFile(dir / "plain.gz", game);
    Bytes gz = Gzip(game);
    // Half of the file still starts with a proper gzip header, so opening can succeed and the
    // error arises in the middle of the data.
    WriteFile(dir / "cut.bin.gz", Bytes(gz.begin(), gz.begin() + static_cast<long>(gz.size() / 2)));
    for (const std::string name :
         {"missing.bin", "cut.zip", "garbage.7z", "plain.gz", "cut.bin.gz"}) {
        SCOPED_TRACE(name);
        std::vector<ScannedImage> images;
        // "missing.bin" is never written, so this loop also covers a path that does not exist.
        ASSERT_NO_THROW(images = Scan(dir / name));
        ASSERT_EQ(images.size(), 1u);
        EXPECT_TRUE(images[0].failed);
        EXPECT_FALSE(images[0].error.empty());
    }
    // These two messages are compared word for word, so rewording them in the scanner means
    // changing them here too.
    EXPECT_EQ(Scan(dir / "missing.bin")[0].error, "File not found");
    EXPECT_EQ(Scan(dir / "plain.gz")[0].error, "not a gzip file");
}

}  // namespace
