#pragma once

#include <string>

#include "platform/byte_file.h"

namespace tarvelo {

// Writes a new version of a file beside it and renames it into place on Commit(),
// so that a failure never leaves the target truncated or half-written.
class ReplacingFile final {
  public:
    // Refuses a target that could not be opened for writing (code 5), before creating anything.
    explicit ReplacingFile(const std::string& target);
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;
    ~ReplacingFile();

    ByteFile& file() { return m_file; }
    const std::string& target() const { return m_target; }
    // Closes the new version and puts it in the target's place.
    void Commit();

  private:
    void CreateTemp();

    std::string m_target;
    std::string m_tempPath;
    ByteFile m_file;
    bool m_committed = false;
};

}  // namespace tarvelo
