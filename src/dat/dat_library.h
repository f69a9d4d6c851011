#pragma once

#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "dat/dat_file.h"
#include "dat/dat_index.h"

namespace tarvelo::dat {

// The DATs of a folder and the index over them: what the window knows of dumps.
class DatLibrary final {
  public:
    // Every DAT in `folder` as LoadDats finds them; a DAT that cannot be read is left out, and
    // a folder that is missing or holds none gives an empty library. Stops early, empty, when
    // `stop` is requested.
    static std::unique_ptr<DatLibrary> LoadFolder(const std::string& folder,
                                                  std::stop_token stop = {});

    bool empty() const { return m_dats.empty(); }
    std::size_t DatCount() const { return m_dats.size(); }

    // "DAT: OK GAME", "DAT: BAD DUMP GAME" or "DAT: unknown" for the image at `path`, by the
    // digests of the plain image it holds; empty for an empty library or a file that cannot
    // be read.
    std::string DumpLine(const std::string& path) const;

  private:
    DatLibrary() = default;

    std::vector<DatFile> m_dats;
    std::unique_ptr<DatIndex> m_index;
};

}  // namespace tarvelo::dat
