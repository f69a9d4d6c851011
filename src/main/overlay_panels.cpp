#include "main/overlay_panels.h"

#include "ui_tform1.h"

std::vector<OverlayPanel> MakeOverlayPanels(const Ui::TForm1& ui) {
    const std::vector<QWidget*> taskButtons = {
        ui.SpeedButton13, ui.SpeedButton4, ui.SpeedButton8, ui.DelButton,   ui.CheckSumButton,
        ui.SEListButton,  ui.FixButton,    ui.MultiButton,  ui.SMDBINButton};
    return {
        {Overlay::About,
         ui.AboutBox,
         ui.SpeedButton15,
         QColor(255, 0, 0),
         {ui.MultiButton, ui.SEListButton, ui.FixButton, ui.DelButton, ui.ListBox1,
          ui.CheckSumButton, ui.SMDBINButton},
         {ui.ListBox1, ui.MultiButton, ui.SEListButton}},
        {Overlay::Fix,
         ui.FixBox,
         ui.SpeedButton2,
         QColor(0, 255, 0),
         {ui.SpeedButton13, ui.DelButton, ui.CheckSumButton, ui.SEListButton, ui.SMDBINButton},
         {ui.SEListButton, ui.SpeedButton13, ui.ListBox1}},
        {Overlay::SEList,
         ui.SEListBox,
         ui.SpeedButton10,
         QColor(255, 255, 0),
         taskButtons,
         {ui.ListBox1, ui.MultiButton, ui.SEListButton, ui.SpeedButton13}},
        {Overlay::Multi,
         ui.MultiBox,
         ui.SpeedButton11,
         QColor(128, 128, 255),
         taskButtons,
         {ui.MultiButton, ui.ListBox1, ui.SEListButton, ui.SpeedButton13}},
    };
}
