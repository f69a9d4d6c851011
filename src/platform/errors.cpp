#include "platform/errors.h"

#include <cerrno>
#include <cstdio>
#include <exception>
#include <new>
#include <utility>

namespace tarvelo {

namespace {

std::string NumberedIoText(int code) {
    char text[32];
    std::snprintf(text, sizeof text, "I/O error %d", code);
    return text;
}

}  // namespace

std::string IoErrorText(int code) {
    switch (code) {
        case ENOENT:
            return "File not found";
        case ENOTDIR:
        case ENAMETOOLONG:
        case EINVAL:
            return "Invalid filename";
        case EMFILE:
        case ENFILE:
            return "Too many open files";
        case EACCES:
        case EPERM:
        case EISDIR:
        case EROFS:
        case io_code::kAccessDenied:
            return "File access denied";
        case EFBIG:
            return "File too large";
        case io_code::kReadBeyondEnd:
            return "Read beyond end of file";
        case ENOSPC:
        case EDQUOT:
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

void ThrowLastIoError(const std::string& path) {
    throw IoError(errno, path);
}

IoError::IoError(int code, std::string path)
    : TarveloError(IoErrorText(code), std::move(path)), m_code(code) {}

static std::string ListIndexText(int index) {
    char text[48];
    std::snprintf(text, sizeof text, "List index out of bounds (%d)", index);
    return text;
}

ListIndexError::ListIndexError(int index) : TarveloError(ListIndexText(index)) {}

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

std::string CurrentErrorPath(const std::string& otherwise) {
    try {
        throw;
    } catch (const TarveloError& error) {
        return error.path().empty() ? otherwise : error.path();
    } catch (...) {
        return otherwise;
    }
}

}  // namespace tarvelo
