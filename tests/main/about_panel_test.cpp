/*
 * Drives the main window through clicks and key presses and checks the about panel, the sound
 * engine list and the title animation. The two panel suites share a fixture that opens the form on
 * a small folder: a test leaves the browser in a known state, opens a panel, closes it and checks
 * that the browser was refreshed. The animation suite stops the window's timer before the form is
 * shown and steps the wave by hand, then compares the label's pixels with a picture computed from
 * the same sine formula.
 */
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTableWidget>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <map>

#include "engines/sound_engine_table.h"
#include "form_fixture.h"
#include "main/pixel_label.h"
#include "main/title_wave.h"

namespace tarvelo::test {
namespace {

// A folder whose item 0 is ".." and which holds a few images, so a refresh has work to do.
class PanelTest : public FormTest {
  protected:
    // The files are written before the form starts, so its first listing already holds "..", a.bin
    // and b.smd as items 0 to 2.
    void SetUp() override {
        ::mkdir((dir / "sub").c_str(), 0755);
        WriteFile(dir / "sub/a.bin", MakeRomImage(1024));
        WriteFile(dir / "sub/b.smd", MakeSmdImage(1, 1));
        StartForm(dir / "sub");
    }

    // The SMD image selected, and a state the closing refresh must undo: the checksum repair on.
    void LeaveBrowserElsewhere() {
        PressItem(2);
        // Enabled by hand because selecting an SMD image leaves this button off. Only a real
        // refresh turns it off again, which ExpectBrowserRefreshed looks for.
        Control<QAbstractButton>(kChecksumButton)->setEnabled(true);
    }

    // The cursor is back where the user left it, and the buttons go with it again.
    void ExpectBrowserRefreshed() {
        // The refresh lists the folder anew, so the selection is checked by the item's name as
        // well as through the buttons that depend on it.
        EXPECT_EQ(ListItem(SelectedIndex()), "b.smd");
        EXPECT_FALSE(Enabled(kChecksumButton));
        EXPECT_TRUE(Enabled(kDeleteButton));
        EXPECT_TRUE(Enabled(kSmdToBinButton));
        EXPECT_TRUE(FileList()->hasFocus());
    }

    // The name is added to the message because the one line checks many controls, and the loop
    // goes on after a failure.
    void ExpectEnabled(std::initializer_list<const char*> names, bool enabled) {
        for (const char* name : names) EXPECT_EQ(Enabled(name), enabled) << name;
    }

    QTableWidget* Grid() { return Control<QTableWidget>(kSoundEngineGrid); }
};

using AboutPanelTest = PanelTest;
using SoundEngineListTest = PanelTest;

// Looks for an exact match, alpha included, and stops at the first one.
bool HasColour(const QImage& image, QColor colour) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) == colour) return true;
    return false;
}

// No placeholder address reaches a user: the build names none unless it is given one.
TEST_F(AboutPanelTest, TextNamesProgramVersionMakersAndLicence) {
    Click(kAboutButton);
    QLabel* text = Control<QLabel>(kAboutText);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->parentWidget(), Control(kAboutPanel));
    // TARVELO_VERSION has to be a string literal, as it is joined to its neighbours at compile
    // time.
    EXPECT_EQ(text->text(), "Tarvelo " TARVELO_VERSION "\r\n\r\nTarvelo developers\r\nMIT License");
    EXPECT_TRUE(errors.empty());
}

TEST_F(AboutPanelTest, TextIsLargeGreenOverTheBlackPanel) {
    Click(kAboutButton);
    QLabel* text = Control<QLabel>(kAboutText);
    EXPECT_EQ(text->geometry(), QRect(8, 32, 345, 145));
    EXPECT_EQ(text->font().pixelSize(), 18);
    const QImage shot = Control(kAboutPanel)->grab().toImage();
    // One pure pixel is enough: smoothed glyph edges are blends of text and background and would
    // not match.
    EXPECT_TRUE(HasColour(shot, QColor(0, 255, 64)));
}

TEST_F(AboutPanelTest, OpeningDisablesEveryOtherTaskAndClosingRefreshesTheBrowser) {
    LeaveBrowserElsewhere();
    Click(kAboutButton);
    EXPECT_TRUE(Control(kAboutPanel)->isVisible());
    // The about button itself is in the list, so the panel cannot be opened a second time while it
    // is up.
    ExpectEnabled({kMultiButton, kSoundEngineButton, kGemsFixButton, kDeleteButton, kFileList,
                   kChecksumButton, kSmdToBinButton, kAboutButton, kParentFolderButton,
                   kRootFolderButton, kDriveBox},
                  false);
    // No other panel can be opened over it.
    Click(kSoundEngineButton);
    Click(kMultiButton);
    Click(kGemsFixButton);
    EXPECT_FALSE(Control(kSoundEnginePanel)->isVisible());
    EXPECT_FALSE(Control(kMultiPanel)->isVisible());
    EXPECT_FALSE(Control(kGemsPanel)->isVisible());

    Click(kAboutCloseButton);
    EXPECT_FALSE(Control(kAboutPanel)->isVisible());
    ExpectBrowserRefreshed();
    ExpectEnabled({kFileList, kMultiButton, kSoundEngineButton, kAboutButton}, true);
    EXPECT_TRUE(errors.empty());
}

TEST_F(SoundEngineListTest, GridShowsTheCompiledTableInOrderReadOnly) {
    Click(kSoundEngineButton);
    QTableWidget* grid = Grid();
    const std::span<const SoundEngineRow> rows = SoundEngineRows();
    // An assertion, not an expectation, because the loop below indexes rows by the grid's row
    // count.
    ASSERT_EQ(grid->rowCount(), static_cast<int>(rows.size()));
    ASSERT_EQ(grid->columnCount(), 2);
    EXPECT_EQ(grid->horizontalHeaderItem(0)->text(), "Game Name");
    EXPECT_EQ(grid->horizontalHeaderItem(1)->text(), "Sound Engine");
    EXPECT_EQ(grid->columnWidth(0), 170);
    EXPECT_EQ(grid->columnWidth(1), 164);
    for (int r = 0; r < grid->rowCount(); ++r) {
        const SoundEngineRow& row = rows[std::size_t(r)];
        // Stops at the first difference, so that one missing row does not report every row after
        // it.
        ASSERT_EQ(grid->item(r, 0)->text().toStdString(), row.title);
        ASSERT_EQ(grid->item(r, 1)->text().toStdString(), row.engine);
    }

    Click(kSoundEngineButton);
    // A user's attempt to edit a value changes nothing.
    const QRect cell = grid->visualRect(grid->model()->index(1, 1));
    // Double click, typing and F2 are the usual ways to open a cell editor in Qt, and Delete might
    // clear a cell. Typing may also move the current row, so the focus check below matters: it
    // notices an editor in whichever cell it opened.
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    QTest::keyClicks(grid, QStringLiteral("xyz"));
    QTest::keyClick(grid, Qt::Key_F2);
    QTest::keyClick(grid, Qt::Key_Delete);
    EXPECT_EQ(grid->item(1, 1)->text().toStdString(), rows[1].engine);
    EXPECT_EQ(grid->rowCount(), static_cast<int>(rows.size()));
    // An open editor would hold the focus in place of the grid.
    EXPECT_EQ(QApplication::focusWidget(), grid) << "an editor opened";
}

TEST_F(SoundEngineListTest, LooksLikeAGridWithFixedNameCells) {
    Click(kSoundEngineButton);
    QTableWidget* grid = Grid();
    // The two columns take 170 + 164 = 334 of the 353 pixels, which leaves 19 for the frame and
    // the vertical bar, so no horizontal bar is needed.
    EXPECT_EQ(grid->geometry(), QRect(8, 24, 353, 161));
    EXPECT_FALSE(grid->horizontalScrollBar()->isVisible());
    EXPECT_TRUE(grid->verticalScrollBar()->isVisible());
    const QImage shot = grid->grab().toImage();
    // visualRect counts from the viewport, which begins below the header, while the picture covers
    // the whole grid. That is why the header's height is added to rowY below.
    const int rowY = grid->visualRect(grid->model()->index(3, 0)).center().y();
    const int headerHeight = grid->horizontalHeader()->height();
    const QColor fixed(0, 128, 255);
    // Columns 160 and 165 lie near the right end of the 170-pixel name column, and 330 lies near
    // the end of the value column.
    EXPECT_EQ(shot.pixelColor(160, headerHeight / 2), fixed) << "title row";
    EXPECT_EQ(shot.pixelColor(165, headerHeight + rowY), fixed) << "name column";
    EXPECT_EQ(shot.pixelColor(330, headerHeight + rowY), QColor(128, 128, 128)) << "value cell";

    // A click selects the whole row; the name cell stays a fixed cell.
    const QRect value = grid->visualRect(grid->model()->index(3, 1));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, value.center());
    EXPECT_EQ(grid->currentRow(), 3);
    // selectedRows lists a row only if it is selected as a whole, but Qt leaves out of account
    // cells that cannot be selected. So row 3 counts although its name cell stays unselected.
    ASSERT_EQ(grid->selectionModel()->selectedRows(1).size(), 1);
    EXPECT_EQ(grid->selectionModel()->selectedRows(1)[0].row(), 3);
    EXPECT_FALSE(grid->item(3, 0)->isSelected());
}

// A click on a title once cleared the selection, and typing searched the engine column.
TEST_F(SoundEngineListTest, AClickOnATitleSelectsItsRowAndTypingFindsATitle) {
    Click(kSoundEngineButton);
    QTableWidget* grid = Grid();
    // Asks for column 1, the cells that take the selection, and returns their row numbers so that
    // a test can compare them with a plain list.
    auto selectedRows = [grid] {
        std::vector<int> rows;
        for (const QModelIndex& index : grid->selectionModel()->selectedRows(1))
            rows.push_back(index.row());
        return rows;
    };
    const QRect title = grid->visualRect(grid->model()->index(3, 0));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, title.center());
    EXPECT_EQ(grid->currentRow(), 3);
    EXPECT_EQ(selectedRows(), std::vector<int>{3});
    EXPECT_FALSE(grid->item(3, 0)->isSelected());

    // A title that no other title begins like, typed in lower case.
    const std::span<const SoundEngineRow> rows = SoundEngineRows();
    // The title's length is passed along, so the conversion does not depend on a terminating zero.
    // A title shorter than 8 characters gives a shorter prefix, which the search below rejects.
    auto prefixOf = [&rows](std::size_t r) {
        return QString::fromUtf8(rows[r].title.data(), qsizetype(rows[r].title.size()))
            .left(8)
            .toLower();
    };
    int wanted = -1;
    // Starts halfway down the table rather than at the top rows, and stops at the first title that
    // fits.
    for (std::size_t r = rows.size() / 2; r < rows.size() && wanted < 0; ++r) {
        int sharing = 0;
        for (std::size_t other = 0; other < rows.size(); ++other)
            sharing +=
                QString::fromUtf8(rows[other].title.data(), qsizetype(rows[other].title.size()))
                    .toLower()
                    .startsWith(prefixOf(r));
        // The count includes the title itself, so 1 means that no other title starts this way.
        if (sharing == 1 && prefixOf(r).size() == 8) wanted = static_cast<int>(r);
    }
    // Without a suitable title, -1 would be cast to a huge index in the next line.
    ASSERT_GE(wanted, 0);
    // The keys follow one another without a delay, so the grid's keyboard search joins them into
    // one prefix instead of starting again at each letter.
    QTest::keyClicks(grid, prefixOf(static_cast<std::size_t>(wanted)));
    EXPECT_EQ(grid->currentRow(), wanted);
    EXPECT_EQ(selectedRows(), std::vector<int>{wanted});
}

// The note under the panel's caption stands on one line at (128, 10), whole, before the close
// button.
TEST_F(SoundEngineListTest, TheNoteStandsOnOneLineBeforeTheCloseButton) {
    Click(kSoundEngineButton);
    auto* note = Control<QLabel>(kSoundEngineNote);
    EXPECT_EQ(note->pos(), QPoint(128, 10));
    EXPECT_FALSE(note->text().contains('\n'));
    EXPECT_TRUE(note->text().startsWith(QStringLiteral("Only for information")));
    // The text's width is measured in the label's own font, so a text that would be cut off at the
    // right fails here.
    EXPECT_LE(note->fontMetrics().horizontalAdvance(note->text()), note->width());
    // Allows the font's line to be one pixel higher than the label.
    EXPECT_LE(note->fontMetrics().height(), note->height() + 1);
    // right() is the last column inside the label, so the two may touch but not overlap.
    EXPECT_LT(note->geometry().right(), Control(kSoundEngineCloseButton)->x());
}

TEST_F(SoundEngineListTest, OpensWithFocusOnTheGridAndClosesIntoTheBrowser) {
    LeaveBrowserElsewhere();
    Click(kSoundEngineButton);
    EXPECT_TRUE(Control(kSoundEnginePanel)->isVisible());
    ExpectEnabled(
        {kAboutButton, kParentFolderButton, kRootFolderButton, kDeleteButton, kChecksumButton,
         kSoundEngineButton, kGemsFixButton, kMultiButton, kSmdToBinButton},
        false);
    EXPECT_FALSE(Enabled(kFileList));
    // With the focus on the grid, arrow keys and typing work without a click first.
    EXPECT_TRUE(Grid()->hasFocus());

    Click(kSoundEngineCloseButton);
    EXPECT_FALSE(Control(kSoundEnginePanel)->isVisible());
    ExpectBrowserRefreshed();
    ExpectEnabled({kFileList, kMultiButton, kSoundEngineButton, kAboutButton, kParentFolderButton},
                  true);
    EXPECT_TRUE(errors.empty());
}

TEST_F(SoundEngineListTest, ReopensAtTheRowAndScrollPositionLeft) {
    Click(kSoundEngineButton);
    QTableWidget* grid = Grid();
    QScrollBar* bar = grid->verticalScrollBar();
    // Half of the range lies away from both ends, so a grid that reopens at the top or the bottom
    // is noticed.
    bar->setValue(bar->maximum() / 2);
    const int scrolled = bar->value();
    ASSERT_GT(scrolled, 0);
    // The point lies in the value column, which starts at 170, and near the top of the viewport.
    // The row is already in view, so choosing it need not scroll the grid and change the position
    // just noted.
    const QModelIndex visible = grid->indexAt(QPoint(200, 40));
    ASSERT_TRUE(visible.isValid());
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier,
                      grid->visualRect(visible).center());
    const int chosen = visible.row();
    ASSERT_EQ(grid->currentRow(), chosen);

    Click(kSoundEngineCloseButton);
    // Another panel is opened and closed in between, so the position must also survive that panel
    // and the browser refresh after it.
    Click(kAboutButton);
    Click(kAboutCloseButton);
    Click(kSoundEngineButton);
    // bar and grid are still the pointers taken at the first opening, so the test relies on the
    // form keeping these widgets while the panel is hidden.
    EXPECT_EQ(bar->value(), scrolled);
    EXPECT_EQ(grid->currentRow(), chosen);
    ASSERT_EQ(grid->selectionModel()->selectedRows(1).size(), 1);
    EXPECT_EQ(grid->selectionModel()->selectedRows(1)[0].row(), chosen);
    EXPECT_TRUE(errors.empty());
}

TEST_F(SoundEngineListTest, LabelGivesTheProgramsOwnAddress) {
    Click(kSoundEngineButton);
    const QString text = LabelText(kSoundEngineNote);
    EXPECT_EQ(text, QStringLiteral("Only for information"));
    // The rows name their sources; the window points to none of them.
    EXPECT_FALSE(text.contains(QStringLiteral("github.com"))) << text.toStdString();
}

// The animation through the form, on the window's 153-pixel caption strip.
class TitleAnimationTest : public FormTest {
  protected:
    void SetUp() override {
        // The timer is stopped before the event loop runs: on a slow machine its first tick
        // could otherwise come while the form is being shown.
        beforeShow = [this] {
            // If the timer is missing, the hook just returns and the pointer stays null; the
            // assertion after StartForm then ends the test.
            timer = form->findChild<QTimer*>(QString::fromLatin1(kTitleTimer));
            if (!timer) return;
            // Has to be read before stop(), which would erase the evidence that the form had
            // started the timer.
            startedActive = timer->isActive();
            timer->stop();
        };
        StartForm();
        ASSERT_TRUE(timer);
        label = Control<PixelLabel>(kTitleWave);
        // The columns in Drawn reach 143 + 10 + 1 = 154 and its rows run from 0 to 100 / 10 = 10.
        // The expected picture therefore holds for this label size only.
        ASSERT_EQ(label->width(), 153);
        ASSERT_EQ(label->height(), 11);
        // The step tests count from phase 0, so a tick that slipped in before the timer was
        // stopped would spoil them.
        ASSERT_EQ(WavePhaseA(), 0);
    }

    // What the traces at these phase shifts leave visible: at each step i, the green
    // pixels are set after the red ones and a later step covers an earlier one.
    static std::map<std::pair<int, int>, QColor> Drawn(int shiftA, int shiftB) {
        std::map<std::pair<int, int>, QColor> drawn;
        // The column of step i: with shift 2, step 1 gives 10 * sin(0.15) = 1.49, rounded to 1,
        // hence 142. With shift 65 it gives 10 * sin(3.3) = -1.58, rounded to -2, hence 145.
        auto x = [](int i, int shift) {
            return 143 - static_cast<int>(std::lround(10 * std::sin(0.05 * (i + shift))));
        };
        // Ten steps share a row, except that row 0 has nine and row 10 only step 100. Assigning
        // through the map overwrites an earlier colour, which gives the covering order; the two
        // values of dx make the trace two pixels wide.
        for (int i = 1; i <= 100; ++i)
            for (auto [shift, colour] :
                 {std::pair{shiftA, QColor(255, 0, 0)}, {shiftB, QColor(0, 128, 0)}})
                for (int dx : {0, 1}) drawn[{x(i, shift) + dx, i / 10}] = colour;
        return drawn;
    }

    // Every drawn pixel inside the label has its trace's colour; every other pixel set is
    // the panel's background.
    void ExpectLayer(const std::map<std::pair<int, int>, QColor>& drawn) {
        const QImage& layer = label->pixels();
        // The loop below takes its bounds from the layer, so a layer of another size must be ruled
        // out first.
        ASSERT_EQ(layer.size(), label->size());
        for (int y = 0; y < layer.height(); ++y)
            for (int x = 0; x < layer.width(); ++x) {
                const QColor seen = layer.pixelColor(x, y);
                // Entries beyond the label's edge are never looked up, which takes care of the
                // clipped columns.
                const auto it = drawn.find({x, y});
                if (it != drawn.end()) {
                    EXPECT_EQ(seen, it->second) << x << "," << y;
                } else if (seen.alpha() != 0) {
                    // A transparent pixel was never painted and passes. A pixel left over from an
                    // earlier step still has its trace's colour and fails, so this also checks the
                    // erasing.
                    EXPECT_EQ(seen, QColor(0, 64, 128)) << x << "," << y;
                }
            }
    }

    QTimer* timer = nullptr;
    bool startedActive = false;
    PixelLabel* label = nullptr;
};

TEST_F(TitleAnimationTest, FirstStepDrawsBothTracesAtPhaseOne) {
    Run(&MainWindow::StepTitleWave);
    EXPECT_EQ(WavePhaseA(), 1);
    EXPECT_EQ(WavePhaseB(), 1);
    // Trace B runs 63 shifts ahead of A. As 63 * 0.05 = 3.15 is close to half a turn, the two
    // traces nearly mirror each other about column 143.
    ExpectLayer(Drawn(2, 65));
    // Spot checks of xA(1) = 142 and xB(1) = 145 on row 0; columns 153 and 154 are clipped.
    EXPECT_EQ(label->pixels().pixelColor(142, 0), QColor(255, 0, 0));
    // Column 146 is the second pixel of the pair that starts at 145, so the width of the trace is
    // checked too.
    EXPECT_EQ(label->pixels().pixelColor(146, 0), QColor(0, 128, 0));
}

TEST_F(TitleAnimationTest, SixtyThreeStepsBringThePictureBack) {
    // The steps paint one after another on the same label, so traces of the earlier pictures must
    // be gone by the end. Phase 1 was drawn with shift 2, and 63 such moves make 126 * 0.05 = 6.3,
    // about one full turn of the sine.
    for (int step = 0; step < 63; ++step) Run(&MainWindow::StepTitleWave);
    EXPECT_EQ(WavePhaseA(), 0);
    EXPECT_EQ(WavePhaseB(), 0);
    // Shift 0 for A and 63 for B are the starting shifts, without the 2 that the first step added.
    ExpectLayer(Drawn(0, 63));
    EXPECT_TRUE(errors.empty());
}

TEST_F(TitleAnimationTest, TimerDrivesTheAnimationFromStartUp) {
    EXPECT_TRUE(startedActive);
    EXPECT_EQ(timer->interval(), 100);
    // SetUp stopped the timer, so it is started again here; start() without an argument keeps the
    // interval of 100 ms.
    timer->start();
    // Waits for the first tick while events are processed. The limit of 5000 ms is fifty
    // intervals, which leaves room for a slow machine.
    EXPECT_TRUE(QTest::qWaitFor([this] { return WavePhaseA() > 0; }, 5000));
    EXPECT_EQ(WavePhaseA(), WavePhaseB());
}

}  // namespace
}  // namespace tarvelo::test
