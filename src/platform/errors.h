#pragma once

#include <cerrno>
#include <stdexcept>
#include <string>
#include <utility>

namespace tarvelo {

// Base of every error the program reports to the user; the form's guard shows what(). `path`
// names the file it concerns, where one does, so that no caller guesses it from the step it
// was in.
class TarveloError : public std::runtime_error {
  public:
    explicit TarveloError(const std::string& message, std::string path = {})
        : std::runtime_error(message), m_path(std::move(path)) {}
    const std::string& path() const { return m_path; }

  private:
    std::string m_path;
};

// A failure of the file services: the errno it came from, or one of the program's own codes
// (io_code) where no errno describes it, and the path it concerns (empty where none does).
// what() is the program's text for the code.
class IoError final : public TarveloError {
  public:
    explicit IoError(int code, std::string path = {});
    int code() const { return m_code; }

  private:
    int m_code;
};

// Text that is no number ("'%s' is not a valid floating point value").
class ConvertError final : public TarveloError {
  public:
    using TarveloError::TarveloError;
};

// Reading a list item that does not exist ("List index out of bounds (%d)").
class ListIndexError final : public TarveloError {
  public:
    explicit ListIndexError(int index);
};

// Anything else that stops an operation with a message of its own.
class OperationError final : public TarveloError {
  public:
    using TarveloError::TarveloError;
};

// The program's own codes start above every errno (the kernel's end at 4095), so that a code
// says by itself which it is: ENETDOWN (100) is not "Read beyond end of file".
namespace io_code {
inline constexpr int kFirstOwn = 0x10000;
// Refused by the program's own rule: a read-only file opened for writing, a folder or device
// where a file was expected, a target that names no file.
inline constexpr int kAccessDenied = kFirstOwn + 5;
// A read that delivers fewer bytes than asked.
inline constexpr int kReadBeyondEnd = kFirstOwn + 100;
// A write that puts nothing.
inline constexpr int kDiskFull = kFirstOwn + 101;
inline constexpr int kInvalidNumericInput = kFirstOwn + 106;
}  // namespace io_code

// The program's text for an errno or one of its own codes.
std::string IoErrorText(int code);

// Throws the IoError of errno as it stands, for `path`.
[[noreturn]] void ThrowLastIoError(const std::string& path = {});

// The message of the exception being handled, as the program words it; call it in a catch.
std::string CurrentErrorText();

// The path the exception being handled names, or `otherwise` where it names none; call it in
// a catch.
std::string CurrentErrorPath(const std::string& otherwise);

}  // namespace tarvelo
