#include <gtest/gtest.h>

#include <string>

#include "platform/paths.h"

using namespace tarvelo;

TEST(JoinPath, NeverDoublesTheSeparator) {
    struct Case {
        const char* folder;
        const char* name;
        const char* path;
    };
    constexpr Case kCases[] = {
        {"/", "x", "/x"},
        {"/games", "x.bin", "/games/x.bin"},
        {"/games/", "x", "/games/x"},
        {"/a/b", "..", "/a/b/.."},
        {"", "x", "x"},
        {"rel", "x", "rel/x"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.folder);
        EXPECT_EQ(JoinPath(c.folder, c.name), c.path);
    }
}

TEST(ExtensionOf, TakesTheLastPointAfterTheLastSeparator) {
    struct Case {
        const char* path;
        const char* extension;
        const char* without;
    };
    constexpr Case kCases[] = {
        {"a.b/c", "", "a.b/c"},
        {"x.tar.smd", ".smd", "x.tar"},
        {"noext", "", "noext"},
        {"/games/Sonic.Bin", ".Bin", "/games/Sonic"},
        {"/games.d/rom", "", "/games.d/rom"},
        {"trailing.", ".", "trailing"},
        {"/a/.hidden", ".hidden", "/a/"},
        {"", "", ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(ExtensionOf(c.path), c.extension);
        EXPECT_EQ(WithoutExtension(c.path), c.without);
    }
}

TEST(UpperAscii, ChangesOnlyTheLettersAToZ) {
    EXPECT_EQ(UpperAscii("abcxyz.bin"), "ABCXYZ.BIN");
    EXPECT_EQ(UpperAscii("`{@[ AZ09_-"), "`{@[ AZ09_-");  // neighbours of the letter ranges
    const std::string high = "\xE9t\xE9\xE0\xFF\x80z";
    EXPECT_EQ(UpperAscii(high), "\xE9T\xE9\xE0\xFF\x80Z");
    EXPECT_EQ(UpperAscii(std::string("a\0b", 3)), std::string("A\0B", 3));
}

TEST(LastComponent, IsTheNameAfterTheLastSeparator) {
    EXPECT_EQ(LastComponent("/a/b"), "b");
    EXPECT_EQ(LastComponent("/a/b/"), "b");
    EXPECT_EQ(LastComponent("/"), "");
    EXPECT_EQ(LastComponent("name"), "name");
    EXPECT_EQ(LastComponent("/games/Sega"), "Sega");
}
