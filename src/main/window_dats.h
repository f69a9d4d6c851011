#pragma once

#include <memory>
#include <stop_token>
#include <string>

namespace tarvelo {

// What the window knows of dumps: the DATs of one folder. No Qt and no DAT code: the window
// reaches the DAT library through the DAT module, opened after its first paint, so that the DAT
// code and the libraries it needs are no part of the window's start.
class WindowDats {
  public:
    virtual ~WindowDats() = default;

    // "DAT: OK GAME", "DAT: BAD DUMP GAME" or "DAT: unknown" for the image at `path`; empty for
    // a file that cannot be read.
    virtual std::string DumpLine(const std::string& path) const = 0;
};

// The DATs of `folder`; null when it holds none or `stop` was requested.
using WindowDatsLoader = std::shared_ptr<const WindowDats> (*)(const std::string& folder,
                                                               std::stop_token stop);

// The DAT module's two exported names: the version it was built as (a C string), checked before
// anything else of it is used, and a function without arguments that returns its loader.
inline constexpr char kDatModuleVersionSymbol[] = "tarvelo_dat_module_version";
inline constexpr char kDatModuleLoaderSymbol[] = "tarvelo_dat_module_loader";

// The module's loader, opened where this program finds it (DatModulePath); null, with one note on
// standard error, when the module is missing, cannot be opened or is of another version. The
// module stays open: the DATs it loads live as long as the window.
WindowDatsLoader OpenDatModule();

// In the build tree, the module built there; once installed, only the one under the package's
// private library folder, so that an installed window never opens a copy that lies beside it.
std::string DatModulePath();

}  // namespace tarvelo
