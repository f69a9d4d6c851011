#pragma once

#include <QString>
#include <functional>

// Measures a text in pixels (the font's metrics in the window, a fixed width in tests).
using TextWidth = std::function<int(const QString&)>;

// The path whole when it fits maxWidth; otherwise the folders after the root replaced from the
// left by one "..." element, one more at a time, until a form fits; then "..." and the last
// name without the root; last of all the bare last name, fitting or not.
// "/a/b/c/d" becomes "/.../b/c/d", "/.../c/d", "/.../d", ".../d" and "d" in turn.
QString FitPathToWidth(const QString& path, const TextWidth& width, int maxWidth);
