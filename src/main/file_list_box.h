#pragma once

#include <QListWidget>

// The browser's list. It reports presses after it has moved its selection, key presses before
// it handles them, key releases, and a double click as the double click followed by a press.
class FileListBox final : public QListWidget {
    Q_OBJECT

  public:
    using QListWidget::QListWidget;
    FileListBox(const FileListBox&) = delete;
    FileListBox& operator=(const FileListBox&) = delete;

  signals:
    void pressed(Qt::MouseButton button);
    void doubleClickedList();
    void keyDown(int key);
    void keyUp(int key);

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
};

// The key code of a released or pressed key as the handlers know them: 8 Backspace, 13 Enter.
int HandlerKeyCode(int qtKey);
