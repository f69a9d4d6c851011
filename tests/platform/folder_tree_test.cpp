#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "platform/errors.h"
#include "platform/folder_tree.h"
#include "test_support.h"

using namespace tarvelo;
using namespace tarvelo::test;

namespace {

using Entry = std::tuple<std::string, PathType, bool>;

std::vector<Entry> EntriesOf(const std::string& folder) {
    std::vector<Entry> entries;
    for (const TreeEntry& e : ReadTreeEntries(folder)) entries.emplace_back(e.name, e.type, e.link);
    return entries;
}

// A walk's order and what it may enter come from here: byte order whatever the case or the
// bytes, links told apart from what they point at.
TEST(FolderTreeTest, EntriesInByteOrderWithTheirTypesAndLinks) {
    const TempDir dir;
    std::filesystem::create_directory(dir / "sub");
    std::filesystem::create_directory(dir / ".hidden");
    WriteFile(dir / "b.bin", "x");
    WriteFile(dir / "B.bin", "x");
    WriteFile(dir / "\xE9t\xE9.bin", "x");  // Latin-1: sorts after every ASCII name
    ASSERT_EQ(::symlink("sub", (dir / "link-folder").c_str()), 0);
    ASSERT_EQ(::symlink("b.bin", (dir / "link-file").c_str()), 0);
    ASSERT_EQ(::symlink("nowhere", (dir / "dangling").c_str()), 0);
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);

    EXPECT_EQ(EntriesOf(dir.path()), (std::vector<Entry>{
                                         {".hidden", PathType::kFolder, false},
                                         {"B.bin", PathType::kFile, false},
                                         {"b.bin", PathType::kFile, false},
                                         {"dangling", PathType::kOther, true},
                                         {"fifo", PathType::kOther, false},
                                         {"link-file", PathType::kFile, true},
                                         {"link-folder", PathType::kFolder, true},
                                         {"sub", PathType::kFolder, false},
                                         {"\xE9t\xE9.bin", PathType::kFile, false},
                                     }));
    EXPECT_EQ(EntriesOf(dir / "sub"), std::vector<Entry>{});
    EXPECT_EQ(TypeOfPath(dir / "link-folder"), PathType::kFolder);
    EXPECT_EQ(TypeOfPath(dir / "b.bin"), PathType::kFile);
    EXPECT_EQ(TypeOfPath(dir / "dangling"), PathType::kOther);
}

TEST(FolderTreeTest, AFolderThatCannotBeReadThrows) {
    const TempDir dir;
    WriteFile(dir / "file.bin", "x");
    struct Case {
        std::string path;
        int code;
    };
    for (const Case& c : {Case{dir / "missing", ENOENT}, Case{dir / "file.bin", ENOTDIR}}) {
        SCOPED_TRACE(c.path);
        try {
            ReadTreeEntries(c.path);
            ADD_FAILURE() << "no error";
        } catch (const IoError& error) {
            EXPECT_EQ(error.code(), c.code);
        }
    }
}

}  // namespace
