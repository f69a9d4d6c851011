#include "main/fit_path_to_width.h"

#include <QStringList>

QString FitPathToWidth(const QString& path, const TextWidth& width, int maxWidth) {
    if (width(path) <= maxWidth) return path;
    const bool rooted = path.startsWith('/');
    QStringList parts = path.split('/', Qt::SkipEmptyParts);
    if (parts.isEmpty()) return path;
    const QString last = parts.takeLast();
    const QString root = rooted ? QStringLiteral("/") : QString();
    // Drop folders from the left, keeping those to the right of the "...".
    for (int dropped = 1; dropped <= parts.size(); ++dropped) {
        QStringList kept = parts.mid(dropped);
        kept.prepend(QStringLiteral("..."));
        kept.append(last);
        const QString candidate = root + kept.join('/');
        if (width(candidate) <= maxWidth) return candidate;
    }
    const QString withoutRoot = QStringLiteral(".../") + last;
    if (width(withoutRoot) <= maxWidth) return withoutRoot;
    return last;
}
