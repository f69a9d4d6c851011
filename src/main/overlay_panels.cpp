#include "main/overlay_panels.h"

#include "ui_main_window.h"

std::vector<OverlayPanel> MakeOverlayPanels(const Ui::MainWindow& ui) {
    const std::vector<QWidget*> taskButtons = {
        ui.aboutButton,   ui.parentFolderButton, ui.rootFolderButton,
        ui.deleteButton,  ui.checksumButton,     ui.soundEngineButton,
        ui.gemsFixButton, ui.multiButton,        ui.smdToBinButton};
    return {
        {Overlay::About,
         ui.aboutPanel,
         ui.aboutCloseButton,
         QColor(255, 0, 0),
         {ui.multiButton, ui.soundEngineButton, ui.gemsFixButton, ui.deleteButton, ui.fileList,
          ui.checksumButton, ui.smdToBinButton},
         {ui.fileList, ui.multiButton, ui.soundEngineButton}},
        {Overlay::Gems,
         ui.gemsPanel,
         ui.gemsCloseButton,
         QColor(0, 255, 0),
         {ui.aboutButton, ui.deleteButton, ui.checksumButton, ui.soundEngineButton,
          ui.smdToBinButton},
         {ui.soundEngineButton, ui.aboutButton, ui.fileList}},
        {Overlay::SoundEngines,
         ui.soundEnginePanel,
         ui.soundEngineCloseButton,
         QColor(255, 255, 0),
         taskButtons,
         {ui.fileList, ui.multiButton, ui.soundEngineButton, ui.aboutButton}},
        {Overlay::Multi,
         ui.multiPanel,
         ui.multiCloseButton,
         QColor(128, 128, 255),
         taskButtons,
         {ui.multiButton, ui.fileList, ui.soundEngineButton, ui.aboutButton}},
    };
}
