#pragma once

#include <QListWidget>

// A single-selection list that reports the selections the user makes, by mouse or keyboard,
// and stays silent when the program sets the selection.
class SelectionListBox final : public QListWidget {
    Q_OBJECT

  public:
    using QListWidget::QListWidget;
    SelectionListBox(const SelectionListBox&) = delete;
    SelectionListBox& operator=(const SelectionListBox&) = delete;

    // The selected row, -1 when nothing is selected.
    int SelectedRow() const;

  signals:
    // A press on an entry (also on the one already selected), or a selection moved by the
    // keyboard or by dragging.
    void selectedByUser();

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    // The selection as last reported, so that a drag reports where it ended once.
    int m_reportedRow = -1;
    void Report();
};
