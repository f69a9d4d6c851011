#include <sys/stat.h>
#include <unistd.h>

#include <QComboBox>
#include <QCursor>
#include <QGuiApplication>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QTimer>
#include <QToolButton>
#include <array>
#include <cctype>
#include <optional>

#include "disk_faults.h"
#include "form_fixture.h"
#include "gems/pitch_tables.h"
#include "gems_patterns.h"
#include "main/clickable_label.h"
#include "main/up_down.h"
#include "platform/byte_file.h"

namespace tarvelo::test {
namespace {

const QString kCheckedLines =
    "Loading..\r\nfm fixed\r\npsg fixed\r\nchecksum fix..\r\nFix Finished!";

template <typename Words>
void PlaceWords(Bytes& image, std::size_t offset, const Words& words) {
    for (int word : words) {
        image.at(offset++) = static_cast<std::uint8_t>(word & 0xFF);
        image.at(offset++) = static_cast<std::uint8_t>((word >> 8) & 0xFF);
    }
}

struct TablePlaces {
    std::size_t fm;
    std::size_t psg;
};
constexpr TablePlaces kRomPlaces{0x301, 0x400};  // the FM table at an odd offset on purpose

Bytes WithTables(Bytes image, TablePlaces at) {
    PlaceWords(image, at.fm, kFmScale1);
    PlaceWords(image, at.psg, kPsgScale1);
    return image;
}

// The image as a run with these scales leaves it before the checksum.
Bytes Retuned(Bytes image, TablePlaces at, double fmScale, double psgScale) {
    PlaceWords(image, at.fm, BuildFmTable(fmScale));
    PlaceWords(image, at.psg, BuildPsgTable(psgScale));
    return image;
}

void PutChecksum(Bytes& image) {
    PutBigEndian16(image, 0x18E, ExpectedChecksum(image));
}

// Answers like the scripted dialog and changes the folder meanwhile, as native dialogs may;
// `removeFolder` also removes the folder the form started from.
class FolderChangingDialog final : public FileDialog {
  public:
    FolderChangingDialog(std::string elsewhere, std::string removeFolder, std::string answer)
        : m_elsewhere(std::move(elsewhere)),
          m_remove(std::move(removeFolder)),
          m_answer(std::move(answer)) {}
    std::vector<std::string> Execute(FileDialogSetup&) override {
        SetCurrentFolder(m_elsewhere);
        if (!m_remove.empty()) ::rmdir(m_remove.c_str());
        return {m_answer};
    }

  private:
    std::string m_elsewhere, m_remove, m_answer;
};

class GemsPanelTest : public FormTest {
  protected:
    GemsPanelTest() : m_locale(QLocale()) {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    ~GemsPanelTest() override { QLocale::setDefault(m_locale); }

    // The panel's fields, found by name once the form has started.
    struct GemsFields {
        QLineEdit* input;
        QLineEdit* output;
        QComboBox* presets;
        QLineEdit* fmScale;
        QLineEdit* psgScale;
        ArrowUpDown* fmUpDown;
        ArrowUpDown* psgUpDown;
        QCheckBox* checksumBox;
        ClickableLabel* checksumCaption;
        QProgressBar* progress;
        QAbstractButton* run;
    };
    GemsFields gems() const {
        return {Control<QLineEdit>(kGemsInputEdit),
                Control<QLineEdit>(kGemsOutputEdit),
                Control<QComboBox>(kGemsPresetBox),
                Control<QLineEdit>(kGemsFmScale),
                Control<QLineEdit>(kGemsPsgScale),
                Control<ArrowUpDown>(kGemsFmUpDown),
                Control<ArrowUpDown>(kGemsPsgUpDown),
                Control<QCheckBox>(kGemsChecksumBox),
                Control<ClickableLabel>(kGemsChecksumCaption),
                Control<QProgressBar>(kGemsProgress),
                Control<QAbstractButton>(kGemsRunButton)};
    }

    // Starts the form, selects `name` in the browser by a click and opens the panel.
    void OpenPanelOn(const std::string& name) {
        StartForm();
        PressItemNamed(name);
        Click(kGemsFixButton);
    }
    // Opens the panel as its button does, with no image selected (the button is disabled then).
    void OpenPanelWithoutImage() { Run(&MainWindow::OnGemsFixClicked); }
    void ChooseOutput(const std::string& path) {
        saveAnswers.push_back({true, {path}});
        Click(kGemsOutputButton);
    }
    // Moves through the preset list with the arrow keys, as the keyboard does.
    void ChoosePreset(int index) {
        QComboBox* presets = gems().presets;
        while (presets->currentIndex() < index) QTest::keyClick(presets, Qt::Key_Down);
        while (presets->currentIndex() > index) QTest::keyClick(presets, Qt::Key_Up);
    }
    // Selects the whole text and types over it.
    void TypeOver(QLineEdit* box, const QString& text) {
        QTest::keyClick(box, Qt::Key_End);
        QTest::keyClick(box, Qt::Key_Home, Qt::ShiftModifier);
        QTest::keyClicks(box, text);
    }
    void EmptyBox(QLineEdit* box) {
        QTest::keyClick(box, Qt::Key_End);
        QTest::keyClick(box, Qt::Key_Home, Qt::ShiftModifier);
        QTest::keyClick(box, Qt::Key_Delete);
    }

  private:
    QLocale m_locale;
};

TEST_F(GemsPanelTest, StartsWithTheFirstPresetAndAnIdlePanel) {
    StartForm();
    EXPECT_FALSE(Control(kGemsPanel)->isVisible());
    OpenPanelWithoutImage();
    ASSERT_EQ(gems().presets->count(), 7);
    EXPECT_EQ(gems().presets->currentText(), "Pellomar");
    EXPECT_EQ(gems().fmScale->text(), "1.250");
    EXPECT_EQ(gems().psgScale->text(), "1.500");
    EXPECT_TRUE(gems().checksumBox->isChecked());
    EXPECT_FALSE(gems().run->isEnabled());
    EXPECT_EQ(gems().progress->value(), 0);
    EXPECT_TRUE(errors.empty());
}

TEST_F(GemsPanelTest, RunOnTheSelectedImageRetunesItAndStoresItsChecksum) {
    const Bytes input = WithTables(MakeRomImage(4096), kRomPlaces);
    WriteFile(dir / "game.bin", input);
    OpenPanelOn("game.bin");

    EXPECT_TRUE(Control(kGemsPanel)->isVisible());
    EXPECT_EQ(GemsInputFile(), dir / "game.bin");
    EXPECT_EQ(gems().input->text(), QString::fromStdString(dir / "game.bin"));
    EXPECT_EQ(gems().output->text(), "");
    EXPECT_FALSE(gems().run->isEnabled());
    for (const char* name :
         {kAboutButton, kDeleteButton, kChecksumButton, kSoundEngineButton, kSmdToBinButton,
          kGemsFixButton, kMultiButton, kParentFolderButton, kFileList})
        EXPECT_FALSE(Enabled(name)) << name;

    ChooseOutput(dir / "retuned.bin");
    EXPECT_EQ(gems().output->text(), QString::fromStdString(dir / "retuned.bin"));
    EXPECT_TRUE(gems().run->isEnabled());
    Click(kGemsRunButton);

    Bytes expected = Retuned(input, kRomPlaces, 1.25, 1.5);
    PutChecksum(expected);
    EXPECT_EQ(ReadFile(dir / "retuned.bin"), expected);
    EXPECT_EQ(ReadFile(dir / "game.bin"), input);
    EXPECT_EQ(LabelText(kInfoText), kCheckedLines);
    EXPECT_EQ(gems().progress->maximum(), 32);
    EXPECT_EQ(gems().progress->value(), 32);
    EXPECT_TRUE(errors.empty());
}

// A run holds the window; the busy cursor shows it, and goes with the run, also with its error.
TEST_F(GemsPanelTest, TheRunShowsTheBusyCursorUntilItEnds) {
    WriteFile(dir / "game.bin", WithTables(MakeRomImage(4096), kRomPlaces));
    OpenPanelOn("game.bin");
    for (const std::string& output : {dir / "retuned.bin", dir / "missing/retuned.bin"}) {
        SCOPED_TRACE(output);
        errors.clear();
        ChooseOutput(output);
        std::optional<Qt::CursorShape> during;
        QTimer::singleShot(0, [&during] {
            if (const QCursor* cursor = QGuiApplication::overrideCursor()) during = cursor->shape();
        });
        Click(kGemsRunButton);
        if (errors.empty()) {
            EXPECT_EQ(during, Qt::WaitCursor);
        }
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    }
    EXPECT_EQ(errors.size(), 1u);
}

struct RunCase {
    const char* name;
    std::size_t size;  // 0: a cartridge image of 4096 bytes
    bool tables;
    bool checksumChecked;
    bool intoInput;
    const char* lines;
    int barMaximum;
};

const RunCase kRunCases[] = {
    {"checksum cleared", 0, true, false, false,
     "Loading..\r\nfm fixed\r\npsg fixed\r\nFix Finished!", 22},
    // As on the command line: no copy that only looks retuned, and the user is told.
    {"neither table", 0, false, true, false, "Loading..\r\nfm not fixed\r\npsg not fixed\r\n", 32},
    {"into the input", 0, true, true, true,
     "Loading..\r\nfm fixed\r\npsg fixed\r\nchecksum fix..\r\nFix Finished!", 32},
    // No room for the checksum word: none is written, and no step is announced for it.
    {"shorter than 0x190", 300, true, true, false,
     "Loading..\r\nfm fixed\r\npsg fixed\r\nFix Finished!", 22},
    // The summed range from 0x200 is empty: the word becomes 0.
    {"shorter than 0x200", 450, true, true, false,
     "Loading..\r\nfm fixed\r\npsg fixed\r\nchecksum fix..\r\nFix Finished!", 32},
};

class GemsRunTest : public GemsPanelTest, public testing::WithParamInterface<RunCase> {};

TEST_P(GemsRunTest, WritesWhatTheRunMadeAndReportsIt) {
    const RunCase& c = GetParam();
    constexpr TablePlaces kSmallPlaces{3, 40};
    const TablePlaces places = c.size == 0 ? kRomPlaces : kSmallPlaces;
    Bytes input = c.size == 0 ? MakeRomImage(4096) : Bytes(c.size, 0x5A);
    if (c.tables) input = WithTables(input, places);
    WriteFile(dir / "game.bin", input);
    const std::string out = c.intoInput ? dir / "game.bin" : dir / "out.bin";

    if (c.size == 0) {
        OpenPanelOn("game.bin");
    } else {
        // The browser cannot describe so short an image: it is chosen in the panel.
        WriteFile(dir / "selected.bin", MakeRomImage(1024));
        OpenPanelOn("selected.bin");
        openAnswers.push_back({true, {dir / "game.bin"}});
        Click(kGemsInputButton);
    }
    if (!c.checksumChecked) QTest::mouseClick(gems().checksumCaption, Qt::RightButton);
    EXPECT_EQ(gems().checksumBox->isChecked(), c.checksumChecked);
    ChooseOutput(out);
    Click(kGemsRunButton);

    EXPECT_EQ(LabelText(kInfoText), c.lines);
    EXPECT_EQ(gems().progress->maximum(), c.barMaximum);
    if (!c.tables) {
        EXPECT_EQ(errors, std::vector<QString>{
                              "game.bin: no GEMS pitch table found; out.bin not written."});
        EXPECT_EQ(FolderEntries(dir.path()), std::set<std::string>{"game.bin"});
        EXPECT_EQ(ReadFile(dir / "game.bin"), input);
        EXPECT_EQ(gems().progress->value(), 21);  // the run ended after the table steps
        return;
    }
    Bytes expected = Retuned(input, places, 1.25, 1.5);
    if (c.checksumChecked && expected.size() >= 0x190) PutChecksum(expected);
    EXPECT_EQ(ReadFile(out), expected);
    if (c.size == 450) {
        EXPECT_EQ(expected[0x18E] | expected[0x18F], 0);
    }
    EXPECT_EQ(gems().progress->value(), c.barMaximum);
    EXPECT_TRUE(errors.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, GemsRunTest, testing::ValuesIn(kRunCases),
                         [](const testing::TestParamInfo<RunCase>& info) {
                             std::string name = info.param.name;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

TEST_F(GemsPanelTest, PresetsSetTheScalesAndWhetherTheyMayBeEdited) {
    struct Case {
        const char* label;
        const char* fm;
        const char* psg;
        int fmPosition;
        int psgPosition;
        bool custom;
    };
    const Case kCases[] = {
        {"Pellomar", "1.250", "1.500", 1250, 1500, false},
        {"Very Hi", "2", "2", 2000, 2000, false},
        {"Little Hi", "1.500", "1.500", 1500, 1500, false},
        {"Default", "1", "1", 1000, 1000, false},
        {"Little Low", "0.500", "0.500", 500, 500, false},
        {"Very Low", "0.001", "0.001", 1, 1, false},
        {"Custom", "0.001", "0.001", 1, 1, true},
    };
    StartForm();
    OpenPanelWithoutImage();
    for (int i = 0; i < 7; ++i) {
        const Case& c = kCases[i];
        SCOPED_TRACE(c.label);
        ChoosePreset(i);
        EXPECT_EQ(gems().presets->currentText(), c.label);
        EXPECT_EQ(gems().fmScale->text(), c.fm);
        EXPECT_EQ(gems().psgScale->text(), c.psg);
        EXPECT_EQ(gems().fmUpDown->position(), c.fmPosition);
        EXPECT_EQ(gems().psgUpDown->position(), c.psgPosition);
        EXPECT_EQ(gems().fmScale->isReadOnly(), !c.custom);
        EXPECT_EQ(gems().psgScale->isReadOnly(), !c.custom);
        EXPECT_EQ(gems().fmUpDown->isEnabled(), c.custom);
        EXPECT_EQ(gems().psgUpDown->isEnabled(), c.custom);
    }
    // Going back from Custom makes the boxes read-only again.
    ChoosePreset(2);
    EXPECT_EQ(gems().fmScale->text(), "1.500");
    EXPECT_TRUE(gems().fmScale->isReadOnly());
    EXPECT_FALSE(gems().fmUpDown->isEnabled());
    EXPECT_TRUE(errors.empty());
}

TEST_F(GemsPanelTest, ArrowsStepByAThousandthAndNeverReachZero) {
    StartForm();
    OpenPanelWithoutImage();
    ChoosePreset(6);
    TypeOver(gems().fmScale, "1.299");
    ASSERT_EQ(gems().fmUpDown->position(), 1299);

    QTest::mouseClick(gems().fmUpDown->upArrow(), Qt::LeftButton);
    EXPECT_EQ(gems().fmScale->text(), "1.3");
    EXPECT_EQ(gems().fmUpDown->position(), 1300);
    QTest::mouseClick(gems().fmUpDown->downArrow(), Qt::LeftButton);
    EXPECT_EQ(gems().fmScale->text(), "1.299");

    QTest::mouseClick(gems().psgUpDown->downArrow(), Qt::LeftButton);
    EXPECT_EQ(gems().psgScale->text(), "0.001");
    EXPECT_EQ(gems().psgUpDown->position(), 1);
    QTest::mouseClick(gems().psgUpDown->upArrow(), Qt::LeftButton);
    EXPECT_EQ(gems().psgScale->text(), "0.002");

    TypeOver(gems().fmScale, "32.767");
    QTest::mouseClick(gems().fmUpDown->upArrow(), Qt::LeftButton);
    EXPECT_EQ(gems().fmScale->text(), "32.767");
    EXPECT_EQ(gems().fmUpDown->position(), 32767);
    EXPECT_TRUE(errors.empty());
}

TEST_F(GemsPanelTest, ChangedTextsMoveTheUpDownsToTheirRoundedThousandths) {
    struct Case {
        const char* from;
        const char* text;
        const char* shown;
        int position;
    };
    const Case kCases[] = {
        {"1.234", "1.2344", "1.2344", 1234},  // already there: the text stays as it came
        {"1", "1.2346", "1.235", 1235},
        {"1", "1.2345", "1.234", 1234},  // halves to even
        {"1", "0.0035", "0.004", 4},
        {"1", "0.0005", "0.0005", 1000},  // a position of 0 is refused
        {"1", "0", "0", 1000},
        // Beyond the range the up-down stops at its end and the box keeps the scale.
        {"1", "40", "40", 32767},
    };
    StartForm();
    OpenPanelWithoutImage();
    ChoosePreset(6);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        gems().fmScale->setText(c.from);
        gems().fmScale->setText(c.text);  // as a paste would
        EXPECT_EQ(gems().fmScale->text(), c.shown);
        EXPECT_EQ(gems().fmUpDown->position(), c.position);
    }
    EXPECT_TRUE(errors.empty());
}

TEST_F(GemsPanelTest, AScaleBeyondTheUpDownsRangeIsTheOneTheRunUses) {
    const Bytes input = WithTables(MakeRomImage(4096), kRomPlaces);
    WriteFile(dir / "game.bin", input);
    OpenPanelOn("game.bin");
    ChoosePreset(6);
    TypeOver(gems().fmScale, "40");
    TypeOver(gems().psgScale, "2");
    ChooseOutput(dir / "out.bin");
    Click(kGemsRunButton);

    Bytes expected = Retuned(input, kRomPlaces, 40.0, 2.0);
    PutChecksum(expected);
    EXPECT_EQ(ReadFile(dir / "out.bin"), expected);
    EXPECT_EQ(gems().fmUpDown->position(), 32767);
    EXPECT_TRUE(errors.empty());
}

TEST_F(GemsPanelTest, ScaleBoxesTakeDigitsAndOneSeparatorOnly) {
    StartForm();
    OpenPanelWithoutImage();
    ChoosePreset(6);
    QLineEdit* box = gems().psgScale;
    QTest::keyClick(box, Qt::Key_End);
    for (Qt::Key key : {Qt::Key_A, Qt::Key_Period, Qt::Key_Comma, Qt::Key_Minus, Qt::Key_Space,
                        Qt::Key_Backspace, Qt::Key_E}) {
        SCOPED_TRACE(key);
        QTest::keyClick(box, key);
        EXPECT_EQ(box->text(), "0.001");
    }
    QTest::keyClicks(box, "27");
    EXPECT_EQ(box->text(), "0.00127");
    // Keys that type no character work as usual.
    QTest::keyClick(box, Qt::Key_Home);
    QTest::keyClick(box, Qt::Key_Delete);
    EXPECT_EQ(box->text(), ".00127");
    QTest::keyClick(box, Qt::Key_Right);
    QTest::keyClick(box, Qt::Key_Period);
    QTest::keyClick(box, Qt::Key_Home);
    QTest::keyClick(box, Qt::Key_0);
    EXPECT_EQ(box->text(), "0.00127");
    EXPECT_TRUE(errors.empty());
}

TEST_F(GemsPanelTest, AnotherLocaleShowsAndTakesItsOwnSeparator) {
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    StartForm();
    OpenPanelWithoutImage();
    EXPECT_EQ(gems().fmScale->text(), "1,250");
    ChoosePreset(6);
    QLineEdit* box = gems().fmScale;
    TypeOver(box, "1.2");
    EXPECT_EQ(box->text(), "12");
    TypeOver(box, "1,25");
    EXPECT_EQ(box->text(), "1,25");
    EXPECT_EQ(gems().fmUpDown->position(), 1250);
    QTest::mouseClick(gems().fmUpDown->upArrow(), Qt::LeftButton);
    EXPECT_EQ(box->text(), "1,251");
    EXPECT_TRUE(errors.empty());
}

TEST_F(GemsPanelTest, AScaleThatIsNoNumberIsReportedAndStopsTheRun) {
    WriteFile(dir / "game.bin", MakeRomImage(1024));
    OpenPanelOn("game.bin");
    ChoosePreset(6);
    EmptyBox(gems().fmScale);
    ASSERT_EQ(errors, std::vector<QString>{"'' is not a valid floating point value."});
    EXPECT_EQ(gems().fmUpDown->position(), 1);

    // Without an output the run does nothing, before it reads any scale.
    Run(&MainWindow::OnRunGemsFixClicked);
    EXPECT_EQ(errors.size(), 1u);

    ChooseOutput(dir / "out.bin");
    EXPECT_EQ(errors.size(), 2u);
    Control<QLabel>(kInfoText)->setText("before");
    Run(&MainWindow::OnRunGemsFixClicked);
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_EQ(errors[2], "'' is not a valid floating point value.");
    EXPECT_FALSE(IsExistingFile(dir / "out.bin"));
    EXPECT_EQ(LabelText(kInfoText), "before");
}

// The box that holds no number can only be mended in the panel, so the panel still opens.
TEST_F(GemsPanelTest, ThePanelOpensWhileAScaleIsNoNumber) {
    WriteFile(dir / "a.bin", MakeRomImage(1024));
    WriteFile(dir / "b.bin", MakeRomImage(1024));
    OpenPanelOn("a.bin");
    ChoosePreset(6);
    EmptyBox(gems().fmScale);
    Click(kGemsCloseButton);
    PressItemNamed("b.bin");
    errors.clear();

    Click(kGemsFixButton);
    EXPECT_EQ(errors, std::vector<QString>{"'' is not a valid floating point value."});
    EXPECT_TRUE(Control(kGemsPanel)->isVisible());
    EXPECT_FALSE(Enabled(kSoundEngineButton));
    TypeOver(gems().fmScale, "2");
    EXPECT_EQ(gems().fmUpDown->position(), 2000);
}

TEST_F(GemsPanelTest, AnyButtonOnTheCaptionTogglesTheCheckBox) {
    StartForm();
    OpenPanelWithoutImage();
    bool expected = true;
    for (Qt::MouseButton button : {Qt::RightButton, Qt::LeftButton, Qt::MiddleButton}) {
        SCOPED_TRACE(button);
        QTest::mouseClick(gems().checksumCaption, button);
        expected = !expected;
        EXPECT_EQ(gems().checksumBox->isChecked(), expected);
    }
    // Both presses of a double click count; the second one comes as the double click.
    QTest::mousePress(gems().checksumCaption, Qt::LeftButton);
    QTest::mouseRelease(gems().checksumCaption, Qt::LeftButton);
    QTest::mouseDClick(gems().checksumCaption, Qt::LeftButton);
    QTest::mouseRelease(gems().checksumCaption, Qt::LeftButton);
    EXPECT_EQ(gems().checksumBox->isChecked(), expected);
}

TEST_F(GemsPanelTest, AFullDiskLeavesTheTargetAsItWas) {
    WriteFile(dir / "game.bin", WithTables(MakeRomImage(4096), kRomPlaces));
    const Bytes old = MakeRomImage(2048);
    const TempDir elsewhere;
    FullDisk disk(elsewhere / "disk", 1 << 20);
    WriteFile(disk / "target.bin", old);
    OpenPanelOn("game.bin");
    ChooseOutput(disk / "target.bin");
    disk.RunOutAfter(100);
    Click(kGemsRunButton);
    disk.Refill();

    EXPECT_EQ(errors, std::vector<QString>{"Disk full."});
    EXPECT_EQ(ReadFile(disk / "target.bin"), old);
    EXPECT_EQ(LabelText(kInfoText), "Loading..\r\nfm fixed\r\npsg fixed\r\nchecksum fix..\r\n");
    EXPECT_EQ(ListedNames(), (std::vector<std::string>{"..", "game.bin"}));
}

TEST_F(GemsPanelTest, AMissingInputIsReportedAndWritesNothing) {
    WriteFile(dir / "game.bin", MakeRomImage(1024));
    OpenPanelOn("game.bin");
    ChooseOutput(dir / "out.bin");
    ::unlink((dir / "game.bin").c_str());
    Click(kGemsRunButton);
    EXPECT_EQ(errors, std::vector<QString>{"File not found."});
    EXPECT_FALSE(IsExistingFile(dir / "out.bin"));
    EXPECT_EQ(LabelText(kInfoText), "Loading..\r\n");
}

TEST_F(GemsPanelTest, ClosingGivesBackTheToolBarAndListsTheFolderAgain) {
    WriteFile(dir / "game.bin", MakeRomImage(1024));
    OpenPanelOn("game.bin");
    WriteFile(dir / "new.bin", MakeRomImage(1024));
    FileList()->clearFocus();
    Click(kGemsCloseButton);

    EXPECT_FALSE(Control(kGemsPanel)->isVisible());
    for (const char* name : {kAboutButton, kSoundEngineButton, kFileList})
        EXPECT_TRUE(Enabled(name)) << name;
    EXPECT_TRUE(FileList()->hasFocus());
    EXPECT_EQ(ListedNames(), (std::vector<std::string>{"..", "game.bin", "new.bin"}));
    // Back on the image, whose wrong checksum the repair is offered for again.
    EXPECT_EQ(ListItem(SelectedIndex()), "game.bin");
    EXPECT_TRUE(Enabled(kChecksumButton));
    EXPECT_TRUE(errors.empty());
}

TEST_F(GemsPanelTest, TheSaveDialogProposesATunedNameOfTheInputsType) {
    struct Case {
        const char* input;
        int filter;
        const char* proposed;
    };
    const Case kCases[] = {{"game.bin", 0, "game-tuned.bin"},
                           {"a.GEN", 0, "a-tuned.GEN"},
                           {"b.Bin", 0, "b-tuned.Bin"},
                           {"c.gen", 0, "c-tuned.gen"},
                           {"g.md", 0, "g-tuned.md"},
                           {"d.smd", 1, "d-tuned.smd"},
                           {"e", 1, "e-tuned"},
                           {"f.bin.txt", 1, "f.bin-tuned.txt"}};
    StartForm();
    OpenPanelWithoutImage();
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.input);
        const FileDialogSetup openBefore = OpenDialogSetup();
        openAnswers.push_back({true, {dir / c.input}});
        Click(kGemsInputButton);
        EXPECT_EQ(GemsInputFile(), dir / c.input);
        EXPECT_EQ(openShown.back().fileName, openBefore.fileName);
        EXPECT_EQ(openShown.back().filter, openBefore.filter);
        EXPECT_EQ(openShown.back().initialDir, openBefore.initialDir);

        saveAnswers.push_back({false, {}});
        Click(kGemsOutputButton);
        EXPECT_EQ(saveShown.back().fileName, c.proposed);
        EXPECT_EQ(saveShown.back().nameFilters.value(0), "Mega Drive images (*.bin *.gen *.md)");
        EXPECT_EQ(saveShown.back().filter, c.filter);
        EXPECT_EQ(saveShown.back().defaultExt, "bin");
    }
    // Cancelled choices change neither path nor edit.
    EXPECT_TRUE(GemsOutputFile().empty());
    EXPECT_EQ(gems().output->text(), "");
    openAnswers.push_back({false, {}});
    Click(kGemsInputButton);
    EXPECT_EQ(GemsInputFile(), dir / "f.bin.txt");
    EXPECT_TRUE(errors.empty());
}

// The browser keeps its own folder: a dialog that changes the process's one moves nothing.
TEST_F(GemsPanelTest, AFileChoiceLeavesTheBrowserInItsFolder) {
    ::mkdir((dir / "elsewhere").c_str(), 0755);
    ::mkdir((dir / "browsed").c_str(), 0755);
    WriteFile(dir / "elsewhere/other.bin", MakeRomImage(1024));
    FormEnvironment environment;
    environment.startFolder = dir / "browsed";
    environment.errorBox = std::make_unique<RecordingErrorBox>(&errors);
    environment.openDialog =
        std::make_unique<FolderChangingDialog>(dir / "elsewhere", "", dir / "elsewhere/in.bin");
    environment.saveDialog = std::make_unique<FolderChangingDialog>(
        dir / "elsewhere", dir / "browsed", dir / "elsewhere/out.bin");
    form = std::make_unique<MainWindow>(std::move(environment));
    form->show();
    OpenPanelWithoutImage();

    Click(kGemsInputButton);
    EXPECT_EQ(GemsInputFile(), dir / "elsewhere/in.bin");
    Run(&MainWindow::RefreshListing);
    EXPECT_EQ(ListedNames(), std::vector<std::string>{".."});
    EXPECT_EQ(LabelText(kPathLabel).toStdString(), dir / "browsed");

    // The folder vanished while the dialog was shown: the choice stands, and the browser
    // lists the deleted folder as such.
    Click(kGemsOutputButton);
    EXPECT_EQ(GemsOutputFile(), dir / "elsewhere/out.bin");
    Click(kGemsCloseButton);
    EXPECT_EQ(ListedCount(), 0);
    EXPECT_TRUE(Enabled(kParentFolderButton));
    EXPECT_TRUE(errors.empty());
}

TEST_F(GemsPanelTest, ALongPathIsShortenedToTheEdit) {
    std::string folder = dir.path();
    for (const char* name : {"a-rather-long-folder-name", "another-long-folder-name", "roms"}) {
        folder += std::string("/") + name;
        ::mkdir(folder.c_str(), 0755);
    }
    WriteFile(folder + "/game.bin", MakeRomImage(1024));
    StartForm(folder);
    PressItemNamed("game.bin");
    Click(kGemsFixButton);
    const QString shown = gems().input->text();
    EXPECT_TRUE(shown.startsWith("/.../")) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith("/roms/game.bin")) << shown.toStdString();
    EXPECT_LE(QFontMetrics(form->font()).horizontalAdvance(shown), gems().input->width());
    EXPECT_EQ(GemsInputFile(), folder + "/game.bin");
}

// The run lets messages through; clicks meanwhile must neither start a second run, nor close
// or reopen the panel, nor change the files or the preset.
TEST_F(GemsPanelTest, ClicksDuringARunDoNothing) {
    const Bytes input = WithTables(MakeRomImage(4096), kRomPlaces);
    WriteFile(dir / "game.bin", input);
    WriteFile(dir / "other.bin", MakeRomImage(1024));
    OpenPanelOn("game.bin");
    ChooseOutput(dir / "out.bin");
    bool clicked = false;
    QTimer::singleShot(0, form.get(), [&] {
        clicked = true;
        openAnswers.push_back({true, {dir / "other.bin"}});
        saveAnswers.push_back({true, {dir / "other-out.bin"}});
        for (const char* name : {kGemsRunButton, kGemsCloseButton, kGemsFixButton, kGemsInputButton,
                                 kGemsOutputButton})
            Click(name);
        gems().presets->setCurrentIndex(1);
        emit gems().presets->activated(1);
    });
    Click(kGemsRunButton);

    EXPECT_TRUE(clicked);
    EXPECT_TRUE(Control(kGemsPanel)->isVisible());
    EXPECT_EQ(LabelText(kInfoText), kCheckedLines);
    Bytes expected = Retuned(input, kRomPlaces, 1.25, 1.5);
    PutChecksum(expected);
    EXPECT_EQ(ReadFile(dir / "out.bin"), expected);
    EXPECT_EQ(GemsInputFile(), dir / "game.bin");
    EXPECT_EQ(GemsOutputFile(), dir / "out.bin");
    EXPECT_EQ(gems().fmScale->text(), "1.250");
    EXPECT_TRUE(saveShown.size() == 1 && openShown.empty());
    EXPECT_TRUE(errors.empty());
}

}  // namespace
}  // namespace tarvelo::test
