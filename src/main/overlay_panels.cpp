#include "main/overlay_panels.h"

#include "ui_main_window.h"

std::vector<OverlayPanel> MakeOverlayPanels(const Ui::MainWindow& ui) {
    return {
        {Overlay::About, ui.aboutPanel, ui.aboutCloseButton, QColor(255, 0, 0)},
        {Overlay::Gems, ui.gemsPanel, ui.gemsCloseButton, QColor(0, 255, 0)},
        {Overlay::SoundEngines, ui.soundEnginePanel, ui.soundEngineCloseButton,
         QColor(255, 255, 0)},
        {Overlay::Multi, ui.multiPanel, ui.multiCloseButton, QColor(128, 128, 255)},
    };
}

std::vector<QWidget*> HeldWhileAPanelIsOpen(const Ui::MainWindow& ui) {
    return {ui.fileList,     ui.driveBox,          ui.parentFolderButton, ui.rootFolderButton,
            ui.deleteButton, ui.checksumButton,    ui.smdToBinButton,     ui.gemsFixButton,
            ui.multiButton,  ui.soundEngineButton, ui.aboutButton};
}
