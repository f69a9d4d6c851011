// The trash of a volume other than the home's, by the desktop's rules: what stands in the
// volume's top folder is trusted only when it is a real folder of the right owner and mode.

#include "volumes/trash.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "disk_faults.h"
#include "test_support.h"

using namespace tarvelo;
using namespace tarvelo::test;

namespace {

bool IsEmptyFolder(const std::string& path) {
    return std::filesystem::is_empty(path);
}

}  // namespace

TEST(VolumeTrash, OnlyARealFolderOfTheUsersOwnIsTrusted) {
    const TempDir dir;
    // The home trash lies on the temporary folder's disk, the file on a volume of its own.
    const ScopedEnvironment dataHome("XDG_DATA_HOME", dir / "home");
    const std::string volume = dir / "volume";
    ScopedTmpfs tmpfs(volume, "size=1m,mode=0755");
    if (!tmpfs.mounted())
        GTEST_SKIP() << "a second volume needs a mount, refused here: "
                     << std::strerror(tmpfs.failure());
    const bool root = ::geteuid() == 0;
    const std::string uid = std::to_string(::getuid());
    const std::string own = volume + "/.Trash-" + uid;
    const std::string shared = volume + "/.Trash";
    const std::string elsewhere = volume + "/elsewhere";
    struct Case {
        const char* what;
        std::function<void()> prepare;
        std::string trashed;  // where the file lands; empty: nowhere, it stays
        bool needsRoot = false;
    };
    const Case cases[] = {
        {"no trash yet: the user's own is made", [] {}, own + "/files/a.bin"},
        {"a shared trash with the sticky bit",
         [&] {
             ::mkdir(shared.c_str(), 0777);
             ::chmod(shared.c_str(), 01777);
         },
         shared + "/" + uid + "/files/a.bin"},
        {"a shared trash without the sticky bit", [&] { ::mkdir(shared.c_str(), 0777); },
         own + "/files/a.bin"},
        {"a shared trash that is a link",
         [&] {
             ::chmod(elsewhere.c_str(), 01777);
             ASSERT_EQ(::symlink("elsewhere", shared.c_str()), 0);
         },
         own + "/files/a.bin"},
        {"the user's folder in the shared trash is a link",
         [&] {
             ::mkdir(shared.c_str(), 0777);
             ::chmod(shared.c_str(), 01777);
             ASSERT_EQ(::symlink("../elsewhere", (shared + "/" + uid).c_str()), 0);
         },
         own + "/files/a.bin"},
        {"the user's trash is a link", [&] { ASSERT_EQ(::symlink("elsewhere", own.c_str()), 0); },
         ""},
        {"the user's trash is open to others",
         [&] {
             ::mkdir(own.c_str(), 0700);
             ::chmod(own.c_str(), 0755);
         },
         ""},
        {"the user's trash belongs to another user",
         [&] {
             ::mkdir(own.c_str(), 0700);
             ASSERT_EQ(::chown(own.c_str(), 1234, 1234), 0);
         },
         "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsRoot && !root) continue;
        for (const auto& entry : std::filesystem::directory_iterator(volume))
            std::filesystem::remove_all(entry.path());
        ::mkdir(elsewhere.c_str(), 0700);
        const Bytes image = MakeRomImage(1024);
        WriteFile(volume + "/a.bin", image);
        c.prepare();

        EXPECT_EQ(MoveFileToTrash(volume + "/a.bin"),
                  c.trashed.empty() ? TrashResult::kNoTrash : TrashResult::kTrashed);

        if (c.trashed.empty()) {
            EXPECT_EQ(ReadFile(volume + "/a.bin"), image);
        } else {
            EXPECT_FALSE(std::filesystem::exists(volume + "/a.bin"));
            EXPECT_EQ(ReadFile(c.trashed), image);
        }
        EXPECT_TRUE(IsEmptyFolder(elsewhere)) << "the trash followed a link";
        EXPECT_FALSE(std::filesystem::exists(dir / "home/Trash/files/a.bin"));
    }
}

// The information file goes through the file layer's write loop, so a full disk there is seen:
// no half-written record is left in the trash, and the file stays as where no trash is.
TEST(HomeTrash, AFullDiskWhileRecordingLeavesNoRecord) {
    const TempDir dir;
    const ScopedEnvironment dataHome("XDG_DATA_HOME", dir / "data");
    WriteFile(dir / "a.bin", Bytes(64, 0x41));
    FailWritesAfter(10);
    const TrashResult result = MoveFileToTrash(dir / "a.bin");
    FailWritesAfter(-1);
    EXPECT_EQ(result, TrashResult::kNoTrash);
    EXPECT_EQ(ReadFile(dir / "a.bin"), Bytes(64, 0x41));
    EXPECT_TRUE(IsEmptyFolder(dir / "data/Trash/info"));
    EXPECT_TRUE(IsEmptyFolder(dir / "data/Trash/files"));

    WriteFile(dir / "b.bin", Bytes(64, 0x42));
    EXPECT_EQ(MoveFileToTrash(dir / "b.bin"), TrashResult::kTrashed);
    EXPECT_EQ(ReadFile(dir / "data/Trash/files/b.bin"), Bytes(64, 0x42));
    EXPECT_TRUE(std::filesystem::exists(dir / "data/Trash/info/b.bin.trashinfo"));
}

// What is not a writable file is left where it is, the trash untouched; a path that cannot be
// looked at is refused as a folder is.
TEST(HomeTrash, LeavesAloneWhatIsNoWritableFile) {
    const TempDir dir;
    const ScopedEnvironment dataHome("XDG_DATA_HOME", dir / "data");
    std::filesystem::create_directory(dir / "folder");
    WriteFile(dir / "ro.bin", Bytes(16, 0x43));
    MakeReadOnly(dir / "ro.bin");
    ASSERT_EQ(::symlink("nowhere.bin", (dir / "broken.bin").c_str()), 0);
    const struct {
        const char* name;
        TrashResult result;
    } cases[] = {
        {"folder", TrashResult::kFolder},
        {"vanished.bin", TrashResult::kFolder},
        {"broken.bin", TrashResult::kFolder},
        {"ro.bin", TrashResult::kReadOnly},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MoveFileToTrash(dir / c.name), c.result);
    }
    EXPECT_TRUE(std::filesystem::is_directory(dir / "folder"));
    EXPECT_EQ(ReadFile(dir / "ro.bin"), Bytes(16, 0x43));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "broken.bin"));
    EXPECT_FALSE(std::filesystem::exists(dir / "data/Trash"));
}
