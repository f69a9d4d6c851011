#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "platform/errors.h"

using namespace tarvelo;

TEST(IoErrorText, GivesTheProgramsTextForEachCode) {
    struct Case {
        int code;
        const char* text;
    };
    constexpr Case kCases[] = {
        {2, "File not found"},
        {3, "Invalid filename"},
        {4, "Too many open files"},
        {5, "File access denied"},
        {100, "Read beyond end of file"},
        {101, "Disk full"},
        {106, "Invalid numeric input"},
        {27, "File too large"},
        {77, "I/O error 77"},
        {0, "I/O error 0"},
        {-1, "I/O error -1"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(IoErrorText(c.code), c.text);
        IoError error(c.code);
        EXPECT_EQ(error.code(), c.code);
        EXPECT_STREQ(error.what(), c.text);
    }
}

TEST(IoErrorText, ErrorIsATarveloErrorWithItsOwnMessageWhenGivenOne) {
    IoError error(5, "custom");
    EXPECT_EQ(error.code(), 5);
    EXPECT_STREQ(error.what(), "custom");
    const TarveloError& base = error;
    EXPECT_STREQ(base.what(), "custom");
}

namespace {

struct ErrnoCase {
    int err;
    int code;
    const char* text;
};

constexpr ErrnoCase kErrnoCases[] = {
    {ENOENT, 2, "File not found"},
    {ENOTDIR, 3, "Invalid filename"},
    {ENAMETOOLONG, 3, "Invalid filename"},
    {EINVAL, 3, "Invalid filename"},
    {EMFILE, 4, "Too many open files"},
    {ENFILE, 4, "Too many open files"},
    {EACCES, 5, "File access denied"},
    {EPERM, 5, "File access denied"},
    {EISDIR, 5, "File access denied"},
    {EROFS, 5, "File access denied"},
    {ENOSPC, 101, "Disk full"},
    {EDQUOT, 101, "Disk full"},
    {EFBIG, 27, "File too large"},
    // Unmapped values keep their number and get the numbered text, also where the number
    // equals one of the program's codes (EIO is 5, ENETDOWN 100, ENETUNREACH 101).
    {EIO, EIO, "I/O error 5"},
    {ENETDOWN, ENETDOWN, "I/O error 100"},
    {ENETUNREACH, ENETUNREACH, "I/O error 101"},
    {EBUSY, EBUSY, "I/O error 16"},
    {ENXIO, ENXIO, "I/O error 6"},
};

}  // namespace

TEST(IoCodeFromErrno, MapsErrnoToTheProgramsCodes) {
    for (const ErrnoCase& c : kErrnoCases) {
        SCOPED_TRACE(c.err);
        EXPECT_EQ(IoCodeFromErrno(c.err), c.code);
    }
}

TEST(ThrowLastIoError, ThrowsCodeAndTextForErrnoAsItStands) {
    for (const ErrnoCase& c : kErrnoCases) {
        SCOPED_TRACE(c.err);
        errno = c.err;
        try {
            ThrowLastIoError();
        } catch (const IoError& e) {
            EXPECT_EQ(e.code(), c.code);
            EXPECT_STREQ(e.what(), c.text);
            continue;
        }
        ADD_FAILURE() << "nothing thrown";
    }
}

TEST(OtherErrors, CarryTheirTexts) {
    EXPECT_STREQ(ListIndexError(-1).what(), "List index out of bounds (-1)");
    EXPECT_STREQ(ListIndexError(12).what(), "List index out of bounds (12)");
    EXPECT_STREQ(FocusError().what(), "Cannot focus a disabled or invisible window");
}
