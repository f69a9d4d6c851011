#pragma once

// A form started in a temporary folder with scripted dialogs and a recording error box.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QTest>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "controls.h"
#include "dat/window_dat_library.h"
#include "main/main_window.h"
#include "platform/folders.h"
#include "test_support.h"

namespace tarvelo::test {

// Records the messages the error box would have shown.
class RecordingErrorBox final : public ErrorBox {
  public:
    explicit RecordingErrorBox(std::vector<QString>* shown) : m_shown(shown) {}
    void Show(const QString& message) override { m_shown->push_back(message); }

  private:
    std::vector<QString>* m_shown;
};

// Records each question and answers from a queue; yes once it is empty, as the window went on
// before it asked.
class ScriptedQuestionBox final : public QuestionBox {
  public:
    ScriptedQuestionBox(std::deque<bool>* answers, std::vector<QString>* asked)
        : m_answers(answers), m_asked(asked) {}
    bool Ask(const QString& question) override {
        m_asked->push_back(question);
        if (m_answers->empty()) return true;
        const bool answer = m_answers->front();
        m_answers->pop_front();
        return answer;
    }

  private:
    std::deque<bool>* m_answers;
    std::vector<QString>* m_asked;
};

// One scripted answer of a file dialog: confirm with these paths (and filter index), or cancel.
struct DialogAnswer {
    bool confirm = false;
    std::vector<std::string> files;
    std::optional<int> filter = std::nullopt;  // none: leave the type as the dialog was shown with
};

// Answers from a queue and records the setup of every showing.
class ScriptedFileDialog final : public FileDialog {
  public:
    ScriptedFileDialog(std::deque<DialogAnswer>* answers, std::vector<FileDialogSetup>* shown)
        : m_answers(answers), m_shown(shown) {}
    std::vector<std::string> Execute(FileDialogSetup& setup) override {
        m_shown->push_back(setup);
        if (m_answers->empty()) return {};
        DialogAnswer answer = m_answers->front();
        m_answers->pop_front();
        if (!answer.confirm) return {};
        if (answer.filter) setup.filter = *answer.filter;
        return answer.files;
    }

  private:
    std::deque<DialogAnswer>* m_answers;
    std::vector<FileDialogSetup>* m_shown;
};

// Each test gets a temporary folder, a form started in it, and restores the process's folder.
class FormTest : public ::testing::Test {
  protected:
    FormTest() : m_startFolder(GetCurrentFolder()) {}
    ~FormTest() override {
        form.reset();
        SetCurrentFolder(m_startFolder);
    }

    // Starts the form in `folder` (default: the temporary folder) and shows it.
    void StartForm(const std::string& folder = {}) {
        FormEnvironment environment;
        environment.startFolder = folder.empty() ? dir.path() : folder;
        environment.startSelection = startSelection;
        environment.datFolder = datFolder.empty() ? dir / "no DAT folder" : datFolder;
        if (!realDatModule) environment.loadDats = &dat::LoadWindowDats;
        if (!realMessageBoxes) environment.errorBox = std::make_unique<RecordingErrorBox>(&errors);
        environment.questionBox =
            std::make_unique<ScriptedQuestionBox>(&questionAnswers, &questions);
        environment.openDialog = std::make_unique<ScriptedFileDialog>(&openAnswers, &openShown);
        environment.saveDialog = std::make_unique<ScriptedFileDialog>(&saveAnswers, &saveShown);
        if (volumes) environment.volumes = volumes;
        form = std::make_unique<MainWindow>(std::move(environment));
        if (beforeShow) beforeShow();
        form->show();
        QApplication::processEvents();
    }

    template <typename T = QWidget>
    T* Control(const char* name) const {
        T* control = form->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(control, nullptr) << "no control " << name;
        return control;
    }

    // Runs a handler as the form's controls do: through the error guard. A run it starts on
    // the worker (GEMS, Multi) is waited for, as a user waits for the busy cursor to go.
    void Run(void (MainWindow::*handler)()) {
        const bool busyBefore = BackgroundRunActive();
        form->RunGuarded([this, handler] { (form.get()->*handler)(); });
        if (!busyBefore) WaitForBackgroundRun();
    }
    bool BackgroundRunActive() const { return form->m_backgroundRunActive; }
    void WaitForBackgroundRun() {
        EXPECT_TRUE(QTest::qWaitFor([this] { return !BackgroundRunActive(); }, 60000));
    }

    bool Enabled(const char* name) const { return Control(name)->isEnabled(); }
    QString LabelText(const char* name) const { return Control<QLabel>(name)->text(); }
    void Click(const char* name) {
        const bool busyBefore = BackgroundRunActive();
        QTest::mouseClick(Control(name), Qt::LeftButton);
        if (!busyBefore) WaitForBackgroundRun();
    }

    QListView* FileList() const { return Control<QListView>(kFileList); }
    int ListedCount() const { return FileList()->model()->rowCount(); }
    // The name item `row` of the browser shows.
    QString ShownName(int row) const {
        return FileList()->model()->index(row, 0).data().toString();
    }

    // What the form keeps that no control shows (MainWindow befriends this fixture for it alone).
    std::string& CurrentFile() { return form->m_currentFile; }
    std::string& GemsInputFile() { return form->m_gemsInputFile; }
    std::string& GemsOutputFile() { return form->m_gemsOutputFile; }
    std::int32_t LargestGameSize() const { return form->m_largestGameSize; }
    std::int32_t WavePhaseA() const { return form->m_wavePhaseA; }
    std::int32_t WavePhaseB() const { return form->m_wavePhaseB; }
    bool DragActive() const { return form->m_dragActive; }
    FileDialogSetup& OpenDialogSetup() { return form->m_openSetup; }
    FileDialogSetup& SaveDialogSetup() { return form->m_saveSetup; }
    // A panel's controls as its first opening builds them, without opening it.
    void BuildPanel(Overlay panel) { form->BuildPanelOnce(panel); }
    // The browser's selection and its names as the file system spells them.
    int SelectedIndex() const { return form->SelectedIndex(); }
    void SelectItem(int index) { form->SelectItem(index); }
    std::string ListItem(int index) const { return form->ListItem(index); }
    std::string GetVolumeLabel(const std::string& mountPoint) const {
        return form->GetVolumeLabel(mountPoint);
    }

    // The names the browser lists, as shown.
    std::vector<std::string> ListedNames() const {
        std::vector<std::string> names;
        for (int i = 0; i < ListedCount(); ++i) names.push_back(ListItem(i));
        return names;
    }

    // Presses a mouse button on item `index` of the browser, as a user does.
    void PressItem(int index, Qt::MouseButton button = Qt::LeftButton) {
        QListView* list = FileList();
        QRect r = list->visualRect(list->model()->index(index, 0));
        QTest::mouseClick(list->viewport(), button, Qt::NoModifier, r.center());
    }
    void DoubleClickItem(int index) {
        QListView* list = FileList();
        QRect r = list->visualRect(list->model()->index(index, 0));
        QTest::mousePress(list->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
    }
    // Selects the item named `name` by a click on it.
    void PressItemNamed(const std::string& name) {
        std::vector<std::string> names = ListedNames();
        for (std::size_t i = 0; i < names.size(); ++i)
            if (names[i] == name) return PressItem(static_cast<int>(i));
        ADD_FAILURE() << "not listed: " << name;
    }
    void TypeKey(Qt::Key key) { QTest::keyClick(FileList(), key); }

    TempDir dir;
    std::unique_ptr<MainWindow> form;
    std::vector<QString> errors;
    std::deque<bool> questionAnswers;
    std::vector<QString> questions;
    std::deque<DialogAnswer> openAnswers, saveAnswers;
    std::vector<FileDialogSetup> openShown, saveShown;
    VolumeSource volumes;
    std::string startSelection;     // the file the program is opened with, if any
    std::string datFolder;          // the DAT folder the form loads; empty: one that is missing
    bool realMessageBoxes = false;  // the window's own modal boxes instead of the recording one
    bool realDatModule = false;     // the DAT module opened as the window opens it
    // Runs on the new form before any event is processed, so no timer of the form has fired yet.
    std::function<void()> beforeShow;

  private:
    std::string m_startFolder;
};

}  // namespace tarvelo::test
