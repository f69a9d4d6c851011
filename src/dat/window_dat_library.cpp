/*
 * Loads a folder into a DatLibrary and hands it on behind the WindowDats interface, whose line
 * lookups go straight to the library it owns.
 */
#include "dat/window_dat_library.h"

#include "dat/dat_library.h"

namespace tarvelo::dat {

namespace {

class LibraryDats final : public WindowDats {
  public:
    explicit LibraryDats(std::unique_ptr<DatLibrary> library) : m_library(std::move(library)) {}
    std::string DumpLine(const std::string& path) const override {
        return m_library->DumpLine(path);
    }

  private:
    std::unique_ptr<DatLibrary> m_library;
};

}  // namespace

std::shared_ptr<const WindowDats> LoadWindowDats(const std::string& folder, std::stop_token stop) {
    std::unique_ptr<DatLibrary> library = DatLibrary::LoadFolder(folder, stop);
    // A requested stop gives null whatever was loaded, as does an empty library.
    if (stop.stop_requested() || library->empty()) return nullptr;
    return std::make_shared<LibraryDats>(std::move(library));
}

}  // namespace tarvelo::dat
