// What the disk does under the program: runs full, loses the folder the browser shows, or takes
// write access away. The user gets a clear error or nothing, and keeps every file they had.

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>

#include "fault_support.h"
#include "form_fixture.h"
#include "gems_patterns.h"
#include "platform/byte_file.h"

namespace tarvelo::test {
namespace {

std::vector<std::string> Texts(const std::vector<QString>& messages) {
    std::vector<std::string> texts;
    for (const QString& message : messages) texts.push_back(message.toStdString());
    return texts;
}

const std::vector<std::string> kNoError;

// No entry of the folder is one the program left behind, such as a half-written new version.
void ExpectNoLeftovers(const std::string& folder, const std::vector<std::string>& names) {
    std::vector<std::string> found;
    for (const auto& entry : TakeSnapshot(folder)) found.push_back(entry.first);
    EXPECT_EQ(found, names);
}

class DiskFaultTest : public FormTest {
  protected:
    DiskFaultTest() : m_dataHome("XDG_DATA_HOME", dir / "home") {
        volumes = [] { return std::vector<VolumeInfo>{{"/", "", "Fixed"}}; };
    }
    ~DiskFaultTest() override {
        // Out of the mounts before they go.
        form.reset();
        SetCurrentFolder(dir.path());
    }

  private:
    ScopedEnvironment m_dataHome;
};

// --- a full disk ---

// A folder on a disk that runs full: a tmpfs of 64 KiB where the machine allows mounting one,
// else a plain folder whose writes the test build fails after a budget, as a full disk does.
class FullDiskTest : public DiskFaultTest {
  protected:
    FullDiskTest() : m_disk(dir / "card", 64 << 10), card(m_disk.folder()) {
        RecordProperty("disk", m_disk.kind());
    }

    // Lets the writes that follow run out of room after about this many bytes.
    void RunOutAfter(std::uint64_t bytes) { m_disk.RunOutAfter(bytes); }
    void Refill() { m_disk.Refill(); }

  private:
    FullDisk m_disk;

  protected:
    const std::string card;
};

TEST_F(FullDiskTest, TheConversionKeepsTheImageItWouldHaveReplaced) {
    const Bytes smd = MakeSmdImage(3, 3);  // 49,664 bytes in, 49,152 out: not both in 64 KiB
    const Bytes older = MakeRomImage(2048);
    WriteFile(card + "/game.smd", smd);
    WriteFile(card + "/game.bin", older);
    StartForm(card);
    PressItemNamed("game.smd");
    RunOutAfter(20000);
    Click(kSmdToBinButton);
    Refill();

    EXPECT_EQ(Texts(errors), std::vector<std::string>{"Disk full."});
    EXPECT_EQ(ReadFile(card + "/game.bin"), older);
    EXPECT_EQ(ReadFile(card + "/game.smd"), smd);
    ExpectNoLeftovers(card, {"game.bin", "game.smd"});
}

TEST_F(FullDiskTest, TheGemsRunKeepsItsTargetAndItsInput) {
    const Bytes game = GemsGame(MakeRomImage(40 * 1024));
    const Bytes other = MakeRomImage(1024);
    for (const char* target : {"game.bin", "other.bin"}) {
        SCOPED_TRACE(target);
        WriteFile(card + "/game.bin", game);
        WriteFile(card + "/other.bin", other);
        errors.clear();
        StartForm(card);
        PressItemNamed("game.bin");
        Click(kGemsFixButton);
        saveAnswers.push_back({true, {card + "/" + target}});
        Click(kGemsOutputButton);
        RunOutAfter(20000);
        Click(kGemsRunButton);
        Refill();

        EXPECT_EQ(Texts(errors), std::vector<std::string>{"Disk full."});
        EXPECT_EQ(LabelText(kInfoText).toStdString(),
                  "Loading..\r\nfm fixed\r\npsg fixed\r\nchecksum fix..\r\n");
        EXPECT_EQ(ReadFile(card + "/game.bin"), game);
        EXPECT_EQ(ReadFile(card + "/other.bin"), other);
        ExpectNoLeftovers(card, {"game.bin", "other.bin"});
    }
}

TEST_F(FullDiskTest, TheMultiBuildKeepsTheImageItWouldHaveReplaced) {
    ::mkdir((dir / "games").c_str(), 0755);
    const Bytes a = MakeRomImage(64 * 1024), b = MakeRomImage(32 * 1024);
    const Bytes older = MakeRomImage(1024);
    WriteFile(dir / "games/a.bin", a);
    WriteFile(dir / "games/b.bin", b);
    WriteFile(card + "/2in1.bin", older);
    StartForm(card);
    Click(kMultiButton);
    openAnswers.push_back({true, {dir / "games/a.bin", dir / "games/b.bin"}});
    Click(kMultiAddButton);
    saveAnswers.push_back({true, {card + "/2in1.bin"}});
    RunOutAfter(4096);
    Click(kMultiMakeButton);
    Refill();

    EXPECT_EQ(Texts(errors), std::vector<std::string>{"Disk full."});
    EXPECT_EQ(ReadFile(card + "/2in1.bin"), older);
    EXPECT_EQ(ReadFile(dir / "games/a.bin"), a);
    EXPECT_EQ(ReadFile(dir / "games/b.bin"), b);
    ExpectNoLeftovers(card, {"2in1.bin"});
}

// --- the browser's folder deleted under it ---

class DeletedFolderTest : public DiskFaultTest {
  protected:
    // The browser shows roms/gone (or roms/a/b), which holds a game, its SMD form and a folder;
    // roms holds a.bin and stays.
    void StartIn(const std::string& folder) {
        std::filesystem::create_directories(dir / ("roms/" + folder + "/sub"));
        WriteFile(dir / "roms/a.bin", GemsGame(MakeRomImage(1024)));
        WriteFile(dir / ("roms/" + folder + "/game.bin"), MakeRomImage(1024));
        WriteFile(dir / ("roms/" + folder + "/game.smd"), MakeSmdImage(1, 1));
        StartForm(dir / ("roms/" + folder));
    }

    struct Step {
        const char* what;
        std::function<void()> act;
        std::vector<std::string> errors;
    };

    void RunSession(const std::vector<Step>& steps) {
        for (const Step& step : steps) {
            SCOPED_TRACE(step.what);
            errors.clear();
            step.act();
            EXPECT_EQ(Texts(errors), step.errors);
        }
    }

    void Repaint() {
        FileList()->viewport()->grab();
        form->resize(form->width() + 20, form->height() + 10);
        QApplication::processEvents();
    }
};

// Every repaint asked for the folder of the items, and the error escaped the paint event.
TEST_F(DeletedFolderTest, TheStaleListingAnswersWithClearErrorsOrNothing) {
    StartIn("gone");
    PressItemNamed("game.bin");
    ASSERT_TRUE(Enabled(kChecksumButton));
    const QString label = LabelText(kPathLabel);
    std::filesystem::remove_all(dir / "roms/gone");

    const std::vector<std::string> notFound = {"File not found."};
    RunSession({
        {"repaint and resize", [this] { Repaint(); }, kNoError},
        {"checksum repair", [this] { Click(kChecksumButton); }, notFound},
        {"delete", [this] { Click(kDeleteButton); }, notFound},
        // Selecting is no action: the panel says why.
        {"select the SMD image",
         [this] {
             PressItemNamed("game.smd");
             EXPECT_EQ(LabelText(kInfoText), "File not found");
         },
         kNoError},
        {"select the folder", [this] { PressItemNamed("sub"); }, kNoError},
        {"enter the folder", [this] { form->RunGuarded([this] { form->EnterSelectedFolder(); }); },
         notFound},
        {"select ..", [this] { PressItem(0); }, kNoError},
        {"root folder", [this] { Click(kRootFolderButton); }, notFound},
    });
    EXPECT_EQ(LabelText(kPathLabel), label);
    EXPECT_EQ(LabelText(kInfoText), "Select file.");
    for (const char* name : {kDeleteButton, kSmdToBinButton, kChecksumButton, kGemsFixButton})
        EXPECT_FALSE(Enabled(name)) << name;
}

TEST_F(DeletedFolderTest, EveryToolButtonWorksOrSaysWhyAfterARefresh) {
    StartIn("gone");
    PressItemNamed("game.bin");
    std::filesystem::remove_all(dir / "roms/gone");
    RunSession({
        // The panel opens on the selected image, whose folder is gone.
        {"GEMS FiX", [this] { Click(kGemsFixButton); }, kNoError},
        {"GEMS run on the image that went with the folder",
         [this] {
             saveAnswers.push_back({true, {dir / "roms/out.bin"}});
             Click(kGemsOutputButton);
             Click(kGemsRunButton);
         },
         {"File not found."}},
        // Nothing ties the file choices to the browser's folder.
        {"GEMS run on a file chosen elsewhere",
         [this] {
             openAnswers.push_back({true, {dir / "roms/a.bin"}});
             Click(kGemsInputButton);
             Click(kGemsRunButton);
         },
         kNoError},
        {"close the GEMS panel", [this] { Click(kGemsCloseButton); }, kNoError},
        {"refresh", [this] { Run(&MainWindow::RefreshListing); }, kNoError},
        {"multi build from elsewhere",
         [this] {
             Click(kMultiButton);
             openAnswers.push_back({true, {dir / "roms/a.bin"}});
             Click(kMultiAddButton);
             saveAnswers.push_back({true, {dir / "roms/1in1.bin"}});
             Click(kMultiMakeButton);
             Click(kMultiCloseButton);
         },
         kNoError},
        {"sound-engine list",
         [this] {
             Click(kSoundEngineButton);
             Click(kSoundEngineCloseButton);
         },
         kNoError},
        {"about",
         [this] {
             Click(kAboutButton);
             Click(kAboutCloseButton);
         },
         kNoError},
        {"repaint and resize", [this] { Repaint(); }, kNoError},
        {"a key with nothing listed", [this] { TypeKey(Qt::Key_Down); }, kNoError},
    });
    EXPECT_TRUE(IsExistingFile(dir / "roms/out.bin"));
    EXPECT_TRUE(IsExistingFile(dir / "roms/1in1.bin"));
    EXPECT_EQ(ListedCount(), 0);
    for (const char* name :
         {kDeleteButton, kSmdToBinButton, kChecksumButton, kGemsFixButton, kRootFolderButton})
        EXPECT_FALSE(Enabled(name)) << name;
    EXPECT_TRUE(Enabled(kParentFolderButton));
}

// The way out used to ask for the path of the folder just left, which had none any more.
TEST_F(DeletedFolderTest, TheParentButtonAndBackspaceLeadToTheNearestFolderLeft) {
    struct Way {
        const char* what;
        const char* shown;    // the folder the browser shows, below roms
        const char* deleted;  // what is deleted, below roms
        bool refreshFirst;
        std::function<void()> leave;
    };
    const Way ways[] = {
        {"parent button", "gone", "gone", false, [this] { Click(kParentFolderButton); }},
        {"parent button after a refresh", "gone", "gone", true,
         [this] { Click(kParentFolderButton); }},
        {"parent button, two levels gone", "a/b", "a", true,
         [this] { Click(kParentFolderButton); }},
        {"Backspace on the file selected", "gone", "gone", false,
         [this] { TypeKey(Qt::Key_Backspace); }},
        {"Backspace after a refresh", "a/b", "a", true, [this] { TypeKey(Qt::Key_Backspace); }},
        {"double click on ..", "gone", "gone", false, [this] { DoubleClickItem(0); }},
        {"Enter on ..", "a/b", "a", false,
         [this] {
             PressItem(0);
             TypeKey(Qt::Key_Return);
         }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        std::filesystem::remove_all(dir / "roms");
        StartIn(way.shown);
        PressItemNamed("game.bin");
        std::filesystem::remove_all(dir / ("roms/" + std::string(way.deleted)));
        if (way.refreshFirst) Run(&MainWindow::RefreshListing);
        errors.clear();

        way.leave();
        EXPECT_EQ(Texts(errors), kNoError);
        EXPECT_EQ(GetCurrentFolder(), dir / "roms");
        EXPECT_EQ(ListedNames(), (std::vector<std::string>{"..", "a.bin"}));
        EXPECT_EQ(SelectedIndex(), 0);
        EXPECT_EQ(LabelText(kPathLabel).toStdString(), dir / "roms");
        EXPECT_TRUE(Enabled(kParentFolderButton));
        EXPECT_TRUE(Enabled(kRootFolderButton));
        EXPECT_TRUE(CurrentFile().empty());
    }
}

// --- an output folder without write access ---

// Permission bits do not stop root, so the folder is a tmpfs remounted read-only.
TEST_F(DiskFaultTest, AReadOnlyFolderRefusesEveryWriteAndKeepsItsFiles) {
    const std::string shelf = dir / "shelf";
    ScopedTmpfs tmpfs(shelf, "size=1m,mode=0755");
    if (!tmpfs.mounted())
        GTEST_SKIP() << "a read-only folder for root needs a mount, refused here: "
                     << std::strerror(tmpfs.failure());
    WriteFile(shelf + "/game.bin", GemsGame(MakeRomImage(4096)));
    WriteFile(shelf + "/game.smd", MakeSmdImage(2, 2));
    WriteFile(shelf + "/2in1.bin", MakeRomImage(1024));
    if (!tmpfs.MakeReadOnly())
        GTEST_SKIP() << "remounting read-only refused: " << std::strerror(tmpfs.failure());
    const Snapshot before = TakeSnapshot(shelf);

    const std::vector<std::string> denied = {"File access denied."};
    struct Case {
        const char* what;
        std::function<void()> act;
        std::vector<std::string> errors;
    };
    const Case cases[] = {
        {"checksum repair",
         [this] {
             PressItemNamed("game.bin");
             Click(kChecksumButton);
         },
         denied},
        {"SMD conversion",
         [this] {
             PressItemNamed("game.smd");
             Click(kSmdToBinButton);
         },
         denied},
        {"GEMS run into a new file",
         [&] {
             PressItemNamed("game.bin");
             Click(kGemsFixButton);
             saveAnswers.push_back({true, {shelf + "/out.bin"}});
             Click(kGemsOutputButton);
             Click(kGemsRunButton);
         },
         denied},
        {"GEMS run over its input",
         [&] {
             PressItemNamed("game.bin");
             Click(kGemsFixButton);
             saveAnswers.push_back({true, {shelf + "/game.bin"}});
             Click(kGemsOutputButton);
             Click(kGemsRunButton);
         },
         denied},
        {"multi build over an image",
         [&] {
             Click(kMultiButton);
             openAnswers.push_back({true, {shelf + "/game.bin"}});
             Click(kMultiAddButton);
             saveAnswers.push_back({true, {shelf + "/2in1.bin"}});
             Click(kMultiMakeButton);
         },
         denied},
        // The volume has no trash: deleting for good is asked, and its failure said.
        {"delete",
         [this] {
             PressItemNamed("game.bin");
             Click(kDeleteButton);
         },
         {"game.bin could not be deleted: File access denied."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartForm(shelf);
        errors.clear();
        c.act();
        EXPECT_EQ(Texts(errors), c.errors);
        EXPECT_EQ(TakeSnapshot(shelf), before);
    }
}

}  // namespace
}  // namespace tarvelo::test
