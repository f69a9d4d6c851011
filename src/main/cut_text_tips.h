#pragma once

#include <QString>

class QAbstractItemView;
class QLabel;
class QWidget;

// A text that its control cuts at an edge shows whole in a tool tip when hovered; a text that
// fits shows none.

// For a text the program shortened to fit (a path): the whole text is the tip when they differ.
void SetWholeTextTip(QWidget& control, const QString& shown, const QString& whole);

// For a plain-text label of lines that its width clips: the line under the pointer.
void TipCutLines(QLabel& label);

// For an item view whose items' texts their cells clip or elide: the item under the pointer.
// The margins: the room the item's drawing leaves left and right of its text.
void TipCutItems(QAbstractItemView& view, int leftMargin, int rightMargin);

// The margins Qt's own item drawing leaves on each side of an item's text in `view`.
int StyledItemTextMargin(const QAbstractItemView& view);
