#include "main/sound_engine_grid.h"

namespace {

constexpr int kTitleColumn = 0;
constexpr int kValueColumn = 1;

}  // namespace

SoundEngineGrid::SoundEngineGrid(QWidget* parent) : QTableWidget(parent) {
    connect(this, &QTableWidget::cellPressed, this, [this](int row, int column) {
        if (column == kTitleColumn) SelectRow(row);
    });
}

void SoundEngineGrid::keyboardSearch(const QString& search) {
    // The search runs down the current cell's column: put it on the titles for the search.
    const QModelIndex current = currentIndex();
    if (current.isValid())
        selectionModel()->setCurrentIndex(current.siblingAtColumn(kTitleColumn),
                                          QItemSelectionModel::NoUpdate);
    QTableWidget::keyboardSearch(search);
    if (currentIndex().isValid()) SelectRow(currentIndex().row());
}

void SoundEngineGrid::SelectRow(int row) {
    setCurrentCell(row, kValueColumn);
}
