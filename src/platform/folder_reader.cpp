#include "platform/folder_reader.h"

#include <cerrno>
#include <cstring>

namespace tarvelo {

FolderReader::FolderReader(const std::string& folder) : m_dir(::opendir(folder.c_str())) {}

FolderReader::FolderReader(UniqueFd folder) {
    if (!folder) return;
    m_dir.reset(::fdopendir(folder.get()));
    // The listing owns the descriptor from now on.
    if (m_dir) folder.Release();
}

int FolderReader::fd() const {
    return m_dir ? ::dirfd(m_dir.get()) : -1;
}

const dirent* FolderReader::Next() {
    if (!m_dir) return nullptr;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(m_dir.get());
        if (entry == nullptr) return nullptr;
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0) return entry;
    }
}

}  // namespace tarvelo
