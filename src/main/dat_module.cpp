#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "main/window_dats.h"
#include "platform/folders.h"

namespace tarvelo {

namespace {

void NoteNoDats(const std::string& why) {
    std::fprintf(stderr, "tarvelo: the DAT module, which the DAT line needs, %s\n", why.c_str());
}

}  // namespace

std::string DatModulePath() {
    const std::string self = RunningProgramPath();
    if (self.empty()) return {};
    // The window, its tests and its benchmarks all run from inside the build tree.
    if (self.starts_with(TARVELO_BUILD_ROOT "/")) return TARVELO_DAT_MODULE_IN_BUILD;
    return self.substr(0, self.rfind('/')) + "/" + TARVELO_DAT_MODULE_FROM_BIN;
}

WindowDatsLoader OpenDatModule() {
    const std::string path = DatModulePath();
    if (path.empty()) {
        NoteNoDats("cannot be found: this program's own path cannot be read");
        return nullptr;
    }
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        const char* error = ::dlerror();
        NoteNoDats("cannot be opened: " + std::string(error != nullptr ? error : path));
        return nullptr;
    }
    const auto* version = static_cast<const char*>(::dlsym(module, kDatModuleVersionSymbol));
    const auto loader =
        reinterpret_cast<WindowDatsLoader (*)()>(::dlsym(module, kDatModuleLoaderSymbol));
    if (version == nullptr || loader == nullptr || std::strcmp(version, TARVELO_VERSION) != 0) {
        NoteNoDats(path + " is not of version " TARVELO_VERSION);
        ::dlclose(module);
        return nullptr;
    }
    return loader();
}

}  // namespace tarvelo
