#include "main/file_list_box.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>

void FileListBox::mousePressEvent(QMouseEvent* event) {
    QListView::mousePressEvent(event);
    emit pressed(event->button());
}

void FileListBox::mouseDoubleClickEvent(QMouseEvent* event) {
    emit doubleClickedList();
    emit pressed(event->button());
}

void FileListBox::keyPressEvent(QKeyEvent* event) {
    m_pressedKeys.insert(event->key());
    emit keyDown(static_cast<Qt::Key>(event->key()));
    QListView::keyPressEvent(event);
}

void FileListBox::keyReleaseEvent(QKeyEvent* event) {
    QListView::keyReleaseEvent(event);
    if (event->isAutoRepeat() || !m_pressedKeys.remove(event->key())) return;
    emit keyUp(static_cast<Qt::Key>(event->key()));
}

// A key held while the focus leaves is released elsewhere, or here after another window took
// its press: neither release is the list's.
void FileListBox::focusOutEvent(QFocusEvent* event) {
    m_pressedKeys.clear();
    QListView::focusOutEvent(event);
}
