#include <sys/stat.h>
#include <unistd.h>

#include <QImage>
#include <QPainter>
#include <filesystem>
#include <map>

#include "form_fixture.h"
#include "main/browser_rules.h"

namespace tarvelo::test {
namespace {

class BrowserTest : public FormTest {
  protected:
    // A folder with subfolders, a hidden folder, ROMs in mixed case, a text file and a hidden file.
    void BuildTree() {
        ::mkdir((dir / "Sega").c_str(), 0755);
        ::mkdir((dir / "alpha").c_str(), 0755);
        ::mkdir((dir / ".hidden").c_str(), 0755);
        ::mkdir((dir / "x.bin").c_str(), 0755);
        WriteFile(dir / "GAME.Bin", MakeRomImage(1024));
        WriteFile(dir / "b.gen", MakeRomImage(1024));
        WriteFile(dir / "c.smd", MakeSmdImage(1, 1));
        WriteFile(dir / "notes.txt", std::string("x"));
        WriteFile(dir / ".secret.bin", MakeRomImage(1024));
        WriteFile(dir / "README", std::string("x"));
    }
};

TEST_F(BrowserTest, ListsFoldersThenFilteredFilesWithParentFirst) {
    BuildTree();
    StartForm();
    EXPECT_EQ(ListedNames(),
              (std::vector<std::string>{"..", "alpha", "Sega", "x.bin", ".secret.bin", "b.gen",
                                        "c.smd", "GAME.Bin"}));
    EXPECT_EQ(SelectedIndex(), 0);
    EXPECT_FALSE(Enabled(kDeleteButton));
    EXPECT_TRUE(Enabled(kParentFolderButton));
    EXPECT_TRUE(Enabled(kRootFolderButton));
    EXPECT_TRUE(errors.empty());
}

// Opened with a file (from a file manager), the window lists its folder with the file selected
// and described, as a click on it would leave it.
TEST_F(BrowserTest, OpenedWithAFileSelectsAndDescribesIt) {
    BuildTree();
    startSelection = "b.gen";
    StartForm();
    EXPECT_EQ(ListItem(SelectedIndex()), "b.gen");
    EXPECT_EQ(CurrentFile(), dir / "b.gen");
    EXPECT_TRUE(LabelText(kInfoText).contains("TEST GAME DOMESTIC"));
    EXPECT_TRUE(Enabled(kDeleteButton));
    EXPECT_TRUE(Enabled(kChecksumButton));  // the fixture's checksum is wrong
    EXPECT_TRUE(errors.empty());

    // A file the filters leave out is not listed: the usual start, item 0 selected.
    startSelection = "notes.txt";
    StartForm();
    EXPECT_EQ(SelectedIndex(), 0);
    EXPECT_EQ(LabelText(kInfoText), "Select file.");
    EXPECT_TRUE(CurrentFile().empty());
}

// An image named .md, as the preservation groups' DATs name them, is a plain image: the first
// filter lists it, it opens selected, and the open dialog's first filter takes it.
TEST_F(BrowserTest, MdImagesAreListedOpenedAndOfferedAsPlainImages) {
    WriteFile(dir / "game.md", MakeRomImage(1024));
    WriteFile(dir / "copy.smd", MakeSmdImage(1, 1));
    startSelection = "game.md";
    StartForm();
    EXPECT_EQ(ListItem(SelectedIndex()), "game.md");
    EXPECT_EQ(CurrentFile(), dir / "game.md");
    EXPECT_TRUE(LabelText(kInfoText).contains("TEST GAME DOMESTIC"));
    EXPECT_TRUE(Enabled(kChecksumButton));
    EXPECT_TRUE(errors.empty());

    auto* plainFilter = Control<QCheckBox>(kBinGenFilter);
    auto* smdFilter = Control<QCheckBox>(kSmdFilter);
    EXPECT_EQ(plainFilter->text(), "*.bin; *.gen; *.md");
    EXPECT_LE(plainFilter->sizeHint().width(), plainFilter->width());
    EXPECT_LE(plainFilter->geometry().right(), smdFilter->x());
    smdFilter->setChecked(false);
    form->RefreshListing();
    EXPECT_EQ(ListedNames(), (std::vector<std::string>{"..", "game.md"}));

    EXPECT_EQ(OpenDialogSetup().nameFilters.value(0), "Mega Drive images (*.bin *.gen *.md)");
    EXPECT_EQ(OpenDialogSetup().nameFilters.value(1), "SMD images (*.smd)");
    EXPECT_EQ(SaveDialogSetup().nameFilters.value(0), "Mega Drive images (*.bin *.gen *.md)");
}

TEST_F(BrowserTest, FiltersChooseTheListedFiles) {
    BuildTree();
    StartForm();
    struct Case {
        bool bin, smd;
        std::vector<std::string> files;
    };
    const Case cases[] = {
        {true, false, {".secret.bin", "b.gen", "GAME.Bin"}},
        {false, true, {"c.smd"}},
        {false, false, {".secret.bin", "b.gen", "c.smd", "GAME.Bin", "notes.txt", "README"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bin << c.smd);
        Control<QCheckBox>(kBinGenFilter)->setChecked(c.bin);
        Control<QCheckBox>(kSmdFilter)->setChecked(c.smd);
        form->RefreshListing();
        std::vector<std::string> expected{"..", "alpha", "Sega", "x.bin"};
        expected.insert(expected.end(), c.files.begin(), c.files.end());
        EXPECT_EQ(ListedNames(), expected);
    }
}

TEST_F(BrowserTest, DoubleClickEntersAndParentButtonSelectsTheFolderLeft) {
    BuildTree();
    WriteFile(dir / "Sega/inner.bin", MakeRomImage(1024));
    StartForm();
    PressItemNamed("Sega");
    DoubleClickItem(2);
    EXPECT_EQ(GetCurrentFolder(), dir / "Sega");
    EXPECT_EQ(ListedNames(), (std::vector<std::string>{"..", "inner.bin"}));
    EXPECT_EQ(SelectedIndex(), 0);
    EXPECT_FALSE(Enabled(kDeleteButton));
    EXPECT_TRUE(CurrentFile().empty());

    Click(kParentFolderButton);
    EXPECT_EQ(GetCurrentFolder(), dir.path());
    ASSERT_GE(SelectedIndex(), 0);
    EXPECT_EQ(ListItem(SelectedIndex()), "Sega");
    EXPECT_FALSE(Enabled(kDeleteButton));
    EXPECT_EQ(LabelText(kInfoText), "Select BIN file.");
    EXPECT_TRUE(errors.empty());
}

TEST_F(BrowserTest, EnterOnAFolderOpensItAndBackspaceGoesUp) {
    BuildTree();
    StartForm();
    PressItemNamed("alpha");
    TypeKey(Qt::Key_Return);
    EXPECT_EQ(GetCurrentFolder(), dir / "alpha");
    TypeKey(Qt::Key_Backspace);
    EXPECT_EQ(GetCurrentFolder(), dir.path());
    EXPECT_EQ(ListItem(SelectedIndex()), "alpha");
}

TEST_F(BrowserTest, GoingUpFromAHiddenFolderSelectsItemZero) {
    BuildTree();
    StartForm(dir / ".hidden");
    Click(kParentFolderButton);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(SelectedIndex(), 0);
    EXPECT_FALSE(Enabled(kDeleteButton));
}

TEST_F(BrowserTest, DoubleClickOnAFileChangesNoFolder) {
    BuildTree();
    StartForm();
    CurrentFile() = "something";
    PressItemNamed("b.gen");
    Run(&MainWindow::EnterSelectedFolder);
    EXPECT_EQ(GetCurrentFolder(), dir.path());
    EXPECT_TRUE(CurrentFile().empty());
}

TEST_F(BrowserTest, AFolderThatCannotBeEnteredReportsAndStays) {
    BuildTree();
    StartForm();
    PressItemNamed("alpha");
    ::rmdir((dir / "alpha").c_str());
    Run(&MainWindow::EnterSelectedFolder);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "File not found.");
    EXPECT_EQ(GetCurrentFolder(), dir.path());
    EXPECT_EQ(ListedNames()[1], "alpha");
}

// A folder that can be entered but not read is no dead end: ".." leads back out of it.
TEST_F(BrowserTest, AFolderThatCannotBeReadStillListsTheWayUp) {
    BuildTree();
    WriteFile(dir / "alpha/inside.bin", MakeRomImage(1024));
    ::chmod((dir / "alpha").c_str(), 0111);
    ScopedPermissionChecks asUser;  // so that the mode binds root as well
    StartForm();
    PressItemNamed("alpha");
    TypeKey(Qt::Key_Return);
    EXPECT_EQ(GetCurrentFolder(), dir / "alpha");
    EXPECT_EQ(ListedNames(), (std::vector<std::string>{".."}));
    EXPECT_EQ(SelectedIndex(), 0);
    EXPECT_TRUE(Enabled(kParentFolderButton));
    EXPECT_FALSE(Enabled(kDeleteButton));
    TypeKey(Qt::Key_Return);
    EXPECT_EQ(GetCurrentFolder(), dir.path());
    EXPECT_EQ(ListItem(SelectedIndex()), "alpha");
    EXPECT_TRUE(errors.empty());
}

TEST_F(BrowserTest, EmptyListingRaisesNothingAndDisablesTheItemButtons) {
    // Only "/" lists no ".."; a folder removed under the browser lists nothing at all.
    ::mkdir((dir / "gone").c_str(), 0755);
    StartForm(dir / "gone");
    CurrentFile() = "x";
    ::rmdir((dir / "gone").c_str());
    Run(&MainWindow::RefreshListing);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(ListedCount(), 0);
    EXPECT_EQ(SelectedIndex(), -1);
    for (const char* name :
         {kDeleteButton, kGemsFixButton, kSmdToBinButton, kChecksumButton, kRootFolderButton})
        EXPECT_FALSE(Enabled(name)) << name;
    // The parent button still leads out of the deleted folder.
    EXPECT_TRUE(Enabled(kParentFolderButton));
    EXPECT_TRUE(CurrentFile().empty());
}

TEST_F(BrowserTest, ItemsAreDrawnAsFoldersOrByExtensionOnAlternatingBackgrounds) {
    BuildTree();
    StartForm();
    FileList()->clearFocus();
    QImage shot = FileList()->viewport()->grab().toImage();
    const std::vector<std::string> names = ListedNames();
    // Antialiasing blends the glyphs' edges; their cores have the text colour itself.
    auto rowHasColour = [&](int row, QColor colour) {
        for (int y = row * kListItemHeight; y < (row + 1) * kListItemHeight; ++y)
            for (int x = 0; x < 120; ++x)
                if (QColor(shot.pixel(x, y)) == colour) return true;
        return false;
    };
    const std::map<std::string, QColor> expected = {{"..", QColor(255, 128, 0)},
                                                    {"alpha", QColor(255, 128, 0)},
                                                    {"x.bin", QColor(255, 128, 0)},
                                                    {"c.smd", QColor(255, 0, 0)},
                                                    {"GAME.Bin", QColor(0, 128, 255)}};
    for (std::size_t row = 0; row < names.size(); ++row) {
        SCOPED_TRACE(names[row]);
        EXPECT_EQ(QColor(shot.pixel(150, int(row) * kListItemHeight + 1)),
                  row % 2 == 0 ? QColor(0, 0, 0) : QColor(4, 4, 4));
        if (expected.count(names[row])) {
            EXPECT_TRUE(rowHasColour(int(row), expected.at(names[row])));
        }
    }
    EXPECT_EQ(ItemTextColour("README", false), QColor(200, 200, 200));
    EXPECT_EQ(ItemTextColour("saves", true), QColor(255, 128, 0));
}

// Moving the cursor is no action: an entry that cannot be described says why in the panel, in
// the command line's words, a folder named like an image is the folder it is, and the arrows
// travel on to the end without a box.
TEST_F(BrowserTest, SelectingIsNoActionWhateverTheEntry) {
    ::mkdir((dir / "x.bin").c_str(), 0755);
    WriteFile(dir / "x.bin/inside.bin", MakeRomImage(1024));
    WriteFile(dir / "empty.bin", Bytes());
    WriteFile(dir / "short.bin", Bytes(300, 0));
    WriteFile(dir / "locked.bin", MakeRomImage(1024));
    ::chmod((dir / "locked.bin").c_str(), 0);
    WriteFile(dir / "vanished.bin", MakeRomImage(1024));
    WriteFile(dir / "game.bin", MakeRomImage(1024));
    struct Case {
        const char* name;
        const char* panel;  // none: the header is shown
        bool deletable;
    };
    const Case kCases[] = {
        {"..", "Select file.", false},
        {"x.bin", "Select file.", false},
        {"empty.bin", "empty file", true},
        {"short.bin", "too short for a cartridge header (300 bytes)", true},
        {"locked.bin", "no permission to read", true},
        {"vanished.bin", "File not found", false},
        {"game.bin", nullptr, true},
    };
    const ScopedPermissionChecks asUser;  // root reads any file
    StartForm();
    std::filesystem::remove(dir / "vanished.bin");
    ASSERT_EQ(ListedCount(), static_cast<int>(std::size(kCases)));
    std::map<std::string, const Case*> byName;
    for (const Case& c : kCases) byName[c.name] = &c;

    for (int row = 0; row < ListedCount(); ++row) {
        if (row > 0) TypeKey(Qt::Key_Down);
        ASSERT_EQ(SelectedIndex(), row) << "the arrows stopped";
        const Case& c = *byName.at(ListItem(row));
        SCOPED_TRACE(c.name);
        if (c.panel) {
            // Broken between words where the panel is too narrow for it, and every line fits.
            const auto* panel = Control<QLabel>(kInfoText);
            EXPECT_EQ(panel->text().replace('\n', ' '), c.panel);
            for (const QString& line : panel->text().split('\n'))
                EXPECT_LE(panel->fontMetrics().horizontalAdvance(line),
                          panel->contentsRect().width())
                    << line.toStdString();
            EXPECT_FALSE(Enabled(kGemsFixButton) || Enabled(kChecksumButton) ||
                         Enabled(kSmdToBinButton));
        } else {
            EXPECT_TRUE(LabelText(kInfoText).startsWith("platform: SEGA MEGA DRIVE"));
        }
        EXPECT_EQ(Enabled(kDeleteButton), c.deletable);
    }
    EXPECT_TRUE(errors.empty());

    // The folder named like an image opens as a folder.
    PressItemNamed("x.bin");
    TypeKey(Qt::Key_Return);
    EXPECT_EQ(ListedNames(), (std::vector<std::string>{"..", "inside.bin"}));
    EXPECT_TRUE(errors.empty());
}

// Started in a folder it cannot list, the window opens the nearest folder above that it can and
// says so in the path label until the user moves; it once listed the process's folder instead.
TEST_F(BrowserTest, AnUnreadableStartFolderOpensTheNearestReadableOneAndSaysSo) {
    ::mkdir((dir / "sub").c_str(), 0755);
    ::mkdir((dir / "locked").c_str(), 0111);  // may be entered, not read
    ::mkdir((dir / "sealed").c_str(), 0755);
    ::mkdir((dir / "sealed/inner").c_str(), 0755);
    ::chmod((dir / "sealed").c_str(), 0);
    struct Case {
        const char* start;
        const char* note;  // "": the folder itself is shown
    };
    const Case kCases[] = {
        {"sub", ""},
        {"locked", "cannot read locked: showing "},
        {"sealed/inner", "cannot read sealed/inner: showing "},
        {"gone/deeper/", "cannot read gone/deeper: showing "},
    };
    const ScopedPermissionChecks asUser;  // root reads any folder
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.start);
        SetCurrentFolder("/");  // where the window once went instead
        StartForm(dir / c.start);
        const std::string shown = c.note[0] ? dir.path() : dir / c.start;
        EXPECT_EQ(GetCurrentFolder(), shown);
        EXPECT_EQ(LabelText(kPathLabel).toStdString(), c.note + shown);
        EXPECT_TRUE(errors.empty());
    }
    // The note goes once the user moves.
    PressItemNamed("sub");
    TypeKey(Qt::Key_Return);
    EXPECT_EQ(LabelText(kPathLabel).toStdString(), dir / "sub");
}

// At a fractional scale the focus frame's edges spread into the neighbouring items, which are
// not repainted when the focus moves on: stale dotted lines stayed behind.
TEST_F(BrowserTest, TheFocusFrameStaysInsideItsItemAtEveryScale) {
    BuildTree();
    StartForm();
    FileList()->setFocus();
    ASSERT_TRUE(FileList()->hasFocus());
    const QColor outside(255, 0, 255);
    const QColor frame(255, 255, 255);
    const QRect item(0, kListItemHeight, 200, kListItemHeight);
    for (qreal scale : {1.0, 1.25, 1.5, 2.0}) {
        SCOPED_TRACE(scale);
        QImage image(QSize(200, 3 * kListItemHeight) * scale, QImage::Format_RGB32);
        image.setDevicePixelRatio(scale);
        image.fill(outside);
        {
            QPainter painter(&image);
            form->DrawFileListItem(&painter, 1, item, QStyle::State_HasFocus);
        }
        const QRect drawn(item.topLeft() * scale, item.size() * scale);
        int framePixels = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                if (!drawn.contains(x, y))
                    ASSERT_EQ(pixel, outside) << "at " << x << "," << y;
                else if (pixel == frame && (y == drawn.top() || y == drawn.bottom()))
                    ++framePixels;
            }
        // A dotted line along the top and the bottom row, inside the item.
        EXPECT_GT(framePixels, drawn.width() / 2) << "no whole frame";
    }
}

// The frame ran through the first letter's left edge and the tops of tall letters.
TEST_F(BrowserTest, TheFocusFrameCrossesNoLetter) {
    for (const char* name : {"Mega.bin", "Wolf.md", "jump.gen", "[b] Hit.bin"})
        WriteFile(dir / name, MakeRomImage(1024));
    StartForm();
    FileList()->setFocus();
    ASSERT_TRUE(FileList()->hasFocus());
    const QRect item(0, 0, 200, kListItemHeight);
    for (qreal scale : {1.0, 1.5, 2.0})
        for (int row = 1; row < ListedCount(); ++row) {
            SCOPED_TRACE(ListItem(row) + " at scale " + std::to_string(scale));
            auto draw = [&](QStyle::State state) {
                QImage image(item.size() * scale, QImage::Format_RGB32);
                image.setDevicePixelRatio(scale);
                QPainter painter(&image);
                form->DrawFileListItem(&painter, row, item, state);
                return image;
            };
            const QImage plain = draw(QStyle::State_None);
            const QImage focused = draw(QStyle::State_HasFocus);
            ASSERT_NE(plain, focused) << "no frame drawn";
            const QColor background = ItemBackground(row);
            int ink = 0;
            for (int y = 0; y < plain.height(); ++y)
                for (int x = 0; x < plain.width(); ++x) {
                    if (plain.pixelColor(x, y) == background) continue;
                    ++ink;
                    // The frame's pixels are the item's outermost ones.
                    EXPECT_TRUE(x > 0 && y > 0 && x < plain.width() - 1 && y < plain.height() - 1)
                        << "letter under the frame at " << x << "," << y;
                }
            EXPECT_GT(ink, 0);
        }
}

TEST_F(BrowserTest, NamesThatAreNotUtf8KeepTheirBytes) {
    const std::string latin1 = "\xE9t\xE9";
    ::mkdir((dir / latin1).c_str(), 0755);
    WriteFile(dir / (latin1 + "/r\xF6m.bin"), MakeRomImage(1024));
    StartForm();
    PressItemNamed(latin1);
    EXPECT_EQ(ShownName(1), QString::fromUtf8("\xC3\xA9t\xC3\xA9"));
    form->EnterSelectedFolder();
    EXPECT_EQ(GetCurrentFolder(), dir / latin1);
    EXPECT_EQ(ListedNames(), (std::vector<std::string>{"..", "r\xF6m.bin"}));
}

}  // namespace
}  // namespace tarvelo::test
