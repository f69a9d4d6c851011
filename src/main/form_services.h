#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "main/window_dats.h"
#include "volumes/volumes.h"

class QWidget;

// What the form asks of the desktop: the error box, the question box and the two file dialogs.
// Tests replace them with scripted stand-ins that record what would have been shown.

// The settings of one of the form's file dialogs; they carry over from one use to the next.
struct FileDialogSetup {
    QStringList nameFilters;  // Qt's: "description (patterns)"
    int filter = 0;           // the one in use, an index into nameFilters
    QString initialDir;       // empty: the current folder
    QString fileName;
    QString defaultExt;
    bool allowMultiple = false;
    bool save = false;
};

class ErrorBox {
  public:
    virtual ~ErrorBox() = default;
    // Shows the message, already with its final full stop, modally.
    virtual void Show(const QString& message) = 0;
};

class QuestionBox {
  public:
    virtual ~QuestionBox() = default;
    // Asks a yes-or-no question modally; true for yes.
    virtual bool Ask(const QString& question) = 0;
};

class FileDialog {
  public:
    virtual ~FileDialog() = default;
    // Runs the dialog: the chosen files' full paths (bytes as the file system has them), none
    // when it was cancelled. A confirmation sets setup.filter to the type in use.
    virtual std::vector<std::string> Execute(FileDialogSetup& setup) = 0;
};

// Everything the form takes from outside when it is created.
struct FormEnvironment {
    std::string startFolder;     // empty: the program's own folder
    std::string startSelection;  // a file of the start folder to select and describe at start
    std::unique_ptr<ErrorBox> errorBox;
    std::unique_ptr<QuestionBox> questionBox;
    std::unique_ptr<FileDialog> openDialog;
    std::unique_ptr<FileDialog> saveDialog;
    tarvelo::VolumeSource volumes;                 // empty: the mounted volumes of this machine
    std::string datFolder;                         // empty: the user's, $XDG_DATA_HOME/tarvelo/dats
    tarvelo::WindowDatsLoader loadDats = nullptr;  // null: the DAT module's (OpenDatModule)
};

// The real ones, on QMessageBox and QFileDialog.
std::unique_ptr<ErrorBox> MakeMessageErrorBox(QWidget* parent);
std::unique_ptr<QuestionBox> MakeMessageQuestionBox(QWidget* parent);
std::unique_ptr<FileDialog> MakeQtFileDialog(QWidget* parent);

// The error box's text: a full stop is appended when the last character sorts above ".".
QString WithFinalFullStop(const QString& message);

// The bytes the file system names a path by that a file dialog chose. The dialog knows names
// only as text decoded from their bytes (QFile::decodeName), and a name that is not valid UTF-8
// does not encode back to its bytes. So each component is looked up in its folder: the name as
// it encodes when that exists, else the first entry whose decoded name is the component, else
// (a new file to save) the name as it encodes.
std::string FileSystemNameFor(const QString& chosenPath);
