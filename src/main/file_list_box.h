#pragma once

#include <QListView>
#include <QSet>

// The browser's list. It reports presses after it has moved its selection, key presses before
// it handles them, key releases, and a double click as the double click followed by a press.
// A release is reported only for a key whose press the list received: the Enter or Escape that
// closes a message box or a dialog is pressed there, and its release is none of the list's.
class FileListBox final : public QListView {
    Q_OBJECT

  public:
    using QListView::QListView;
    FileListBox(const FileListBox&) = delete;
    FileListBox& operator=(const FileListBox&) = delete;

  signals:
    void pressed(Qt::MouseButton button);
    void doubleClickedList();
    void keyDown(Qt::Key key);
    void keyUp(Qt::Key key);

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

  private:
    // The keys pressed in the list and not yet released.
    QSet<int> m_pressedKeys;
};
