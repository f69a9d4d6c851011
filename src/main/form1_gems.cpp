// The GEMS Fix panel.

#include "main/tform1.h"

void TForm1::WireFixBox() {}
void TForm1::FillPresetBox() {}
void TForm1::FixButtonClick() {}
void TForm1::SpeedButton2Click() {}
void TForm1::SpeedButton5Click() {}
void TForm1::SpeedButton6Click() {}
void TForm1::SpeedButton7Click() {}
void TForm1::PresetBoxChange() {}
void TForm1::In_EditChange() {}
