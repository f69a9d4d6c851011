#pragma once

// The window's controls by what they do, each with the designer name the form gives it.

namespace tarvelo::test {

// Window frame
constexpr auto kClientArea = "clientArea";
constexpr auto kTitleStrip = "titleStrip";
constexpr auto kTitleWave = "titleWave";
constexpr auto kTitleTimer = "titleWaveTimer";
constexpr auto kCloseWindowButton = "closeWindowButton";
constexpr auto kMinimizeButton = "minimizeButton";

// Tool bar
constexpr auto kParentFolderButton = "parentFolderButton";
constexpr auto kRootFolderButton = "rootFolderButton";
constexpr auto kDeleteButton = "deleteButton";
constexpr auto kChecksumButton = "checksumButton";
constexpr auto kMultiButton = "multiButton";
constexpr auto kSmdToBinButton = "smdToBinButton";
constexpr auto kGemsFixButton = "gemsFixButton";
constexpr auto kSoundEngineButton = "soundEngineButton";
constexpr auto kAboutButton = "aboutButton";

// Browser, information panel, status bar
constexpr auto kFileList = "fileList";
constexpr auto kInfoPanel = "infoPanel";
constexpr auto kInfoText = "infoText";
constexpr auto kBinGenFilter = "binGenFilter";
constexpr auto kSmdFilter = "smdFilter";
constexpr auto kPathLabel = "pathLabel";
constexpr auto kDriveBox = "driveBox";

// The panels over the list, in stacking order
constexpr auto kAboutPanel = "aboutPanel";
constexpr auto kGemsPanel = "gemsPanel";
constexpr auto kSoundEnginePanel = "soundEnginePanel";
constexpr auto kMultiPanel = "multiPanel";
constexpr const char* kOverlayPanels[] = {kAboutPanel, kGemsPanel, kSoundEnginePanel, kMultiPanel};

// About panel and sound-engine list
constexpr auto kAboutCloseButton = "aboutCloseButton";
constexpr auto kAboutText = "aboutText";
constexpr auto kSoundEngineCloseButton = "soundEngineCloseButton";
constexpr auto kSoundEngineNote = "soundEngineNote";
constexpr auto kSoundEngineGrid = "soundEngineGrid";

// GEMS panel
constexpr auto kGemsCloseButton = "gemsCloseButton";
constexpr auto kGemsInputButton = "gemsInputButton";
constexpr auto kGemsOutputButton = "gemsOutputButton";
constexpr auto kGemsRunButton = "gemsRunButton";
constexpr auto kGemsInputEdit = "gemsInputEdit";
constexpr auto kGemsOutputEdit = "gemsOutputEdit";
constexpr auto kGemsPresetBox = "gemsPresetBox";
constexpr auto kGemsFmScale = "gemsFmScale";
constexpr auto kGemsPsgScale = "gemsPsgScale";
constexpr auto kGemsFmUpDown = "gemsFmUpDown";
constexpr auto kGemsPsgUpDown = "gemsPsgUpDown";
constexpr auto kGemsChecksumBox = "gemsChecksumBox";
constexpr auto kGemsChecksumCaption = "gemsChecksumCaption";
constexpr auto kGemsProgress = "gemsProgress";

// Multi-ROM panel
constexpr auto kMultiCloseButton = "multiCloseButton";
constexpr auto kMultiAddButton = "addGamesButton";
constexpr auto kMultiRemoveButton = "removeGameButton";
constexpr auto kMultiUpButton = "moveGameUpButton";
constexpr auto kMultiDownButton = "moveGameDownButton";
constexpr auto kMultiMakeButton = "makeMultiRomButton";
constexpr auto kMultiGameList = "gameList";
constexpr auto kMultiFixCrcBox = "multiFixCrcBox";
constexpr auto kMultiFixCrcCaption = "multiFixCrcCaption";
constexpr auto kMultiSwapBox = "multiSwapBox";
constexpr auto kMultiSwapCaption = "multiSwapCaption";
constexpr auto kMultiSizeText = "multiSizeText";
constexpr auto kMultiMap = "multiMap";

}  // namespace tarvelo::test
