#pragma once

#include <QLabel>

// A label that reports every mouse button press on it, the second press of a double click
// included, so that a caption can act like the control it names.
class ClickableLabel final : public QLabel {
    Q_OBJECT

  public:
    using QLabel::QLabel;
    ClickableLabel(const ClickableLabel&) = delete;
    ClickableLabel& operator=(const ClickableLabel&) = delete;

  signals:
    void pressed(Qt::MouseButton button);

  protected:
    void mousePressEvent(QMouseEvent* event) override;
};
