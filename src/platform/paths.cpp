#include "platform/paths.h"

namespace tarvelo {

std::string JoinPath(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    if (folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

std::string ExtensionOf(const std::string& path) {
    std::string::size_type slash = path.rfind('/');
    std::string::size_type start = slash == std::string::npos ? 0 : slash + 1;
    std::string::size_type dot = path.rfind('.');
    if (dot == std::string::npos || dot < start) return {};
    return path.substr(dot);
}

std::string WithoutExtension(const std::string& path) {
    return path.substr(0, path.size() - ExtensionOf(path).size());
}

std::string UpperAscii(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

bool PathHolds(const std::string& folder, const std::string& path) {
    std::string f = folder;
    while (f.size() > 1 && f.back() == '/') f.pop_back();
    if (f.empty() || path.empty()) return false;
    if (f == "/") return path.front() == '/';
    return path.compare(0, f.size(), f) == 0 && (path.size() == f.size() || path[f.size()] == '/');
}

std::string LastComponent(const std::string& path) {
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    std::string::size_type slash = trimmed.rfind('/');
    if (slash == std::string::npos) return trimmed;
    return trimmed.substr(slash + 1);
}

}  // namespace tarvelo
