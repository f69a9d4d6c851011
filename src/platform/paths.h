#pragma once

#include <string>

namespace tarvelo {

// Paths are byte strings as the file system gives them; nothing here decodes them.

// folder + "/" + name, without doubling the separator (at "/" the path of x is "/x").
std::string JoinPath(const std::string& folder, const std::string& name);

// From the last point after the last separator to the end, point included; empty when none.
std::string ExtensionOf(const std::string& path);

// The path without ExtensionOf(path).
std::string WithoutExtension(const std::string& path);

// The letters a to z in upper case, every other byte unchanged.
std::string UpperAscii(std::string text);

// `folder` is `path` or one of its ancestors, compared by whole components.
bool PathHolds(const std::string& folder, const std::string& path);

// The last component of a path ("/a/b" gives "b", "/" gives "").
std::string LastComponent(const std::string& path);

}  // namespace tarvelo
