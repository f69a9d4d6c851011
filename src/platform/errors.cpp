#include "platform/errors.h"

#include <cerrno>
#include <cstdio>
#include <exception>
#include <new>

namespace tarvelo {

namespace {

std::string NumberedIoText(int code) {
    char text[32];
    std::snprintf(text, sizeof text, "I/O error %d", code);
    return text;
}

// The program's own code for an errno value, or -1 when it has none.
int OwnCodeOfErrno(int err) {
    switch (err) {
        case ENOENT:
            return io_code::kFileNotFound;
        case ENOTDIR:
        case ENAMETOOLONG:
        case EINVAL:
            return io_code::kInvalidFilename;
        case EMFILE:
        case ENFILE:
            return io_code::kTooManyOpenFiles;
        case EACCES:
        case EPERM:
        case EISDIR:
        case EROFS:
            return io_code::kAccessDenied;
        case ENOSPC:
        case EDQUOT:
            return io_code::kDiskFull;
        case EFBIG:
            return io_code::kFileTooLarge;
        default:
            return -1;
    }
}

}  // namespace

std::string IoErrorText(int code) {
    switch (code) {
        case io_code::kFileNotFound:
            return "File not found";
        case io_code::kInvalidFilename:
            return "Invalid filename";
        case io_code::kTooManyOpenFiles:
            return "Too many open files";
        case io_code::kAccessDenied:
            return "File access denied";
        case io_code::kFileTooLarge:
            return "File too large";
        case io_code::kReadBeyondEnd:
            return "Read beyond end of file";
        case io_code::kDiskFull:
            return "Disk full";
        case io_code::kInvalidNumericInput:
            return "Invalid numeric input";
        case ELOOP:
            return "Too many levels of links";
        default:
            return NumberedIoText(code);
    }
}

int IoCodeFromErrno(int err) {
    int own = OwnCodeOfErrno(err);
    return own >= 0 ? own : err;
}

void ThrowLastIoError() {
    int err = errno;
    int own = OwnCodeOfErrno(err);
    // EIO is 5 and ENETDOWN 100: an unmapped errno keeps its number but must not borrow the
    // text of the program's code that happens to share it.
    if (own < 0) throw IoError(err, err == ELOOP ? IoErrorText(err) : NumberedIoText(err));
    throw IoError(own);
}

IoError::IoError(int code) : TarveloError(IoErrorText(code)), m_code(code) {}

IoError::IoError(int code, const std::string& message) : TarveloError(message), m_code(code) {}

static std::string ListIndexText(int index) {
    char text[48];
    std::snprintf(text, sizeof text, "List index out of bounds (%d)", index);
    return text;
}

ListIndexError::ListIndexError(int index) : TarveloError(ListIndexText(index)) {}

FocusError::FocusError() : TarveloError("Cannot focus a disabled or invisible window") {}

std::string CurrentErrorText() {
    try {
        throw;
    } catch (const std::bad_alloc&) {
        // A whole image held in memory may not fit.
        return "Out of memory";
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "Unknown error";
    }
}

}  // namespace tarvelo
