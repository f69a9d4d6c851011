#pragma once

#include <stdexcept>
#include <string>

namespace tarvelo {

// Base of every error the program reports to the user; the form's guard shows what().
class TarveloError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A failure of the file services, carrying the program's code for it.
class IoError final : public TarveloError {
  public:
    explicit IoError(int code);
    IoError(int code, const std::string& message);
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

// Giving the focus to a disabled control.
class FocusError final : public TarveloError {
  public:
    FocusError();
};

// Anything else that stops an operation with a message of its own.
class OperationError final : public TarveloError {
  public:
    using TarveloError::TarveloError;
};

namespace io_code {
inline constexpr int kFileNotFound = 2;
inline constexpr int kInvalidFilename = 3;
inline constexpr int kTooManyOpenFiles = 4;
inline constexpr int kAccessDenied = 5;
inline constexpr int kFileTooLarge = 27;  // EFBIG
inline constexpr int kReadBeyondEnd = 100;
inline constexpr int kDiskFull = 101;
inline constexpr int kInvalidNumericInput = 106;
}  // namespace io_code

// The program's text for an I/O error code.
std::string IoErrorText(int code);

// The program's code for an errno value.
int IoCodeFromErrno(int err);

// Throws the IoError that matches errno as it stands.
[[noreturn]] void ThrowLastIoError();

// The message of the exception being handled, as the program words it; call it in a catch.
std::string CurrentErrorText();

}  // namespace tarvelo
