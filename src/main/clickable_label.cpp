#include "main/clickable_label.h"

#include <QMouseEvent>

void ClickableLabel::mousePressEvent(QMouseEvent* event) {
    // Taken here: the press must not reach the widget below as well.
    event->accept();
    emit pressed(event->button());
}
