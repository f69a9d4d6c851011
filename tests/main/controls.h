#pragma once

// The window's controls by what they do, each with the designer name the form gives it.

namespace tarvelo::test {

// Window frame
constexpr auto kClientArea = "ClientArea";
constexpr auto kTitleStrip = "Label1";
constexpr auto kTitleWave = "Label2";
constexpr auto kTitleTimer = "Timer1";
constexpr auto kCloseWindowButton = "SpeedButton1";
constexpr auto kMinimizeButton = "SpeedButton3";

// Tool bar
constexpr auto kParentFolderButton = "SpeedButton4";
constexpr auto kRootFolderButton = "SpeedButton8";
constexpr auto kDeleteButton = "DelButton";
constexpr auto kChecksumButton = "CheckSumButton";
constexpr auto kMultiButton = "MultiButton";
constexpr auto kSmdToBinButton = "SMDBINButton";
constexpr auto kGemsFixButton = "FixButton";
constexpr auto kSoundEngineButton = "SEListButton";
constexpr auto kAboutButton = "SpeedButton13";

// Browser, information panel, status bar
constexpr auto kFileList = "ListBox1";
constexpr auto kInfoPanel = "Panel1";
constexpr auto kInfoText = "Label3";
constexpr auto kBinGenFilter = "CheckBox1";
constexpr auto kSmdFilter = "CheckBox5";
constexpr auto kPathLabel = "Label4";
constexpr auto kDriveBox = "DiskBox";

// The panels over the list, in stacking order
constexpr auto kAboutPanel = "AboutBox";
constexpr auto kGemsPanel = "FixBox";
constexpr auto kSoundEnginePanel = "SEListBox";
constexpr auto kMultiPanel = "MultiBox";
constexpr const char* kOverlayPanels[] = {kAboutPanel, kGemsPanel, kSoundEnginePanel, kMultiPanel};

// About panel and sound-engine list
constexpr auto kAboutCloseButton = "SpeedButton15";
constexpr auto kAboutText = "Label25";
constexpr auto kSoundEngineCloseButton = "SpeedButton10";
constexpr auto kSoundEngineNote = "Label11";
constexpr auto kSoundEngineGrid = "ValueListEditor1";

// GEMS panel
constexpr auto kGemsCloseButton = "SpeedButton2";
constexpr auto kGemsInputButton = "SpeedButton5";
constexpr auto kGemsOutputButton = "SpeedButton6";
constexpr auto kGemsRunButton = "SpeedButton7";
constexpr auto kGemsInputEdit = "In_Edit";
constexpr auto kGemsOutputEdit = "Out_Edit";
constexpr auto kGemsPresetBox = "PresetBox";
constexpr auto kGemsFmScale = "FMBox";
constexpr auto kGemsPsgScale = "PSGBox";
constexpr auto kGemsFmUpDown = "UpDown1";
constexpr auto kGemsPsgUpDown = "UpDown2";
constexpr auto kGemsChecksumBox = "CheckBox2";
constexpr auto kGemsChecksumCaption = "Label10";
constexpr auto kGemsProgress = "ProgressBar1";

// Multi-ROM panel
constexpr auto kMultiCloseButton = "SpeedButton11";
constexpr auto kMultiAddButton = "SpeedButton12";
constexpr auto kMultiRemoveButton = "SpeedButton14";
constexpr auto kMultiUpButton = "SpeedButton16";
constexpr auto kMultiDownButton = "SpeedButton17";
constexpr auto kMultiMakeButton = "SpeedButton9";
constexpr auto kMultiGameList = "ListBox2";
constexpr auto kMultiFixCrcBox = "CheckBox3";
constexpr auto kMultiFixCrcCaption = "Label15";
constexpr auto kMultiSwapBox = "CheckBox4";
constexpr auto kMultiSwapCaption = "Label16";
constexpr auto kMultiSizeText = "Label14";
constexpr auto kMultiMap = "Image1";

}  // namespace tarvelo::test
