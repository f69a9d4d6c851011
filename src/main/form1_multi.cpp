// The Multi-ROM panel and its image writer.

#include "main/tform1.h"

void TForm1::WireMultiBox() {}
void TForm1::MultiButtonClick() {}
void TForm1::SpeedButton11Click() {}
void TForm1::SpeedButton12Click() {}
void TForm1::SpeedButton14Click() {}
void TForm1::SpeedButton16Click() {}
void TForm1::SpeedButton17Click() {}
void TForm1::ListBox2Click() {}
void TForm1::Label15Click() {}
void TForm1::Label16Click() {}
void TForm1::SpeedButton9Click() {}
