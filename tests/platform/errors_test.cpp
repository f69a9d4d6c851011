#include <gtest/gtest.h>

#include <cerrno>
#include <new>
#include <string>

#include "platform/errors.h"

using namespace tarvelo;

namespace {

struct CodeCase {
    int code;
    const char* text;
};

// Every errno keeps its value; the program's own codes lie above them all, so a code that an
// errno shares with one of them (EIO is 5, ENETDOWN 100, ENETUNREACH 101) keeps its own text.
constexpr CodeCase kCodeCases[] = {
    {ENOENT, "File not found"},
    {ENOTDIR, "Invalid filename"},
    {ENAMETOOLONG, "Invalid filename"},
    {EINVAL, "Invalid filename"},
    {EMFILE, "Too many open files"},
    {ENFILE, "Too many open files"},
    {EACCES, "File access denied"},
    {EPERM, "File access denied"},
    {EISDIR, "File access denied"},
    {EROFS, "File access denied"},
    {ENOSPC, "Disk full"},
    {EDQUOT, "Disk full"},
    {EFBIG, "File too large"},
    {EIO, "I/O error 5"},
    {ENETDOWN, "I/O error 100"},
    {ENETUNREACH, "I/O error 101"},
    {EBUSY, "I/O error 16"},
    {ENXIO, "I/O error 6"},
    {0, "I/O error 0"},
    {-1, "I/O error -1"},
    {io_code::kAccessDenied, "File access denied"},
    {io_code::kReadBeyondEnd, "Read beyond end of file"},
    {io_code::kDiskFull, "Disk full"},
    {io_code::kInvalidNumericInput, "Invalid numeric input"},
};

}  // namespace

TEST(IoError, KeepsItsCodeAndPathWithTheProgramsText) {
    for (const CodeCase& c : kCodeCases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(IoErrorText(c.code), c.text);
        IoError error(c.code, "dir/game.bin");
        EXPECT_EQ(error.code(), c.code);
        EXPECT_EQ(error.path(), "dir/game.bin");
        EXPECT_STREQ(error.what(), c.text);
    }
}

TEST(IoError, OwnCodesLieAboveEveryErrno) {
    // The kernel's errno values end at 4095.
    for (int code : {io_code::kAccessDenied, io_code::kReadBeyondEnd, io_code::kDiskFull,
                     io_code::kInvalidNumericInput})
        EXPECT_GT(code, 4095);
}

TEST(ThrowLastIoError, ThrowsErrnoAsItStandsForThePath) {
    for (const CodeCase& c : kCodeCases) {
        if (c.code < 0 || c.code > 4095) continue;
        SCOPED_TRACE(c.code);
        errno = c.code;
        try {
            ThrowLastIoError("a/b");
        } catch (const IoError& e) {
            EXPECT_EQ(e.code(), c.code);
            EXPECT_EQ(e.path(), "a/b");
            EXPECT_STREQ(e.what(), c.text);
            continue;
        }
        ADD_FAILURE() << "nothing thrown";
    }
}

TEST(CurrentErrorPath, NamesTheErrorsPathOrTheOneGiven) {
    auto pathOf = [](auto thrower) {
        try {
            thrower();
        } catch (...) {
            return CurrentErrorPath("fallback");
        }
        return std::string("nothing thrown");
    };
    EXPECT_EQ(pathOf([] { throw IoError(ENOENT, "game.bin"); }), "game.bin");
    EXPECT_EQ(pathOf([] { throw OperationError("changed", "out.bin"); }), "out.bin");
    EXPECT_EQ(pathOf([] { throw IoError(ENOENT); }), "fallback");
    EXPECT_EQ(pathOf([] { throw std::bad_alloc(); }), "fallback");
}

TEST(OtherErrors, CarryTheirTexts) {
    EXPECT_STREQ(ListIndexError(-1).what(), "List index out of bounds (-1)");
    EXPECT_STREQ(ListIndexError(12).what(), "List index out of bounds (12)");
}
