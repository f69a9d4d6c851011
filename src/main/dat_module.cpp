#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "main/window_dats.h"

namespace tarvelo {

namespace {

// This program's own path, from the kernel rather than argv[0], which the caller sets; empty
// when it cannot be read whole.
std::string OwnPath() {
    std::vector<char> path(256);
    for (;;) {
        const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
        if (length <= 0) return {};
        if (static_cast<std::size_t>(length) < path.size())
            return std::string(path.data(), static_cast<std::size_t>(length));
        if (path.size() >= 65536) return {};
        path.resize(path.size() * 2);
    }
}

void NoteNoDats(const std::string& why) {
    std::fprintf(stderr, "tarvelo: the DAT module, which the DAT line needs, %s\n", why.c_str());
}

}  // namespace

std::string DatModulePath() {
    const std::string self = OwnPath();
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
