// The About panel, the sound-engine list and the title animation.

#include "main/tform1.h"

void TForm1::WireAboutAndSoundEngines() {}
void TForm1::SetAboutText() {}
void TForm1::SpeedButton13Click() {}
void TForm1::SpeedButton15Click() {}
void TForm1::SEListButtonClick() {}
void TForm1::SpeedButton10Click() {}
void TForm1::Timer1Timer() {}
