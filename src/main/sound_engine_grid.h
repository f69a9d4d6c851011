#pragma once

#include <QTableWidget>

// The sound-engine list's grid. Its game titles are fixed cells that are never selected, yet a
// click on a title selects the title's row, and typing finds a game by its title.
class SoundEngineGrid final : public QTableWidget {
    Q_OBJECT

  public:
    explicit SoundEngineGrid(QWidget* parent = nullptr);
    SoundEngineGrid(const SoundEngineGrid&) = delete;
    SoundEngineGrid& operator=(const SoundEngineGrid&) = delete;

    void keyboardSearch(const QString& search) override;

  private:
    // The selection goes through the row's value cell, the one cell of it that can be selected.
    void SelectRow(int row);
};
