// The keyboard as a user types it: keys meant for another window, and the tool bar's shortcuts.

#include <sys/stat.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QKeySequence>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QTimer>
#include <filesystem>

#include "fault_support.h"
#include "form_fixture.h"

namespace tarvelo::test {
namespace {

constexpr std::size_t kKeptBoxes = 3;

class KeyboardTest : public FormTest {
  protected:
    void StartActiveForm(const std::string& folder = {}) {
        StartForm(folder);
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }

    // Closes each message box that opens with `key`, as a user does: the box takes the press and
    // closes on it, and the release then goes to the window below, to its focused file list.
    // After a few boxes the rest are dismissed without a key, so that a loop of boxes ends.
    void CloseMessageBoxesWith(Qt::Key key) {
        auto* closer = new QTimer(form.get());
        QListView* list = FileList();
        QObject::connect(closer, &QTimer::timeout, closer, [this, key, list] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr) return;
            boxTexts.push_back(box->text());
            if (boxTexts.size() > kKeptBoxes) {
                box->reject();
                return;
            }
            QTest::keyPress(box, key);
            QTimer::singleShot(0, list, [this, list, key] {
                QTest::keyRelease(list, key);
                ++releasesDelivered;  // and whatever the release brought about has happened
            });
        });
        closer->start(10);
    }

    // Presses keys as they reach the window: the window's shortcuts see them first.
    void Press(QKeyCombination keys) {
        QTest::keyClick(QApplication::focusWidget(), keys.key(), keys.keyboardModifiers());
        QApplication::processEvents();
    }

    std::vector<QString> boxTexts;
    int releasesDelivered = 0;
};

// The key that closed an error box once reached the list: Enter entered the folder selected
// there, Escape read the item again and could open the next box, without end. The box here is
// the root button's in a folder deleted under the browser, with ".." selected.
TEST_F(KeyboardTest, TheKeyThatClosesAMessageBoxDoesNotReachTheList) {
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        SCOPED_TRACE(QKeySequence(key).toString().toStdString());
        boxTexts.clear();
        releasesDelivered = 0;
        const std::string gone = dir / "gone";
        ::mkdir(gone.c_str(), 0755);
        WriteFile(gone + "/game.bin", MakeRomImage(1024));
        realMessageBoxes = true;
        StartForm(gone);
        const std::vector<std::string> listed = ListedNames();
        ASSERT_EQ(ListItem(SelectedIndex()), "..");
        std::filesystem::remove_all(gone);
        CloseMessageBoxesWith(key);
        Click(kRootFolderButton);
        ASSERT_TRUE(QTest::qWaitFor([this] { return releasesDelivered > 0; }, 10000));

        EXPECT_EQ(boxTexts, std::vector<QString>{"File not found."});
        EXPECT_EQ(ListedNames(), listed);
        EXPECT_EQ(ListItem(SelectedIndex()), "..");
        form.reset();
    }
}

TEST_F(KeyboardTest, KeysTypedInTheListKeepTheirMeaning) {
    ::mkdir((dir / "Sub").c_str(), 0755);
    StartActiveForm();
    PressItemNamed("Sub");
    Press(Qt::Key_Return);
    EXPECT_EQ(GetCurrentFolder(), dir / "Sub");
    Press(Qt::Key_Backspace);
    EXPECT_EQ(GetCurrentFolder(), dir.path());
    EXPECT_EQ(ListItem(SelectedIndex()), "Sub");
    EXPECT_TRUE(errors.empty());
}

// Each panel opens by its tool-bar shortcut, and Escape closes the one on top.
TEST_F(KeyboardTest, PanelsOpenByTheirShortcutsAndCloseWithEscape) {
    WriteFile(dir / "game.bin", MakeRomImage(4096));
    StartActiveForm();
    PressItemNamed("game.bin");
    struct Case {
        QKeyCombination keys;
        const char* panel;
    };
    const Case cases[] = {
        {Qt::ALT | Qt::Key_G, kGemsPanel},
        {Qt::ALT | Qt::Key_S, kSoundEnginePanel},
        {Qt::ALT | Qt::Key_M, kMultiPanel},
        {QKeyCombination(Qt::Key_F1), kAboutPanel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.panel);
        PressItemNamed("game.bin");
        Press(c.keys);
        EXPECT_TRUE(Control(c.panel)->isVisible());
        Press(Qt::Key_Escape);
        EXPECT_FALSE(Control(c.panel)->isVisible());
        EXPECT_TRUE(FileList()->hasFocus());
    }
    EXPECT_TRUE(errors.empty());
}

// While a panel is open, nothing behind it moves: the commands that change the folder, act on
// a file or open another panel wait, by button and by key, and none raises an error box. The
// type filters act, and only on the list behind, where the cursor stays.
TEST_F(KeyboardTest, WhileAPanelIsOpenNothingBehindItMoves) {
    ::mkdir((dir / "Sub").c_str(), 0755);
    ::mkdir((dir / "Sub/inner").c_str(), 0755);
    struct Panel {
        QKeyCombination opens;
        const char* panel;
    };
    const Panel panels[] = {
        {QKeyCombination(Qt::Key_F1), kAboutPanel},
        {Qt::ALT | Qt::Key_S, kSoundEnginePanel},
        {Qt::ALT | Qt::Key_G, kGemsPanel},
        {Qt::ALT | Qt::Key_M, kMultiPanel},
    };
    struct Command {
        const char* what;
        std::function<void()> act;
    };
    const auto key = [this](QKeyCombination keys) { return [this, keys] { Press(keys); }; };
    const auto click = [this](const char* name) { return [this, name] { Click(name); }; };
    const Command commands[] = {
        {"<-", click(kParentFolderButton)},
        {"Alt+Up", key(Qt::ALT | Qt::Key_Up)},
        {"\\", click(kRootFolderButton)},
        {"\\ key", key(QKeyCombination(Qt::Key_Backslash))},
        {"drive box", [this] { QTest::mouseClick(Control(kDriveBox), Qt::LeftButton); }},
        {"Delete", click(kDeleteButton)},
        {"Delete key", key(QKeyCombination(Qt::Key_Delete))},
        {"the list, then Delete",
         [&, this] {
             PressItemNamed("game.smd");
             Press(QKeyCombination(Qt::Key_Delete));
         }},
        {"Backspace and Enter in the list",
         [this] {
             TypeKey(Qt::Key_Backspace);
             TypeKey(Qt::Key_Return);
         }},
        {"Checksum", click(kChecksumButton)},
        {"Alt+C", key(Qt::ALT | Qt::Key_C)},
        {"SMD2BIN", click(kSmdToBinButton)},
        {"Alt+B", key(Qt::ALT | Qt::Key_B)},
        {"GEMS FiX", click(kGemsFixButton)},
        {"Alt+G", key(Qt::ALT | Qt::Key_G)},
        {"Multi", click(kMultiButton)},
        {"Alt+M", key(Qt::ALT | Qt::Key_M)},
        {"SE List", click(kSoundEngineButton)},
        {"Alt+S", key(Qt::ALT | Qt::Key_S)},
        {"About", click(kAboutButton)},
        {"F1", key(QKeyCombination(Qt::Key_F1))},
        {"type filters off and on",
         [this] {
             Click(kSmdFilter);  // the plain images alone are listed
             Click(kSmdFilter);
         }},
    };
    for (const Panel& p : panels)
        for (const Command& c : commands) {
            SCOPED_TRACE(std::string(p.panel) + ", " + c.what);
            errors.clear();
            WriteFile(dir / "Sub/game.bin", MakeRomImage(4096));  // its checksum is wrong
            WriteFile(dir / "Sub/game.smd", MakeSmdImage(1, 1));
            const Snapshot files = TakeSnapshot(dir / "Sub");
            StartActiveForm(dir / "Sub");
            PressItemNamed("game.bin");
            Press(p.opens);
            ASSERT_TRUE(Control(p.panel)->isVisible());
            if (p.panel == kMultiPanel) {
                openAnswers.push_back({true, {dir / "Sub/game.bin"}});
                Click(kMultiAddButton);
            }
            const QString inFile =
                p.panel == kGemsPanel ? Control<QLineEdit>(kGemsInputEdit)->text() : QString();
            const QString path = LabelText(kPathLabel);

            c.act();

            for (const char* panel : kOverlayPanels)
                EXPECT_EQ(Control(panel)->isVisible(), panel == p.panel) << panel;
            EXPECT_FALSE(Control<QComboBox>(kDriveBox)->view()->isVisible());
            EXPECT_EQ(GetCurrentFolder(), dir / "Sub");
            EXPECT_EQ(LabelText(kPathLabel), path);
            EXPECT_EQ(TakeSnapshot(dir / "Sub"), files);
            EXPECT_EQ(ListItem(SelectedIndex()), "game.bin");
            if (p.panel == kGemsPanel) {
                EXPECT_EQ(Control<QLineEdit>(kGemsInputEdit)->text(), inFile);
            }
            if (p.panel == kMultiPanel) {
                EXPECT_EQ(Control<QListWidget>(kMultiGameList)->count(), 1);
            }
            EXPECT_TRUE(errors.empty()) << errors.front().toStdString();
            form.reset();
        }
}

// Escape closes only the innermost thing: an open drop-down, not the panel it stands in.
TEST_F(KeyboardTest, EscapeClosesAnOpenDropDownAndLeavesItsPanel) {
    WriteFile(dir / "game.bin", MakeRomImage(4096));
    StartActiveForm();
    PressItemNamed("game.bin");
    Press(Qt::ALT | Qt::Key_G);
    auto* presetBox = Control<QComboBox>(kGemsPresetBox);
    presetBox->setFocus();
    presetBox->showPopup();
    QWidget* dropDown = presetBox->view()->window();
    ASSERT_TRUE(QTest::qWaitFor([dropDown] { return dropDown->isVisible(); }));

    Press(Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([dropDown] { return !dropDown->isVisible(); }));
    EXPECT_TRUE(Control(kGemsPanel)->isVisible());
    EXPECT_TRUE(errors.empty());
}

TEST_F(KeyboardTest, FileCommandsRunByTheirShortcuts) {
    ::mkdir((dir / "Sub").c_str(), 0755);
    const Bytes image = MakeRomImage(4096);
    WriteFile(dir / "Sub/game.bin", image);
    StartActiveForm(dir / "Sub");
    PressItemNamed("game.bin");
    ASSERT_TRUE(Enabled(kChecksumButton));

    Press(Qt::ALT | Qt::Key_C);
    EXPECT_NE(ReadFile(dir / "Sub/game.bin"), image);
    EXPECT_FALSE(Enabled(kChecksumButton));

    // Delete in a scale box deletes a character there, not the selected file.
    Press(Qt::ALT | Qt::Key_G);
    auto* fmScale = Control<QLineEdit>(kGemsFmScale);
    fmScale->setReadOnly(false);
    fmScale->setFocus();
    fmScale->setCursorPosition(0);
    Press(Qt::Key_Delete);
    EXPECT_EQ(fmScale->text(), "0.25");  // ".250", which the up-down then rewrites
    Press(Qt::Key_Escape);
    EXPECT_EQ(ListedNames(), (std::vector<std::string>{"..", "game.bin"}));

    PressItemNamed("game.bin");
    Press(Qt::Key_Delete);
    EXPECT_EQ(ListedNames(), std::vector<std::string>{".."});

    Press(Qt::ALT | Qt::Key_Up);
    EXPECT_EQ(GetCurrentFolder(), dir.path());
    EXPECT_EQ(ListItem(SelectedIndex()), "Sub");
    EXPECT_TRUE(errors.empty());
}

}  // namespace
}  // namespace tarvelo::test
