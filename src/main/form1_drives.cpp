// Drives, the root folder and deletion.

#include "main/tform1.h"

void TForm1::WireDrives() {}
void TForm1::FillDiskBox() {}
void TForm1::DiskBoxChange() {}
void TForm1::SpeedButton8Click() {}
void TForm1::DelButtonClick() {}
