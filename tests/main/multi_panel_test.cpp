#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QImage>
#include <algorithm>
#include <filesystem>
#include <functional>

#include "disk_faults.h"
#include "form_fixture.h"
#include "main/display_text.h"
#include "main/selection_list_box.h"
#include "platform/byte_file.h"

namespace tarvelo::test {
namespace {

constexpr std::size_t kKiB = 1024;
constexpr std::size_t kChecksumOffset = 0x18E;

const QColor kBlack(0, 0, 0);
const QColor kWhite(255, 255, 255);
const QColor kSilver(192, 192, 192);
const QColor kAqua(0, 255, 255);
const QColor kRed(255, 0, 0);
const QColor kBlue(0, 0, 255);

// How one cell of the map looks: its outline colour and its fill colour.
struct CellLook {
    QColor outline;
    QColor fill;
    bool operator==(const CellLook&) const = default;
};

std::ostream& operator<<(std::ostream& out, const CellLook& look) {
    return out << "outline " << look.outline.name().toStdString() << " fill "
               << look.fill.name().toStdString();
}

const CellLook kNoCell{kBlack, kBlack};

// Reads cell `n` back from the map; a cell whose outline or fill is not of one colour fails.
CellLook CellAt(const QImage& map, int n) {
    const int left = n % 40 * 6;
    const int top = n / 40 * 6;
    const CellLook look{map.pixelColor(left, top), map.pixelColor(left + 1, top + 1)};
    for (int y = top; y < top + 5; ++y)
        for (int x = left; x < left + 5; ++x) {
            const bool edge = x == left || x == left + 4 || y == top || y == top + 4;
            const QColor expected = edge ? look.outline : look.fill;
            if (map.pixelColor(x, y) != expected) {
                ADD_FAILURE() << "cell " << n << " is not uniform at " << x << "," << y;
                return {};
            }
        }
    return look;
}

// Every pixel outside the first `cells` cells is background, the gaps between cells included.
void ExpectOnlyCellsDrawn(const QImage& map, int cells) {
    for (int y = 0; y < map.height(); ++y)
        for (int x = 0; x < map.width(); ++x) {
            const bool inCell = x % 6 < 5 && y % 6 < 5 && y / 6 * 40 + x / 6 < cells;
            if (!inCell && map.pixelColor(x, y) != kBlack) {
                ADD_FAILURE() << "pixel " << x << "," << y << " is drawn";
                return;
            }
        }
}

// A game image whose first body byte tells it apart from other games of the same size.
Bytes MakeGame(std::size_t size, std::uint8_t mark) {
    Bytes image = MakeRomImage(size);
    image[0x200] = mark;
    return image;
}

Bytes Concat(std::initializer_list<const Bytes*> parts) {
    Bytes all;
    for (const Bytes* part : parts) all.insert(all.end(), part->begin(), part->end());
    return all;
}

// A game followed by the 0xFF filler up to the slot size.
Bytes Slot(Bytes game, std::size_t slot) {
    game.resize(std::max(game.size(), slot), 0xFF);
    return game;
}

class MultiPanelTest : public FormTest {
  protected:
    // Writes a game into the browsed folder and returns its full path.
    std::string AddFile(const std::string& name, const Bytes& bytes) {
        WriteFile(dir / name, bytes);
        return dir / name;
    }

    void OpenPanel() { Click(kMultiButton); }
    void ClosePanel() { Click(kMultiCloseButton); }

    // Answers the open dialog with `paths` and presses "+".
    void AddGames(const std::vector<std::string>& paths) {
        openAnswers.push_back({true, paths});
        Click(kMultiAddButton);
    }

    void Build(const std::string& output, std::optional<int> filter = std::nullopt) {
        saveAnswers.push_back({true, {output}, filter});
        Click(kMultiMakeButton);
    }

    SelectionListBox* GameList() const { return Control<SelectionListBox>(kMultiGameList); }
    int SelectedGame() const { return GameList()->SelectedRow(); }

    // The paths the list holds, in order.
    std::vector<std::string> Games() const {
        std::vector<std::string> paths;
        for (int i = 0; i < GameList()->count(); ++i)
            paths.push_back(GameList()->item(i)->data(Qt::UserRole).toByteArray().toStdString());
        return paths;
    }

    void ClickGame(int index, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QListWidget* list = GameList();
        const QRect r = list->visualItemRect(list->item(index));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers, r.center());
    }

    QImage Map() const { return Control<QLabel>(kMultiMap)->pixmap().toImage(); }
    QString SizeText() const { return LabelText(kMultiSizeText); }
    bool Checked(const char* name) const { return Control<QAbstractButton>(name)->isChecked(); }

    void ExpectListButtons(bool minus, bool up, bool down, bool make) {
        EXPECT_EQ(Enabled(kMultiRemoveButton), minus);
        EXPECT_EQ(Enabled(kMultiUpButton), up);
        EXPECT_EQ(Enabled(kMultiDownButton), down);
        EXPECT_EQ(Enabled(kMultiMakeButton), make);
    }

    void ExpectEmptyPanel() {
        EXPECT_TRUE(Games().empty());
        EXPECT_EQ(SizeText(), "empty");
        EXPECT_EQ(LargestGameSize(), 0);
        ExpectOnlyCellsDrawn(Map(), 0);
        EXPECT_TRUE(Enabled(kMultiAddButton));
        ExpectListButtons(false, false, false, false);
    }
};

TEST_F(MultiPanelTest, OpeningStartsEmptyAndClosingGivesTheToolBarBack) {
    const std::string a = AddFile("a.bin", MakeGame(64 * kKiB, 1));
    StartForm();
    OpenPanel();
    EXPECT_TRUE(Control(kMultiPanel)->isVisible());
    for (const char* name :
         {kAboutButton, kParentFolderButton, kRootFolderButton, kDeleteButton, kChecksumButton,
          kSoundEngineButton, kGemsFixButton, kMultiButton, kSmdToBinButton})
        EXPECT_FALSE(Enabled(name)) << name;
    EXPECT_FALSE(Enabled(kFileList));
    ExpectEmptyPanel();

    AddGames({a, a});
    ASSERT_EQ(Games().size(), 2u);
    ClosePanel();
    EXPECT_FALSE(Control(kMultiPanel)->isVisible());
    for (const char* name : {kMultiButton, kFileList, kSoundEngineButton, kAboutButton})
        EXPECT_TRUE(Enabled(name)) << name;
    EXPECT_FALSE(Enabled(kChecksumButton));

    // Whatever was listed before, a new opening starts from nothing.
    OpenPanel();
    ExpectEmptyPanel();
    EXPECT_TRUE(errors.empty());
}

TEST_F(MultiPanelTest, AddingThroughTheDialogListsMeasuresAndSelectsTheFirstGame) {
    const std::string a = AddFile("a.bin", MakeGame(128 * kKiB, 1));
    const std::string b = AddFile("b.gen", MakeGame(512 * kKiB, 2));
    // A name that is not UTF-8 keeps its bytes and is shown readably.
    const std::string c = AddFile("\xE9t\xE9.smd", MakeGame(256 * kKiB, 3));
    StartForm();
    OpenPanel();
    OpenDialogSetup().filter = 2;  // as another use of the dialog may leave it
    AddGames({a, b, c});

    ASSERT_EQ(openShown.size(), 1u);
    EXPECT_TRUE(openShown[0].allowMultiple);
    EXPECT_EQ(openShown[0].initialDir, QFile::decodeName(QByteArray::fromStdString(dir.path())));
    EXPECT_EQ(openShown[0].filter, 0);
    EXPECT_FALSE(OpenDialogSetup().allowMultiple);

    EXPECT_EQ(Games(), (std::vector<std::string>{a, b, c}));
    EXPECT_EQ(GameList()->item(2)->text(), DisplayName(c));
    EXPECT_EQ(GameList()->item(2)->text().right(7), QString::fromUtf8("\u00E9t\u00E9.smd"));
    EXPECT_EQ(SelectedGame(), 0);
    EXPECT_TRUE(GameList()->hasFocus());
    EXPECT_EQ(LargestGameSize(), 512 * 1024);
    EXPECT_EQ(SizeText(), "1536 KiB");
    ExpectListButtons(true, false, true, true);

    // More games go to the end, the same path twice makes two entries, and the first entry of
    // the whole list is selected.
    ClickGame(2);
    AddGames({a, a});
    EXPECT_EQ(Games(), (std::vector<std::string>{a, b, c, a, a}));
    EXPECT_EQ(SelectedGame(), 0);
    EXPECT_EQ(SizeText(), "2560 KiB");

    // A cancelled dialog changes nothing and still switches multiple choice off.
    openAnswers.push_back({false, {}});
    Click(kMultiAddButton);
    EXPECT_EQ(Games().size(), 5u);
    EXPECT_FALSE(OpenDialogSetup().allowMultiple);
    EXPECT_EQ(LargestGameSize(), 512 * 1024);
    EXPECT_TRUE(errors.empty());
}

TEST_F(MultiPanelTest, AGameThatCannotBeReadStopsTheAddingThere) {
    struct Case {
        const char* what;
        std::function<std::string(const TempDir&)> make;
        QString error;
    };
    const Case cases[] = {
        {"missing", [](const TempDir& d) { return d / "missing.bin"; }, "File not found."},
        {"folder",
         [](const TempDir& d) {
             ::mkdir((d / "folder.bin").c_str(), 0755);
             return d / "folder.bin";
         },
         "File access denied."},
        {"too short",
         [](const TempDir& d) {
             WriteFile(d / "short.bin", Bytes(0x150, 0));
             return d / "short.bin";
         },
         "Read beyond end of file."},
    };
    const std::string a = AddFile("a.bin", MakeGame(64 * kKiB, 1));
    const std::string c = AddFile("c.bin", MakeGame(128 * kKiB, 3));
    StartForm();
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        errors.clear();
        OpenPanel();
        AddGames({a, test.make(dir), c});
        EXPECT_EQ(errors, (std::vector<QString>{test.error}));
        EXPECT_EQ(Games(), (std::vector<std::string>{a}));
        EXPECT_EQ(LargestGameSize(), 64 * 1024);
        EXPECT_FALSE(OpenDialogSetup().allowMultiple);
        // The listed game can still be removed or built, and the panel describes it.
        EXPECT_TRUE(Enabled(kMultiRemoveButton));
        EXPECT_TRUE(Enabled(kMultiMakeButton));
        EXPECT_EQ(SelectedGame(), 0);
        EXPECT_EQ(SizeText(), "64 KiB");
        ExpectOnlyCellsDrawn(Map(), 4);
        ClosePanel();
    }
}

TEST_F(MultiPanelTest, MapShowsEachSlotWithItsGameAndFillerCells) {
    const std::string big = AddFile("big.bin", MakeGame(1024 * kKiB, 1));
    const std::string small = AddFile("small.bin", MakeGame(512 * kKiB, 2));
    StartForm();
    OpenPanel();
    AddGames({big, small});
    EXPECT_EQ(SizeText(), "2048 KiB");

    // Cell size 16 KiB, 64 cells a game: the second game starts at row 1, column 24.
    QImage map = Map();
    ASSERT_EQ(map.size(), QSize(240, 73));
    EXPECT_EQ(map.pixelColor(144, 6), kRed);
    EXPECT_EQ(map.pixelColor(143, 6), kBlack);
    for (int n = 0; n < 64; ++n) EXPECT_EQ(CellAt(map, n), (CellLook{kRed, kAqua})) << n;
    for (int n = 64; n < 96; ++n) EXPECT_EQ(CellAt(map, n), (CellLook{kRed, kBlack})) << n;
    for (int n = 96; n < 128; ++n) EXPECT_EQ(CellAt(map, n), (CellLook{kBlue, kBlack})) << n;
    ExpectOnlyCellsDrawn(map, 128);

    // The user's selection moves the aqua fill to the other game.
    ClickGame(1);
    map = Map();
    EXPECT_EQ(CellAt(map, 0), (CellLook{kRed, kBlack}));
    EXPECT_EQ(CellAt(map, 64), (CellLook{kRed, kAqua}));
    EXPECT_EQ(CellAt(map, 127), (CellLook{kBlue, kAqua}));
    EXPECT_TRUE(errors.empty());
}

TEST_F(MultiPanelTest, ASingleGameDrawsOnlyItsWholeCells) {
    struct Case {
        std::size_t size;
        const char* text;
        int cells;
    };
    constexpr Case cases[] = {{512 * kKiB, "512 KiB", 32}, {8 * kKiB, "8 KiB", 0}};
    StartForm();
    for (const Case& test : cases) {
        SCOPED_TRACE(test.text);
        const std::string game = AddFile("one.bin", MakeGame(test.size, 1));
        OpenPanel();
        AddGames({game});
        EXPECT_EQ(SizeText(), test.text);
        const QImage map = Map();
        for (int n = 0; n < test.cells; ++n) EXPECT_EQ(CellAt(map, n), (CellLook{kRed, kAqua}));
        ExpectOnlyCellsDrawn(map, test.cells);
        ClosePanel();
    }
}

// Each game is measured once, when it is added: a selection reads no file.
TEST_F(MultiPanelTest, SelectingAGameReadsNoFile) {
    const std::string a = AddFile("a.bin", MakeGame(64 * kKiB, 1));
    const std::string b = AddFile("b.bin", MakeGame(64 * kKiB, 2));
    const std::string c = AddFile("c.bin", MakeGame(64 * kKiB, 3));
    StartForm();
    OpenPanel();
    AddGames({a, b, c});
    ClickGame(1);
    ::unlink(b.c_str());
    ClickGame(0);

    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(SizeText(), "192 KiB");
    EXPECT_FALSE(Enabled(kMultiUpButton));
    EXPECT_TRUE(Enabled(kMultiDownButton));
    // Four cells a game, the selected first one filled.
    const QImage map = Map();
    for (int n = 0; n < 4; ++n) EXPECT_EQ(CellAt(map, n), (CellLook{kRed, kAqua}));
    for (int n = 4; n < 12; ++n) EXPECT_EQ(CellAt(map, n).outline, kRed);
    ExpectOnlyCellsDrawn(map, 12);
}

TEST_F(MultiPanelTest, RemovingSelectsTheFollowingGameAndMeasuresAgain) {
    struct Case {
        int removed;
        std::vector<int> left;
        int selected;
        std::int32_t maxGameSize;
        const char* text;
        int cells;
    };
    const Case cases[] = {
        {2, {0, 1}, 1, 128 * 1024, "256 KiB", 16},
        // Without the largest game the slots shrink, and the map follows.
        {1, {0, 2}, 1, 64 * 1024, "128 KiB", 8},
        {0, {1, 2}, 0, 128 * 1024, "256 KiB", 16},
    };
    const std::vector<std::string> games = {AddFile("a.bin", MakeGame(32 * kKiB, 1)),
                                            AddFile("b.bin", MakeGame(128 * kKiB, 2)),
                                            AddFile("c.bin", MakeGame(64 * kKiB, 3))};
    StartForm();
    for (const Case& test : cases) {
        SCOPED_TRACE(test.removed);
        OpenPanel();
        AddGames(games);
        ClickGame(test.removed);
        Click(kMultiRemoveButton);
        std::vector<std::string> left;
        for (int i : test.left) left.push_back(games[static_cast<std::size_t>(i)]);
        EXPECT_EQ(Games(), left);
        EXPECT_EQ(SelectedGame(), test.selected);
        EXPECT_EQ(LargestGameSize(), test.maxGameSize);
        EXPECT_EQ(SizeText(), test.text);
        ExpectOnlyCellsDrawn(Map(), test.cells);
        EXPECT_EQ(CellAt(Map(), test.selected * test.cells / 2).fill, kAqua);
        ExpectListButtons(true, test.selected == 1, test.selected == 0, true);
        ClosePanel();
    }
    EXPECT_TRUE(errors.empty());
}

TEST_F(MultiPanelTest, RemovingTheLastGameEmptiesThePanelAndNoSelectionRemovesNothing) {
    const std::string a = AddFile("a.bin", MakeGame(64 * kKiB, 1));
    const std::string b = AddFile("b.bin", MakeGame(64 * kKiB, 2));
    StartForm();
    OpenPanel();
    AddGames({a, b});

    // A control-click takes the selection away: nothing to move and nothing to remove.
    ClickGame(0, Qt::ControlModifier);
    EXPECT_EQ(SelectedGame(), -1);
    ExpectListButtons(true, false, false, true);
    Click(kMultiRemoveButton);
    EXPECT_EQ(Games().size(), 2u);

    ClickGame(1);
    Click(kMultiRemoveButton);
    Click(kMultiRemoveButton);
    ExpectEmptyPanel();
    EXPECT_TRUE(errors.empty());
}

TEST_F(MultiPanelTest, RemovingMeasuresNoGameAgain) {
    const std::string a = AddFile("a.bin", MakeGame(32 * kKiB, 1));
    const std::string b = AddFile("b.bin", MakeGame(64 * kKiB, 2));
    const std::string c = AddFile("c.bin", MakeGame(16 * kKiB, 3));
    const std::string d = AddFile("d.bin", MakeGame(128 * kKiB, 4));
    StartForm();
    OpenPanel();
    AddGames({a, b, c, d});
    ::unlink(c.c_str());
    Click(kMultiRemoveButton);  // removes a
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(Games(), (std::vector<std::string>{b, c, d}));
    EXPECT_EQ(SelectedGame(), 0);
    EXPECT_EQ(LargestGameSize(), 128 * 1024);
}

TEST_F(MultiPanelTest, UpAndDownMoveTheSelectedGame) {
    const std::string a = AddFile("a.bin", MakeGame(64 * kKiB, 1));
    const std::string b = AddFile("b.bin", MakeGame(32 * kKiB, 2));
    const std::string c = AddFile("c.bin", MakeGame(16 * kKiB, 3));
    StartForm();
    OpenPanel();
    AddGames({a});
    ExpectListButtons(true, false, false, true);
    AddGames({b, c});
    ExpectListButtons(true, false, true, true);

    Click(kMultiDownButton);
    EXPECT_EQ(Games(), (std::vector<std::string>{b, a, c}));
    EXPECT_EQ(SelectedGame(), 1);
    ExpectListButtons(true, true, true, true);
    EXPECT_EQ(CellAt(Map(), 4), (CellLook{kRed, kAqua}));  // the moved game, in its new slot

    Click(kMultiDownButton);
    EXPECT_EQ(Games(), (std::vector<std::string>{b, c, a}));
    EXPECT_EQ(SelectedGame(), 2);
    ExpectListButtons(true, true, false, true);

    Click(kMultiUpButton);
    EXPECT_EQ(Games(), (std::vector<std::string>{b, a, c}));
    EXPECT_EQ(SelectedGame(), 1);
    EXPECT_EQ(LargestGameSize(), 64 * 1024);

    // The keyboard selects as the mouse does, and the panel follows.
    QTest::keyClick(GameList(), Qt::Key_Up);
    EXPECT_EQ(SelectedGame(), 0);
    ExpectListButtons(true, false, true, true);
    EXPECT_EQ(CellAt(Map(), 0), (CellLook{kRed, kAqua}));
    EXPECT_TRUE(errors.empty());
}

TEST_F(MultiPanelTest, OptionLabelsToggleTheirBoxesAndTheStatesOutliveThePanel) {
    StartForm();
    OpenPanel();
    EXPECT_FALSE(Checked(kMultiFixCrcBox));
    EXPECT_TRUE(Checked(kMultiSwapBox));
    Click(kMultiSwapCaption);
    EXPECT_FALSE(Checked(kMultiSwapBox));
    Click(kMultiFixCrcCaption);
    EXPECT_TRUE(Checked(kMultiFixCrcBox));
    Click(kMultiSwapBox);
    Click(kMultiSwapBox);
    EXPECT_FALSE(Checked(kMultiSwapBox));

    ClosePanel();
    OpenPanel();
    EXPECT_TRUE(Checked(kMultiFixCrcBox));
    EXPECT_FALSE(Checked(kMultiSwapBox));
}

class MultiBuildTest : public MultiPanelTest {
  protected:
    void SetUp() override {
        m_big = MakeGame(1024 * kKiB, 1);
        m_small = MakeGame(512 * kKiB, 2);
        big = AddFile("big.bin", m_big);
        small = AddFile("small.bin", m_small);
        StartForm();
        OpenPanel();
        AddGames({big, small});
    }

    void SetOptions(bool fixCrc, bool swapBytes) {
        if (Checked(kMultiFixCrcBox) != fixCrc) Click(kMultiFixCrcCaption);
        if (Checked(kMultiSwapBox) != swapBytes) Click(kMultiSwapCaption);
    }

    // The two games in their slots, worked out here.
    Bytes ExpectedImage(bool fixCrc, bool swapBytes) const {
        Bytes big = m_big;
        Bytes small = m_small;
        if (fixCrc) {
            PutBigEndian16(big, kChecksumOffset, ExpectedChecksum(big));
            PutBigEndian16(small, kChecksumOffset, ExpectedChecksum(small));
        }
        const Bytes first = Slot(big, 1024 * kKiB);
        const Bytes second = Slot(small, 1024 * kKiB);
        Bytes image = Concat({&first, &second});
        if (swapBytes)
            for (std::size_t i = 0; i + 1 < image.size(); i += 2) std::swap(image[i], image[i + 1]);
        return image;
    }

    void RestoreSources() {
        WriteFile(big, m_big);
        WriteFile(small, m_small);
    }

    std::string big, small;
    Bytes m_big, m_small;
};

TEST_F(MultiBuildTest, EachOptionCombinationGivesItsImage) {
    struct Case {
        bool fixCrc, swapBytes;
    };
    constexpr Case cases[] = {{false, false}, {false, true}, {true, false}, {true, true}};
    int run = 0;
    for (const Case& test : cases) {
        SCOPED_TRACE(testing::Message() << "fix " << test.fixCrc << " swap " << test.swapBytes);
        RestoreSources();
        SetOptions(test.fixCrc, test.swapBytes);
        const std::string output = dir / ("out" + std::to_string(run++) + ".bin");
        Build(output);
        EXPECT_TRUE(errors.empty());
        EXPECT_EQ(ReadFile(output), ExpectedImage(test.fixCrc, test.swapBytes));

        // "Fix CRC" writes the computed checksum into each source, and nothing else.
        Bytes repaired = m_big;
        if (test.fixCrc) PutBigEndian16(repaired, kChecksumOffset, ExpectedChecksum(m_big));
        const Bytes nowBig = ReadFile(big);
        EXPECT_EQ(nowBig, repaired);
        std::size_t changed = 0;
        for (std::size_t i = 0; i < nowBig.size(); ++i) changed += nowBig[i] != m_big[i];
        EXPECT_EQ(changed, test.fixCrc ? 2u : 0u);
    }
    EXPECT_EQ(LargestGameSize(), 1024 * 1024);
    EXPECT_EQ(Games(), (std::vector<std::string>{big, small}));
}

TEST_F(MultiBuildTest, TheSaveDialogOffersTheImageNameAndKeepsTheUsersFileType) {
    Build(dir / "first.bin", 1);
    ASSERT_EQ(saveShown.size(), 1u);
    EXPECT_EQ(saveShown[0].fileName, "2in1.bin");
    EXPECT_EQ(saveShown[0].defaultExt, "bin");
    EXPECT_EQ(saveShown[0].nameFilters, SaveDialogSetup().nameFilters);
    EXPECT_EQ(saveShown[0].nameFilters.value(0), "Mega Drive images (*.bin *.gen *.md)");
    EXPECT_EQ(saveShown[0].filter, 0);
    EXPECT_TRUE(saveShown[0].initialDir.isEmpty());

    // Cancelling writes and repairs nothing, even with "Fix CRC" on.
    SetOptions(true, true);
    saveAnswers.push_back({false, {}});
    Click(kMultiMakeButton);
    ASSERT_EQ(saveShown.size(), 2u);
    EXPECT_EQ(saveShown[1].filter, 1);
    EXPECT_EQ(ReadFile(big), m_big);
    EXPECT_EQ(ReadFile(small), m_small);
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        files.push_back(entry.path().filename().string());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"big.bin", "first.bin", "small.bin"}));
    EXPECT_TRUE(errors.empty());
}

TEST_F(MultiBuildTest, TheNewImageIsListedOnlyWhenThePanelCloses) {
    Build(dir / "2in1.bin");
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(ListedNames(), (std::vector<std::string>{"..", "big.bin", "small.bin"}));
    ClosePanel();
    EXPECT_EQ(ListedNames(), (std::vector<std::string>{"..", "2in1.bin", "big.bin", "small.bin"}));
}

TEST_F(MultiBuildTest, AGameRemovedAfterListingLeavesThePartialImage) {
    const Bytes third = MakeGame(256 * kKiB, 3);
    const std::string gone = AddFile("gone.bin", third);
    AddGames({gone});
    ::unlink(gone.c_str());
    SetOptions(false, false);
    Build(dir / "partial.bin");
    EXPECT_EQ(errors, (std::vector<QString>{"File not found."}));
    const Bytes first = Slot(m_big, 1024 * kKiB);
    const Bytes second = Slot(m_small, 1024 * kKiB);
    EXPECT_EQ(ReadFile(dir / "partial.bin"), Concat({&first, &second}));
}

TEST_F(MultiBuildTest, AnOutputThatIsAListedGameIsRefused) {
    SetOptions(true, true);
    std::filesystem::create_symlink(small, dir / "link.bin");
    for (const std::string& output : {big, dir / "link.bin"}) {
        SCOPED_TRACE(output);
        errors.clear();
        Build(output);
        EXPECT_EQ(errors,
                  (std::vector<QString>{"The output file is one of the games of the list."}));
    }
    EXPECT_EQ(ReadFile(big), m_big);
    EXPECT_EQ(ReadFile(small), m_small);
}

TEST_F(MultiBuildTest, AFullDiskLeavesAnExistingOutputAsItWas) {
    const TempDir elsewhere;
    FullDisk disk(elsewhere / "disk", 1 << 20);
    const std::string output = disk / "old.bin";
    WriteFile(output, Bytes{1, 2, 3});
    disk.RunOutAfter(4096);
    Build(output);
    disk.Refill();
    EXPECT_EQ(errors, (std::vector<QString>{"Disk full."}));
    EXPECT_EQ(ReadFile(output), (Bytes{1, 2, 3}));
}

// The panel measures games in a record of its own: the browser's, which the repair writes
// from, still describes the browser's file.
TEST_F(MultiPanelTest, TheRepairStillActsOnTheBrowsersFileAfterThePanelReadAGame) {
    const Bytes wrong = MakeRomImage(4096);
    const std::string browsed = AddFile("bad.bin", wrong);
    const std::string game = AddFile("game.gen", MakeGame(64 * kKiB, 1));
    StartForm();
    PressItemNamed("bad.bin");
    ASSERT_TRUE(Enabled(kChecksumButton));
    OpenPanel();
    AddGames({game});
    ClickGame(0);
    ClosePanel();
    PressItemNamed("bad.bin");
    EXPECT_TRUE(Enabled(kChecksumButton));
    Click(kChecksumButton);
    Bytes repaired = wrong;
    PutBigEndian16(repaired, 0x18E, ExpectedChecksum(wrong));
    EXPECT_EQ(ReadFile(browsed), repaired);
    EXPECT_FALSE(Enabled(kChecksumButton));
    EXPECT_TRUE(errors.empty());
}

}  // namespace
}  // namespace tarvelo::test
