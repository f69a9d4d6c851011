#pragma once

#include <QColor>
#include <vector>

class QAbstractButton;
class QGroupBox;
class QWidget;
namespace Ui {
class MainWindow;
}

// The four panels that open over the file list.
enum class Overlay { About, Gems, SoundEngines, Multi };

struct OverlayPanel {
    Overlay panel;
    QGroupBox* box;
    QAbstractButton* closeButton;  // the "X" at its top right corner
    QColor captionColour;          // of the caption label that stands over the box's title
};

// In stacking order: a panel later in the table lies above the ones before it.
std::vector<OverlayPanel> MakeOverlayPanels(const Ui::MainWindow& ui);

// What waits while any panel is open: the list behind it, whatever changes its folder or acts
// on its files, and whatever opens a panel. Left out are the type filters, which only filter the
// list behind, and minimise and close.
std::vector<QWidget*> HeldWhileAPanelIsOpen(const Ui::MainWindow& ui);
