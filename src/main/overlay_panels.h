#pragma once

#include <QColor>
#include <vector>

class QAbstractButton;
class QGroupBox;
class QWidget;
namespace Ui {
class MainWindow;
}

// The four panels that open over the file list, and what each does to the tool bar.
enum class Overlay { About, Gems, SoundEngines, Multi };

struct OverlayPanel {
    Overlay panel;
    QGroupBox* box;
    QAbstractButton* closeButton;  // the "X" at its top right corner
    QColor captionColour;          // of the caption label that stands over the box's title
    std::vector<QWidget*> disabledOnOpen;
    std::vector<QWidget*> enabledOnClose;
};

// In stacking order: a panel later in the table lies above the ones before it.
std::vector<OverlayPanel> MakeOverlayPanels(const Ui::MainWindow& ui);
