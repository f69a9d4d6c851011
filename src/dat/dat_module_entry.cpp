// The DAT module's exported names (main/window_dats.h); everything else in it stays hidden.

#include "dat/window_dat_library.h"

extern "C" {

[[gnu::visibility("default")]] extern const char tarvelo_dat_module_version[];
const char tarvelo_dat_module_version[] = TARVELO_VERSION;

[[gnu::visibility("default")]] tarvelo::WindowDatsLoader tarvelo_dat_module_loader() {
    return &tarvelo::dat::LoadWindowDats;
}
}
