#include "main/selection_list_box.h"

#include <QKeyEvent>
#include <QMouseEvent>

int SelectionListBox::SelectedRow() const {
    const QList<QListWidgetItem*> selected = selectedItems();
    return selected.isEmpty() ? -1 : row(selected.first());
}

void SelectionListBox::Report() {
    m_reportedRow = SelectedRow();
    emit selectedByUser();
}

void SelectionListBox::mousePressEvent(QMouseEvent* event) {
    const int before = SelectedRow();
    QListWidget::mousePressEvent(event);
    if (indexAt(event->position().toPoint()).isValid() || SelectedRow() != before)
        Report();
    else
        m_reportedRow = before;  // the program may have moved the selection since the last report
}

void SelectionListBox::mouseReleaseEvent(QMouseEvent* event) {
    QListWidget::mouseReleaseEvent(event);
    if (SelectedRow() != m_reportedRow) Report();
}

void SelectionListBox::keyPressEvent(QKeyEvent* event) {
    const int before = SelectedRow();
    QListWidget::keyPressEvent(event);
    if (SelectedRow() != before) Report();
}
