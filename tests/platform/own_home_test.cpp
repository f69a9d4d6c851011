#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

// Guards the launcher ctest starts every test program through: a test that moves a file to
// the trash or saves a setting must never reach the user's own home.
TEST(OwnHome, EveryTestProgramRunsWithAHomeAndDesktopFoldersOfItsOwn) {
    const char* home = std::getenv("HOME");
    ASSERT_NE(home, nullptr);
    EXPECT_NE(std::string(home).find("/tarvelo-test-home."), std::string::npos) << home;
    for (const char* variable :
         {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
        SCOPED_TRACE(variable);
        const char* folder = std::getenv(variable);
        ASSERT_NE(folder, nullptr);
        EXPECT_EQ(std::string(folder).rfind(std::string(home) + "/", 0), 0u) << folder;
        struct stat status {};
        ASSERT_EQ(stat(folder, &status), 0);
        EXPECT_TRUE(S_ISDIR(status.st_mode));
        EXPECT_EQ(status.st_mode & 0777, 0700u);  // Qt refuses a runtime folder others can read
    }
}
