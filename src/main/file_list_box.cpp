#include "main/file_list_box.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>

int HandlerKeyCode(int qtKey) {
    switch (qtKey) {
        case Qt::Key_Backspace:
            return 8;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return 13;
        case Qt::Key_Left:
            return 37;
        case Qt::Key_Up:
            return 38;
        case Qt::Key_Right:
            return 39;
        case Qt::Key_Down:
            return 40;
        case Qt::Key_PageUp:
            return 33;
        case Qt::Key_PageDown:
            return 34;
        case Qt::Key_End:
            return 35;
        case Qt::Key_Home:
            return 36;
        default:
            return qtKey >= 0x20 && qtKey < 0x7F ? qtKey : 0xFF;
    }
}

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
    emit keyDown(HandlerKeyCode(event->key()));
    QListView::keyPressEvent(event);
}

void FileListBox::keyReleaseEvent(QKeyEvent* event) {
    QListView::keyReleaseEvent(event);
    if (event->isAutoRepeat() || !m_pressedKeys.remove(event->key())) return;
    emit keyUp(HandlerKeyCode(event->key()));
}

// A key held while the focus leaves is released elsewhere, or here after another window took
// its press: neither release is the list's.
void FileListBox::focusOutEvent(QFocusEvent* event) {
    m_pressedKeys.clear();
    QListView::focusOutEvent(event);
}
