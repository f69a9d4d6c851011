#include "main/form_services.h"

#include <algorithm>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

#include "platform/folders.h"
#include "platform/paths.h"

QString WithFinalFullStop(const QString& message) {
    if (!message.isEmpty() && message.back() > QChar('.')) return message + '.';
    return message;
}

namespace {

std::string Encoded(const QString& name) {
    const QByteArray bytes = QFile::encodeName(name);
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// The entry of `folder` that a dialog shows as `component`.
std::string EntryShownAs(const std::string& folder, const QString& component) {
    const std::string encoded = Encoded(component);
    if (tarvelo::StatPath(tarvelo::JoinPath(folder, encoded)).has_value()) return encoded;
    for (const tarvelo::FolderEntry& entry : tarvelo::EnumerateFolder(folder)) {
        const QByteArray bytes(entry.name.data(), static_cast<qsizetype>(entry.name.size()));
        if (QFile::decodeName(bytes) == component) return entry.name;
    }
    return encoded;
}

}  // namespace

std::string FileSystemNameFor(const QString& chosenPath) {
    std::string path = chosenPath.startsWith(QLatin1Char('/')) ? "/" : "";
    for (const QString& component : chosenPath.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        path = tarvelo::JoinPath(path, EntryShownAs(path.empty() ? "." : path, component));
    return path;
}

namespace {

class MessageErrorBox final : public ErrorBox {
  public:
    explicit MessageErrorBox(QWidget* parent) : m_parent(parent) {}
    void Show(const QString& message) override {
        QMessageBox::critical(m_parent, QCoreApplication::applicationName(), message);
    }

  private:
    QWidget* m_parent;
};

// No is the default: a careless Enter keeps what stands.
class MessageQuestionBox final : public QuestionBox {
  public:
    explicit MessageQuestionBox(QWidget* parent) : m_parent(parent) {}
    bool Ask(const QString& question) override {
        return QMessageBox::question(m_parent, QCoreApplication::applicationName(), question,
                                     QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::No) == QMessageBox::Yes;
    }

  private:
    QWidget* m_parent;
};

// The folder a name typed into a save dialog would go to; a dialog accepts any name.
bool FolderOfChoiceExists(const QString& chosen) {
    return QFileInfo(QFileInfo(chosen).absolutePath()).isDir();
}

QString MissingFolderText(const QString& chosen) {
    return QStringLiteral("%1\nThis folder does not exist.")
        .arg(QDir::toNativeSeparators(QFileInfo(chosen).absolutePath()));
}

// Qt's own dialog, which saves only into a folder that exists: it stays open on a name in a
// missing folder, as it does on a missing file when opening.
class ExistingFolderDialog final : public QFileDialog {
  public:
    using QFileDialog::QFileDialog;

    void accept() override {
        const QStringList files = selectedFiles();
        if (acceptMode() == AcceptSave && !files.isEmpty() && !QFileInfo(files.first()).isDir() &&
            !FolderOfChoiceExists(files.first())) {
            QMessageBox::warning(this, windowTitle(), MissingFolderText(files.first()));
            return;
        }
        QFileDialog::accept();
    }
};

class QtFileDialog final : public FileDialog {
  public:
    explicit QtFileDialog(QWidget* parent) : m_parent(parent) {}

    std::vector<std::string> Execute(FileDialogSetup& setup) override {
        ExistingFolderDialog dialog(m_parent);
        // Qt's own dialog, never the desktop's: it wears the window's skin and keeps to a folder
        // that exists. Set first, as Qt asks, before the dialog's other settings.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        const QStringList& filters = setup.nameFilters;
        dialog.setNameFilters(filters);
        if (setup.filter >= 0 && setup.filter < filters.size())
            dialog.selectNameFilter(filters[setup.filter]);
        dialog.setDirectory(setup.initialDir.isEmpty() ? QDir::currentPath() : setup.initialDir);
        if (!setup.fileName.isEmpty()) dialog.selectFile(setup.fileName);
        dialog.setOption(QFileDialog::ReadOnly, false);
        dialog.setSizeGripEnabled(true);
        if (setup.save) {
            dialog.setAcceptMode(QFileDialog::AcceptSave);
            dialog.setFileMode(QFileDialog::AnyFile);
            dialog.setDefaultSuffix(setup.defaultExt);
        } else {
            dialog.setAcceptMode(QFileDialog::AcceptOpen);
            dialog.setFileMode(setup.allowMultiple ? QFileDialog::ExistingFiles
                                                   : QFileDialog::ExistingFile);
        }
        if (dialog.exec() != QDialog::Accepted) return {};
        std::vector<std::string> chosen;
        for (const QString& file : dialog.selectedFiles())
            chosen.push_back(FileSystemNameFor(file));
        setup.filter = std::max(0, static_cast<int>(filters.indexOf(dialog.selectedNameFilter())));
        if (!chosen.empty()) {
            const QFileInfo first(dialog.selectedFiles().first());
            setup.fileName = first.fileName();
            // The next opening starts where this one chose; a save starts in the current folder.
            if (!setup.save) setup.initialDir = first.absolutePath();
        }
        return chosen;
    }

  private:
    QWidget* m_parent;
};

}  // namespace

std::unique_ptr<ErrorBox> MakeMessageErrorBox(QWidget* parent) {
    return std::make_unique<MessageErrorBox>(parent);
}

std::unique_ptr<QuestionBox> MakeMessageQuestionBox(QWidget* parent) {
    return std::make_unique<MessageQuestionBox>(parent);
}

std::unique_ptr<FileDialog> MakeQtFileDialog(QWidget* parent) {
    return std::make_unique<QtFileDialog>(parent);
}
