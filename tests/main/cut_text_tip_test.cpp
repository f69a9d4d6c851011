// A text cut at a control's edge shows whole in a tool tip when hovered, and only then.

#include <QHelpEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QTableWidget>
#include <QToolTip>
#include <filesystem>

#include "form_fixture.h"

namespace tarvelo::test {
namespace {

class CutTextTipTest : public FormTest {
  protected:
    // The tool tip that shows when the pointer rests at `at` on `control`; empty for none.
    QString TipAt(QWidget* control, QPoint at) {
        QToolTip::hideText();
        EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }));
        QHelpEvent help(QEvent::ToolTip, at, control->mapToGlobal(at));
        QApplication::sendEvent(control, &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    }

    // The middle of the information panel's line that starts with `start`.
    QPoint InfoLine(const QString& start) {
        auto* label = Control<QLabel>(kInfoText);
        const QStringList lines = label->text().split(QLatin1Char('\n'));
        for (int row = 0; row < lines.size(); ++row)
            if (lines[row].startsWith(start)) {
                const int spacing = label->fontMetrics().lineSpacing();
                return {10, label->contentsRect().top() + row * spacing + spacing / 2};
            }
        ADD_FAILURE() << "no line " << start.toStdString();
        return {};
    }

    static QString Line(const QLabel* label, const QString& start) {
        for (QString line : label->text().split(QLatin1Char('\n')))
            if (line.startsWith(start)) return line.remove(QLatin1Char('\r'));
        return {};
    }

    QPoint ItemCentre(QAbstractItemView* view, const QModelIndex& index) {
        const QRect shown = view->visualRect(index) & view->viewport()->rect();
        return shown.center();
    }
};

// Longer than the list is wide in any window the screen holds.
const std::string kLongName = std::string(200, 'w') + ".bin";

TEST_F(CutTextTipTest, TheWholeTextShowsWhereItIsCutAndNoTipWhereItFits) {
    const std::string deep = dir / (std::string(60, 'd') + "/" + std::string(60, 'e'));
    std::filesystem::create_directories(deep);
    Bytes game = MakeRomImage(4096);
    Put(game, 0x120, std::string("A DOMESTIC TITLE TOO LONG FOR THE PANEL") + std::string(9, ' '));
    WriteFile(deep + "/" + kLongName, game);
    WriteFile(deep + "/a.bin", MakeRomImage(4096));

    StartForm(dir.path());
    EXPECT_EQ(TipAt(Control(kPathLabel), {5, 5}), "") << "a path that fits";
    form.reset();
    StartForm(deep);
    auto* path = Control<QLabel>(kPathLabel);
    EXPECT_NE(path->text(), QString::fromStdString(deep));
    EXPECT_EQ(TipAt(path, {5, 5}), QString::fromStdString(deep)) << "a shortened path";

    QListView* list = FileList();
    for (int row = 0; row < ListedCount(); ++row) {
        SCOPED_TRACE(ListItem(row));
        const QString tip = TipAt(list->viewport(), ItemCentre(list, list->model()->index(row, 0)));
        EXPECT_EQ(tip, ListItem(row) == kLongName ? QString::fromStdString(kLongName) : "");
    }

    PressItemNamed(kLongName);
    auto* info = Control<QLabel>(kInfoText);
    const QString title = Line(info, QStringLiteral("D-name: "));
    ASSERT_TRUE(title.contains(QStringLiteral("TOO LONG FOR THE PANEL")));
    EXPECT_EQ(TipAt(info, InfoLine(QStringLiteral("D-name: "))), title);
    EXPECT_EQ(TipAt(info, InfoLine(QStringLiteral("type: "))), "");

    Click(kGemsFixButton);
    auto* in = Control<QLineEdit>(kGemsInputEdit);
    EXPECT_EQ(TipAt(in, {5, 5}), QString::fromStdString(deep + "/" + kLongName)) << "GEMS In File";
    Click(kGemsCloseButton);

    Click(kMultiButton);
    openAnswers.push_back({true, {deep + "/a.bin", dir / "b.bin"}});
    WriteFile(dir / "b.bin", MakeRomImage(4096));
    Click(kMultiAddButton);
    auto* games = Control<QListWidget>(kMultiGameList);
    ASSERT_EQ(games->count(), 2);
    EXPECT_EQ(TipAt(games->viewport(), ItemCentre(games, games->model()->index(0, 0))),
              QString::fromStdString(deep + "/a.bin"));
    EXPECT_EQ(TipAt(games->viewport(), ItemCentre(games, games->model()->index(1, 0))), "");
    Click(kMultiCloseButton);

    Click(kSoundEngineButton);
    auto* grid = Control<QTableWidget>(kSoundEngineGrid);
    for (const char* title : {"Bubsy in Claws Encounters of the Furred Kind", "HardBall!"}) {
        SCOPED_TRACE(title);
        const QList<QTableWidgetItem*> found = grid->findItems(title, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1);
        grid->scrollToItem(found[0]);
        const bool cut = std::string(title).size() > 20;
        EXPECT_EQ(TipAt(grid->viewport(), ItemCentre(grid, grid->indexFromItem(found[0]))),
                  cut ? QString::fromLatin1(title) : QString());
    }
    EXPECT_TRUE(errors.empty());
}

}  // namespace
}  // namespace tarvelo::test
