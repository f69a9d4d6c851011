#pragma once

#include <QColor>
#include <QStyledItemDelegate>
#include <cstdint>
#include <functional>
#include <string>

// Which files the type filters let through: with both off every file, else those they name.
struct ListingFilters {
    bool binAndGen = true;  // binGenFilter
    bool smd = true;        // smdFilter
};
bool PassesFilters(const std::string& name, ListingFilters filters);

// Items alternate between two near-black backgrounds.
QColor ItemBackground(int index);
// A folder is drawn as a folder, whatever its name; a file by its extension.
QColor ItemTextColour(const std::string& name, bool isFolder);

// Hands the painting of each list item to the form.
class FileListDelegate final : public QStyledItemDelegate {
  public:
    using Painter = std::function<void(QPainter*, int, const QRect&, QStyle::State)>;
    FileListDelegate(Painter painter, QObject* parent);
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  private:
    Painter m_painter;
};

// Every item is this many pixels high.
inline constexpr int kListItemHeight = 16;
// An item's text starts this far in: clear of the focus frame on the item's edge.
inline constexpr int kListItemTextIndent = 2;
