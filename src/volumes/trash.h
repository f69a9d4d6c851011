#pragma once

#include <string>

namespace tarvelo {

// Moves a file into the trash of its volume, so that the file manager can put it back; where the
// volume has no trash the file is deleted. Folders, read-only files and what cannot be read are
// left alone. `path` is absolute and named by its bytes, whatever their encoding. True when the
// file is gone.
bool TrashOrDeleteFile(const std::string& path);

}  // namespace tarvelo
