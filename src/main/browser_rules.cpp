#include "main/browser_rules.h"

#include <QPainter>

#include "rom/file_kind.h"

using tarvelo::ImageName;
using tarvelo::ImageNameOf;

bool PassesFilters(const std::string& name, ListingFilters filters) {
    const ImageName kind = ImageNameOf(name);
    if (filters.binAndGen && kind == ImageName::kPlain) return true;
    if (filters.smd && kind == ImageName::kSmd) return true;
    return !filters.binAndGen && !filters.smd;
}

QColor ItemBackground(int index) {
    return index % 2 == 0 ? QColor(0, 0, 0) : QColor(4, 4, 4);
}

QColor ItemTextColour(const std::string& name, bool isFolder) {
    if (isFolder) return {255, 128, 0};
    const ImageName kind = ImageNameOf(name);
    if (kind == ImageName::kPlain) return {0, 128, 255};
    if (kind == ImageName::kSmd) return {255, 0, 0};
    return {200, 200, 200};
}

FileListDelegate::FileListDelegate(Painter painter, QObject* parent)
    : QStyledItemDelegate(parent), m_painter(std::move(painter)) {}

void FileListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    painter->save();
    m_painter(painter, index.row(), option.rect, option.state);
    painter->restore();
}

QSize FileListDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return {option.rect.width(), kListItemHeight};
}
