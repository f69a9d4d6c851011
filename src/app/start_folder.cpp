#include "app/start_folder.h"

#include <string_view>

namespace {

std::string WithoutTrailingSeparators(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// `path` is `prefix` + "/" + one more component, and nothing after it.
bool IsChildOf(std::string_view path, std::string_view prefix) {
    if (path.size() <= prefix.size() + 1 || path.substr(0, prefix.size()) != prefix ||
        path[prefix.size()] != '/')
        return false;
    return path.find('/', prefix.size() + 1) == std::string_view::npos;
}

bool StartsWithFolder(std::string_view path, std::string_view folder) {
    return path.size() > folder.size() && path.substr(0, folder.size()) == folder &&
           path[folder.size()] == '/';
}

}  // namespace

bool IsInstalledProgramFolder(const std::string& folder, const std::string& home) {
    const std::string path = WithoutTrailingSeparators(folder);
    for (const char* exact : {"/bin", "/sbin", "/usr", "/snap/bin", "/app/bin"})
        if (path == exact) return true;
    // Everything under /usr is the system's or the administrator's, except sources built there.
    if (StartsWithFolder(path, "/usr") && !StartsWithFolder(path, "/usr/src") &&
        !StartsWithFolder(path, "/usr/local/src") && path != "/usr/src" && path != "/usr/local/src")
        return true;
    // Packages of their own: /opt/NAME or /opt/NAME/bin, /nix/store/HASH-NAME/bin.
    if (IsChildOf(path, "/opt")) return true;
    const std::string_view view(path);
    if (view.size() > 4 && view.substr(view.size() - 4) == "/bin") {
        const std::string_view package = view.substr(0, view.size() - 4);
        if (IsChildOf(package, "/opt") || IsChildOf(package, "/nix/store")) return true;
    }
    const std::string user = WithoutTrailingSeparators(home);
    if (!user.empty() && user != "/")
        for (const char* bin : {"/.local/bin", "/bin"})
            if (path == user + bin) return true;
    return false;
}

StartPlace ChooseStartPlace(const std::string& argument, ArgumentKind kind,
                            const std::string& programFolder, const std::string& home) {
    switch (kind) {
        case ArgumentKind::Folder:
        case ArgumentKind::Unreadable:
            return {argument, {}};
        case ArgumentKind::File: {
            const std::string file = WithoutTrailingSeparators(argument);
            const std::size_t slash = file.rfind('/');
            if (slash == std::string::npos) return {".", file};
            return {slash == 0 ? "/" : file.substr(0, slash), file.substr(slash + 1)};
        }
        case ArgumentKind::None:
        case ArgumentKind::Missing:
            break;
    }
    if (IsInstalledProgramFolder(programFolder, home) && !home.empty()) return {home, {}};
    return {programFolder, {}};
}
