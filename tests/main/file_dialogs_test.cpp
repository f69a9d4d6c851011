// The desktop's file dialogs as the form shows them, answered by typing into them.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "form_fixture.h"
#include "main/form_services.h"
#include "test_support.h"

namespace tarvelo::test {
namespace {

const QStringList kImageFilters = {QStringLiteral("Mega Drive images (*.bin *.gen *.md)"),
                                   QStringLiteral("SMD images (*.smd)"),
                                   QStringLiteral("All files (*.*)")};

using DialogStep = std::function<void(QFileDialog*)>;

// Runs a dialog, doing one step each time it comes up: a step types a name and presses Enter.
// A message box it raises is read and closed with Enter; past the last step it is cancelled.
class DialogDriver {
  public:
    explicit DialogDriver(std::vector<DialogStep> steps) : m_steps(std::move(steps)) {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Tick(); });
        m_timer.start(10);
    }

    std::vector<QString> boxTexts;

  private:
    // A step may raise a box of its own, whose loop runs inside it: it runs from a timer of its
    // own, since a timer does not fire again while its handler runs.
    void Tick() {
        if (m_acting) return;
        QWidget* modal = QApplication::activeModalWidget();
        std::function<void()> action;
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            boxTexts.push_back(box->text());
            action = [box] { QTest::keyClick(box, Qt::Key_Return); };
        } else if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
            if (m_next < m_steps.size())
                action = [dialog, step = m_steps[m_next++]] { step(dialog); };
            else
                action = [dialog] { dialog->reject(); };
        }
        if (!action) return;
        m_acting = true;
        QTimer::singleShot(0, [this, action] {
            m_acting = false;
            action();
        });
    }

    QTimer m_timer;
    std::vector<DialogStep> m_steps;
    std::size_t m_next = 0;
    bool m_acting = false;
};

DialogStep Type(const QString& name) {
    return [name](QFileDialog* dialog) {
        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(edit, nullptr);
        edit->setText(name);
        QTest::keyClick(edit, Qt::Key_Return);
    };
}

QString Native(const std::string& path) {
    return QString::fromStdString(path);
}

TEST(FileDialogs, SavingAcceptsOnlyAFolderThatExists) {
    TempDir dir;
    FileDialogSetup setup;
    setup.nameFilters = kImageFilters;
    setup.defaultExt = QStringLiteral("bin");
    setup.save = true;
    setup.initialDir = Native(dir.path());
    auto dialog = MakeQtFileDialog(nullptr);

    DialogDriver driver({Type(QStringLiteral("missing/out.bin")), Type(QStringLiteral("out.bin"))});
    const std::vector<std::string> chosen = dialog->Execute(setup);

    EXPECT_EQ(chosen, std::vector<std::string>{dir / "out.bin"});
    ASSERT_EQ(driver.boxTexts.size(), 1u);
    EXPECT_TRUE(driver.boxTexts[0].contains(QStringLiteral("does not exist")));
    EXPECT_TRUE(driver.boxTexts[0].contains(Native(dir / "missing")));
}

// A dialog that forgot its folder opened in the process's folder, where Enter on the name it
// offered picked a same-named file, or none.
TEST(FileDialogs, OpeningStartsWhereTheLastUseChose) {
    TempDir dir;
    ::mkdir((dir / "sub").c_str(), 0755);
    WriteFile(dir / "sub/a.bin", MakeRomImage(1024));
    FileDialogSetup setup;
    setup.nameFilters = kImageFilters;
    setup.initialDir = Native(dir.path());
    auto dialog = MakeQtFileDialog(nullptr);
    {
        DialogDriver driver({Type(QStringLiteral("sub/a.bin"))});
        EXPECT_EQ(dialog->Execute(setup), std::vector<std::string>{dir / "sub/a.bin"});
    }
    QString openedIn;
    DialogDriver driver({[&openedIn](QFileDialog* shown) {
        openedIn = shown->directory().absolutePath();
        Type(QStringLiteral("a.bin"))(shown);
    }});
    EXPECT_EQ(dialog->Execute(setup), std::vector<std::string>{dir / "sub/a.bin"});
    EXPECT_EQ(openedIn.toStdString(), dir / "sub");
    EXPECT_TRUE(driver.boxTexts.empty());
}

// The share of a picture's pixels that are near black: the window's skin, where the desktop's
// stock look is light grey.
double DarkShare(const QImage& shot) {
    int dark = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const QColor colour(shot.pixel(x, y));
            dark += std::max({colour.red(), colour.green(), colour.blue()}) < 64;
        }
    return shot.isNull() ? 0.0 : double(dark) / (shot.width() * shot.height());
}

// Shows what `show` opens modally and returns its picture, closing it once grabbed.
QImage GrabModal(const std::function<void()>& show) {
    QImage shot;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || !modal->isVisible()) return;
        poll.stop();
        shot = modal->grab().toImage();
        if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
            EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
        }
        modal->close();
    });
    poll.start(10);
    show();
    return shot;
}

class WindowLookTest : public FormTest {};

TEST_F(WindowLookTest, BoxesDialogsScrollBarsAndToolTipsWearTheWindowsDarkSkin) {
    for (int i = 0; i < 80; ++i) WriteFile(dir / ("game" + std::to_string(i) + ".bin"), Bytes{});
    StartForm();
    auto errorBox = MakeMessageErrorBox(form.get());
    EXPECT_GT(DarkShare(GrabModal([&] { errorBox->Show(QStringLiteral("game.bin: gone.")); })), 0.5)
        << "message box";

    auto dialog = MakeQtFileDialog(form.get());
    FileDialogSetup setup;
    setup.nameFilters = kImageFilters;
    setup.initialDir = Native(dir.path());
    EXPECT_GT(DarkShare(GrabModal([&] { dialog->Execute(setup); })), 0.5) << "file dialog";

    QScrollBar* bar = FileList()->verticalScrollBar();
    ASSERT_TRUE(bar->isVisible());
    EXPECT_GT(DarkShare(bar->grab().toImage()), 0.5) << "scroll bar";

    QToolTip::showText(FileList()->mapToGlobal(QPoint(10, 10)), QStringLiteral("game0.bin"),
                       FileList());
    QWidget* tip = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&tip] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->inherits("QTipLabel") && widget->isVisible()) tip = widget;
        return tip != nullptr;
    }));
    EXPECT_GT(DarkShare(tip->grab().toImage()), 0.5) << "tool tip";
    QToolTip::hideText();
}

}  // namespace
}  // namespace tarvelo::test
