// The information panel, the checksum repair and the SMD conversion.

#include "main/tform1.h"

void TForm1::WireInformationPanel() {}

void TForm1::ListBox1KeyUp(int key) {
    if (key == 8) SpeedButton4Click();
    if (key == 13) ListBox1DblClick();
}

void TForm1::ListBox1MouseDown(Qt::MouseButton) {
    if (SelectedIndex() >= 0) ListBox1KeyUp(0);
}

void TForm1::ListBox1KeyDown(int) {
    if (SelectedIndex() < 0 && ui.ListBox1->count() > 0) SelectItem(0);
}

void TForm1::CheckSumButtonClick() {}

void TForm1::SMDBINButtonClick() {}
