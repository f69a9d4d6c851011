#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/folders.h"
#include "test_support.h"

using namespace tarvelo;
using namespace tarvelo::test;

namespace {

using Listing = std::vector<std::pair<std::string, bool>>;  // name, is a folder

Listing ListingOf(const std::vector<FolderEntry>& entries) {
    Listing listing;
    for (const FolderEntry& e : entries) listing.emplace_back(e.name, e.isFolder);
    return listing;
}

const std::string kOddName = "\xE9t\xE9.bin";  // Latin-1 bytes, not valid UTF-8

// A folder with every kind of entry the browser meets. Names are chosen so that a plain byte
// sort, a case-sensitive sort or a sort that mixes folders and files each give another order.
class FolderFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        namespace fs = std::filesystem;
        for (const char* folder : {"beta", "Alpha", ".hidden", "gamma.bin", "Zulu"})
            fs::create_directory(m_dir / folder);
        for (const char* file :
             {"b.bin", "A.gen", ".secret.bin", "c.SMD", "noext", "ro.bin", "B2.bin"})
            WriteFile(m_dir / file, "x");
        WriteFile(m_dir / kOddName, "x");
        MakeReadOnly(m_dir / "ro.bin");
        fs::create_symlink(m_dir / "Alpha", m_dir / "linkdir");
        fs::create_symlink(m_dir / "b.bin", m_dir / "linkfile.bin");
        fs::create_symlink(m_dir / "missing", m_dir / "broken.bin");
    }
    TempDir m_dir;
};

constexpr bool kDir = true;
constexpr bool kFile = false;

}  // namespace

TEST_F(FolderFixture, ListsDotDotThenFoldersThenFilesHiddenOnesIncluded) {
    const Listing expected = {
        {"..", kDir},        {".hidden", kDir},       {"Alpha", kDir},  {"beta", kDir},
        {"gamma.bin", kDir}, {"linkdir", kDir},  // a symlink to a folder is a folder
        {"Zulu", kDir},      {".secret.bin", kFile},  {"A.gen", kFile}, {"b.bin", kFile},
        {"B2.bin", kFile},   {"broken.bin", kFile},  // a dangling symlink is still an entry: a file
        {"c.SMD", kFile},    {"linkfile.bin", kFile}, {"noext", kFile}, {"ro.bin", kFile},
        {kOddName, kFile},  // bytes >= 0x80 sort after ASCII and stay as they are
    };
    EXPECT_EQ(ListingOf(EnumerateFolder(m_dir.path())), expected);
}

TEST_F(FolderFixture, FolderGivenWithTrailingSeparatorListsTheSame) {
    EXPECT_EQ(ListingOf(EnumerateFolder(m_dir.path() + "/")),
              ListingOf(EnumerateFolder(m_dir.path())));
}

// Names that agree in their first eight upper-case bytes are ordered by the rest of the key,
// then by their own bytes; a name that is the start of another comes first.
TEST(EnumerateFolder, LongSharedPrefixesSortByTheWholeName) {
    TempDir dir;
    for (const char* name :
         {"longprefix_b.bin", "longprefix_a.bin", "LONGPREFIX_A.bin", "longprefix", "LongPrefiy"})
        WriteFile(dir / name, "x");
    std::vector<std::string> names;
    for (const FolderEntry& e : EnumerateFolder(dir.path()))
        if (!e.isFolder) names.push_back(e.name);
    EXPECT_EQ(names, (std::vector<std::string>{"longprefix", "LONGPREFIX_A.bin", "longprefix_a.bin",
                                               "longprefix_b.bin", "LongPrefiy"}));
}

TEST(EnumerateFolder, RootHasNoDotDot) {
    const auto entries = EnumerateFolder("/");
    ASSERT_FALSE(entries.empty());
    for (const FolderEntry& e : entries) {
        EXPECT_NE(e.name, "..");
        EXPECT_NE(e.name, ".");
    }
    // Folders before files, even at the root.
    bool seenFile = false;
    for (const FolderEntry& e : entries) {
        if (!e.isFolder) seenFile = true;
        if (seenFile) {
            EXPECT_FALSE(e.isFolder) << e.name;
        }
    }
}

TEST(EnumerateFolder, UnreadableOrMissingFolderGivesNothing) {
    TempDir dir;
    WriteFile(dir / "file.bin", "x");
    EXPECT_TRUE(EnumerateFolder(dir / "missing").empty());
    EXPECT_TRUE(EnumerateFolder(dir / "file.bin").empty());
}

// A folder that can be entered but not read (execute bit only) must still lead back up, or
// the browser is stuck in it; also one that cannot even be searched.
TEST(EnumerateFolder, UnreadableFolderStillListsDotDot) {
    TempDir dir;
    for (const ::mode_t mode : {0111, 0}) {
        SCOPED_TRACE(mode);
        const std::string locked = dir / ("locked" + std::to_string(mode));
        ASSERT_EQ(::mkdir(locked.c_str(), 0755), 0);
        WriteFile(locked + "/game.bin", "x");
        ASSERT_EQ(::chmod(locked.c_str(), mode), 0);
        ScopedPermissionChecks asUser;
        DIR* opened = ::opendir(locked.c_str());
        const bool readable = opened != nullptr;
        if (opened) ::closedir(opened);
        ASSERT_FALSE(readable) << "the folder must be unreadable";
        EXPECT_EQ(ListingOf(EnumerateFolder(locked)), (Listing{{"..", kDir}}));
    }
}

TEST(EnumerateFolder, EmptyFolderHasOnlyDotDot) {
    TempDir dir;
    EXPECT_EQ(ListingOf(EnumerateFolder(dir.path())), (Listing{{"..", kDir}}));
}

TEST_F(FolderFixture, StatPathOfEachKindOfPath) {
    struct Case {
        const char* name;
        std::optional<PathFacts> facts;
    };
    constexpr PathFacts kFileFacts{};
    constexpr PathFacts kFolderFacts{.folder = true};
    const Case cases[] = {
        {"b.bin", kFileFacts},
        {"ro.bin", PathFacts{.readOnly = true}},
        {".secret.bin", kFileFacts},
        {".hidden", kFolderFacts},
        {"Alpha", kFolderFacts},
        {"linkdir", kFolderFacts},
        {"linkfile.bin", kFileFacts},
        {"broken.bin", std::nullopt},  // nothing behind the link to look at
        {"vanished.bin", std::nullopt},
        {"b.bin/x", std::nullopt},
        {"..", kFolderFacts},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StatPath(m_dir / c.name), c.facts);
    }
    EXPECT_EQ(StatPath(""), std::nullopt);
    EXPECT_EQ(StatPath(m_dir.path() + "/.hidden/"), kFolderFacts);
}

TEST_F(FolderFixture, IsExistingFileMeansAFileNotAFolder) {
    EXPECT_TRUE(IsExistingFile(m_dir / "b.bin"));
    EXPECT_TRUE(IsExistingFile(m_dir / "ro.bin"));
    EXPECT_TRUE(IsExistingFile(m_dir / ".secret.bin"));
    EXPECT_TRUE(IsExistingFile(m_dir / "linkfile.bin"));
    EXPECT_TRUE(IsExistingFile(m_dir / kOddName));
    EXPECT_FALSE(IsExistingFile(m_dir / "Alpha"));
    EXPECT_FALSE(IsExistingFile(m_dir / "linkdir"));
    EXPECT_FALSE(IsExistingFile(m_dir / "broken.bin"));
    EXPECT_FALSE(IsExistingFile(m_dir / "vanished.bin"));
    EXPECT_FALSE(IsExistingFile(""));
}

namespace {

class CurrentFolderTest : public ::testing::Test {
  protected:
    void SetUp() override { m_before = GetCurrentFolder(); }
    void TearDown() override { ASSERT_EQ(::chdir(m_before.c_str()), 0); }
    std::string m_before;
    TempDir m_dir;
};

}  // namespace

TEST_F(CurrentFolderTest, SetChangesTheProcessFolder) {
    std::filesystem::create_directory(m_dir / "sub");
    SetCurrentFolder(m_dir / "sub");
    EXPECT_EQ(GetCurrentFolder(), std::filesystem::canonical(m_dir / "sub").string());
    SetCurrentFolder("..");
    EXPECT_EQ(GetCurrentFolder(), std::filesystem::canonical(m_dir.path()).string());
}

TEST_F(CurrentFolderTest, FailedChangeReportsAndKeepsTheFolder) {
    WriteFile(m_dir / "file.bin", "x");
    SetCurrentFolder(m_dir.path());
    const std::string here = GetCurrentFolder();
    struct Case {
        std::string path;
        int code;
        const char* text;
    };
    const Case cases[] = {
        {m_dir / "missing", ENOENT, "File not found"},
        {"", ENOENT, "File not found"},
        {m_dir / "file.bin", ENOTDIR, "Invalid filename"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        try {
            SetCurrentFolder(c.path);
            ADD_FAILURE() << "no error";
        } catch (const IoError& e) {
            EXPECT_EQ(e.code(), c.code);
            EXPECT_STREQ(e.what(), c.text);
        }
        EXPECT_EQ(GetCurrentFolder(), here);
    }
}
