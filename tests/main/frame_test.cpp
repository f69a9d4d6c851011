#include <QFontMetrics>
#include <QGroupBox>
#include <QScreen>

#include "form_fixture.h"
#include "main/fit_path_to_width.h"
#include "main/form_services.h"
#include "main/snap_to_work_area.h"

namespace tarvelo::test {
namespace {

TEST(SnapToWorkArea, PullsWithinTwentyPixelsAndTheFarEdgeWins) {
    const QRect area(0, 0, 1000, 700);  // right 1000, bottom 700, exclusive
    const QSize size(570, 326);
    struct Case {
        QPoint proposed;
        QPoint expected;
    };
    const Case cases[] = {
        {{20, 100}, {0, 100}},    {{21, 100}, {21, 100}},   {{-20, 100}, {0, 100}},
        {{410, 100}, {430, 100}}, {{409, 100}, {409, 100}}, {{100, 20}, {100, 0}},
        {{100, 21}, {100, 21}},   {{100, 354}, {100, 374}}, {{100, 353}, {100, 353}},
        {{450, 394}, {430, 374}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.proposed.x() << "," << c.proposed.y());
        EXPECT_EQ(SnapToWorkArea(c.proposed, size, area, false), c.expected);
    }
    // A window nearly as wide as the work area, near the left edge, ends right-aligned.
    EXPECT_EQ(SnapToWorkArea({5, 300}, QSize(990, 326), area, false), QPoint(10, 300));
    EXPECT_EQ(SnapToWorkArea({5, 5}, size, area, true), QPoint(5, 5));
    // A work area that does not start at the origin.
    EXPECT_EQ(SnapToWorkArea({115, 50}, size, QRect(100, 40, 800, 600), false), QPoint(100, 40));
}

TEST(FitPathToWidth, DropsFoldersFromTheLeftThenTheRootThenAllButTheName) {
    const QString path = QStringLiteral("/Games/Sega/Roms");
    auto fixed = [](const QString& text) { return static_cast<int>(text.size()) * 10; };
    struct Case {
        int maxWidth;
        const char* expected;
    };
    const Case cases[] = {{160, "/Games/Sega/Roms"},
                          {150, "/.../Sega/Roms"},
                          {130, "/.../Roms"},
                          {80, ".../Roms"},
                          {70, "Roms"},
                          {10, "Roms"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maxWidth);
        EXPECT_EQ(FitPathToWidth(path, fixed, c.maxWidth), QString::fromLatin1(c.expected));
    }
    EXPECT_EQ(FitPathToWidth(QStringLiteral("/"), fixed, 0), QStringLiteral("/"));
}

TEST(ErrorBoxText, FullStopOnlyAfterCharactersAboveThePoint) {
    EXPECT_EQ(WithFinalFullStop(QStringLiteral("File not found")),
              QStringLiteral("File not found."));
    EXPECT_EQ(WithFinalFullStop(QStringLiteral("List index out of bounds (-1)")),
              QStringLiteral("List index out of bounds (-1)"));
    EXPECT_EQ(WithFinalFullStop(QStringLiteral("Done.")), QStringLiteral("Done."));
    EXPECT_EQ(WithFinalFullStop(QStringLiteral("I/O error 77")), QStringLiteral("I/O error 77."));
}

using FrameTest = FormTest;

TEST_F(FrameTest, StartsWithTheDesignedWindowAndButtons) {
    StartForm();
    EXPECT_EQ(form->windowTitle(), "TARVELO");
    EXPECT_EQ(form->size(), QSize(570, 326));
    EXPECT_EQ(form->minimumSize(), QSize(560, 300));
    EXPECT_TRUE(form->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_NEAR(form->windowOpacity(), 235.0 / 255.0, 0.01);
    EXPECT_EQ(LabelText(kTitleStrip), ".::Tarvelo::. version " TARVELO_VERSION);
    struct Button {
        const char* name;
        const char* caption;
        const char* hint;
        bool enabled;
    };
    const Button buttons[] = {
        {kParentFolderButton, "<-", "Previous folder (Alt+Up)", true},
        {kRootFolderButton, "\\", "Root folder (\\)", true},
        {kDeleteButton, "Delete", "Delete selected file (Del)", false},
        {kChecksumButton, "Checksum", "Fix ROM checksum (Alt+C)", false},
        {kMultiButton, "Multi", "Create MegaDriver MultiROM (Alt+M)", true},
        {kSmdToBinButton, "SMD2BIN", "Convert SMD to BIN (Alt+B)", false},
        {kGemsFixButton, "GEMS FiX", "Change GEMS tables (Alt+G)", false},
        {kSoundEngineButton, "SE List", "Sound engine list (Alt+S)", true},
        {kAboutButton, "?", "About program (F1)", true},
        {kMinimizeButton, "_", "Minimize window (Ctrl+M)", true},
        {kCloseWindowButton, "X", "Terminate program (Ctrl+Q)", true},
    };
    for (const Button& b : buttons) {
        SCOPED_TRACE(b.name);
        auto* button = Control<QAbstractButton>(b.name);
        EXPECT_EQ(button->text(), QString::fromLatin1(b.caption));
        EXPECT_EQ(button->toolTip(), QString::fromLatin1(b.hint));
        EXPECT_EQ(button->isEnabled(), b.enabled);
        EXPECT_EQ(button->cursor().shape(), Qt::PointingHandCursor);
    }
    for (const char* panel : kOverlayPanels) EXPECT_FALSE(Control(panel)->isVisible());
}

// The icon comes from the program's resources, so it shows wherever the program runs from.
TEST_F(FrameTest, WindowShowsTheProgramsIcon) {
    StartForm();
    const QImage icon = form->windowIcon().pixmap(64, 64).toImage();
    ASSERT_EQ(icon.size(), QSize(64, 64));
    EXPECT_EQ(icon.pixelColor(20, 36), QColor(0, 64, 128));  // the cartridge's label
    EXPECT_EQ(icon.pixelColor(1, 1).alpha(), 0);
    // Each size the desktop may ask for is the image drawn for it, decoded when asked for.
    EXPECT_EQ(form->windowIcon().availableSizes(),
              (QList<QSize>{QSize(32, 32), QSize(64, 64), QSize(256, 256)}));
    for (int size : {32, 64, 256}) {
        SCOPED_TRACE(size);
        const QImage drawn = QImage(QStringLiteral(":/icons/tarvelo-%1.png").arg(size))
                                 .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        EXPECT_EQ(form->windowIcon()
                      .pixmap(size, size)
                      .toImage()
                      .convertToFormat(QImage::Format_ARGB32_Premultiplied),
                  drawn);
    }
}

TEST_F(FrameTest, LayoutFollowsTheWindowSizeAndCentresThePanels) {
    StartForm();
    form->resize(700, 400);
    QApplication::processEvents();
    const int client = 700 - 8;  // the sizing border takes 4 pixels each side
    EXPECT_EQ(Control(kCloseWindowButton)->x(), client - 25);
    EXPECT_EQ(Control(kMinimizeButton)->x(), client - 51);
    EXPECT_EQ(Control(kAboutButton)->x(), client - 75);
    EXPECT_EQ(Control(kDriveBox)->x(), 700 - 156);
    QWidget* panel = Control(kInfoPanel);
    EXPECT_EQ(Control(kBinGenFilter)->y(), panel->height() - 19);
    EXPECT_EQ(Control(kInfoText)->height(), panel->height() - 54);
    QWidget* list = Control(kFileList);
    EXPECT_EQ(list->x(), 0);
    EXPECT_EQ(list->width(), client - 167);
    for (const char* panel : kOverlayPanels) {
        SCOPED_TRACE(panel);
        QWidget* box = Control(panel);
        EXPECT_EQ(box->y(), list->y() + (list->height() - box->height()) / 2);
        EXPECT_EQ(box->x(), (list->width() - box->width()) / 2);
    }
    // A list 219 pixels high at top 45 puts the 193-pixel About box at top 58.
    list->setGeometry(0, 45, list->width(), 219);
    form->PlaceEdgeControls();
    EXPECT_EQ(Control(kAboutPanel)->y(), 58);
}

// The label over a panel's title once left a pixel or two of the title showing beside it.
TEST_F(FrameTest, EachPanelShowsItsCaptionLabelAndNothingOfItsTitleBesideIt) {
    StartForm();
    for (Overlay panel : {Overlay::About, Overlay::Gems, Overlay::SoundEngines, Overlay::Multi})
        BuildPanel(panel);
    const std::pair<const char*, QColor> panels[] = {{kAboutPanel, QColor(255, 0, 0)},
                                                     {kGemsPanel, QColor(0, 255, 0)},
                                                     {kSoundEnginePanel, QColor(255, 255, 0)},
                                                     {kMultiPanel, QColor(128, 128, 255)}};
    const QColor frame(96, 96, 96);
    for (const auto& [name, colour] : panels) {
        SCOPED_TRACE(name);
        auto* box = Control<QGroupBox>(name);
        auto* caption = box->findChild<QLabel*>(box->objectName() + QStringLiteral("Caption"));
        ASSERT_NE(caption, nullptr);
        EXPECT_EQ(caption->text(), box->title());
        EXPECT_EQ(caption->pos(), QPoint(8, 0));
        const QImage shot = box->grab().toImage();
        bool captionColourSeen = false;
        for (int y = 0; y < caption->height(); ++y)
            for (int x = 0; x < caption->width(); ++x)
                captionColourSeen |= shot.pixelColor(caption->x() + x, y) == colour;
        EXPECT_TRUE(captionColourSeen);
        for (int y = 0; y < caption->height(); ++y)
            for (int x = caption->geometry().right() + 1; x <= caption->geometry().right() + 6;
                 ++x) {
                const QColor pixel = shot.pixelColor(x, y);
                ASSERT_TRUE(pixel == QColor(Qt::black) || pixel == frame)
                    << "title pixel at " << x << "," << y;
            }
    }
}

TEST_F(FrameTest, PanelsLaterInTheTableLieAbove) {
    StartForm();
    const QObjectList& children = Control(kClientArea)->children();
    auto stackIndex = [&](const char* name) { return children.indexOf(Control(name)); };
    EXPECT_LT(stackIndex(kAboutPanel), stackIndex(kGemsPanel));
    EXPECT_LT(stackIndex(kGemsPanel), stackIndex(kSoundEnginePanel));
    EXPECT_LT(stackIndex(kSoundEnginePanel), stackIndex(kMultiPanel));
    EXPECT_LT(stackIndex(kFileList), stackIndex(kAboutPanel));
}

// The start builds no panel's contents; the first opening builds them, and only that once.
TEST_F(FrameTest, APanelsContentsAreBuiltWhenItIsFirstOpened) {
    WriteFile(dir / "game.bin", MakeRomImage(4096));
    startSelection = "game.bin";
    StartForm();
    const char* const contents[] = {kAboutText, kSoundEngineGrid, kGemsPresetBox, kMultiGameList};
    auto copies = [this](const char* name) {
        return form->findChildren<QWidget*>(QString::fromLatin1(name)).size();
    };
    for (const char* control : contents) EXPECT_EQ(copies(control), 0) << control;
    const std::pair<void (MainWindow::*)(), void (MainWindow::*)()> openAndClose[] = {
        {&MainWindow::OnAboutClicked, &MainWindow::OnAboutCloseClicked},
        {&MainWindow::OnSoundEngineListClicked, &MainWindow::OnSoundEngineCloseClicked},
        {&MainWindow::OnGemsFixClicked, &MainWindow::OnGemsCloseClicked},
        {&MainWindow::OnMultiClicked, &MainWindow::OnMultiCloseClicked}};
    for (int round = 0; round < 2; ++round)
        for (const auto& [open, close] : openAndClose) {
            Run(open);
            Run(close);
        }
    for (const char* control : contents) EXPECT_EQ(copies(control), 1) << control;
    for (const char* panel : kOverlayPanels) {
        auto* box = Control(panel);
        EXPECT_EQ(box->findChildren<QLabel*>(box->objectName() + QStringLiteral("Caption")).size(),
                  1)
            << panel;
    }
    EXPECT_TRUE(errors.empty());
}

TEST_F(FrameTest, DragsByTheTitleStripWithAnyButtonOnly) {
    StartForm();
    form->move(300, 200);
    QWidget* title = Control(kTitleStrip);
    QTest::mouseMove(title, QPoint(50, 10));
    EXPECT_EQ(form->pos(), QPoint(300, 200));  // no press, no move
    QTest::mousePress(title, Qt::RightButton, Qt::NoModifier, QPoint(50, 10));
    EXPECT_TRUE(DragActive());
    QMouseEvent move(QEvent::MouseMove, QPointF(80, 5), title->mapToGlobal(QPointF(80, 5)),
                     Qt::NoButton, Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(title, &move);
    EXPECT_EQ(form->pos(), QPoint(330, 195));
    QTest::mouseRelease(title, Qt::RightButton, Qt::NoModifier, QPoint(80, 5));
    EXPECT_FALSE(DragActive());
}

TEST_F(FrameTest, PathLabelShowsTheCurrentFolderShortenedToItsWidth) {
    std::string deep = dir.path();
    for (const char* part : {"a-rather-long-folder-name", "another-long-folder", "Sega", "Roms"}) {
        deep += std::string("/") + part;
        ::mkdir(deep.c_str(), 0755);
    }
    StartForm(deep);
    QLabel* label = Control<QLabel>(kPathLabel);
    const QFontMetrics metrics(label->font());
    EXPECT_LE(metrics.horizontalAdvance(label->text()), label->width() - 145);
    EXPECT_TRUE(label->text().endsWith(QStringLiteral("/Roms")));
    // A folder that fits is shown whole.
    StartForm(dir / "a-rather-long-folder-name");
    EXPECT_EQ(Control<QLabel>(kPathLabel)->text().toStdString(), dir / "a-rather-long-folder-name");
}

TEST_F(FrameTest, CloseButtonClosesWithoutAsking) {
    StartForm();
    Click(kCloseWindowButton);
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(errors.empty());
}

}  // namespace
}  // namespace tarvelo::test
