#include "main/form_services.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QRegularExpression>

#include "platform/folders.h"
#include "platform/paths.h"

QString WithFinalFullStop(const QString& message) {
    if (!message.isEmpty() && message.back() > QChar('.')) return message + '.';
    return message;
}

QStringList QtNameFilters(const QString& filter) {
    const QStringList parts = filter.split('|');
    QStringList filters;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts[i];
        // Qt reads the patterns from the last parentheses; give it the pairs' own patterns.
        description.remove(QRegularExpression(QStringLiteral("\\s*\\([^()]*\\)\\s*$")));
        QString patterns = parts[i + 1];
        patterns.replace(';', ' ');
        filters << QStringLiteral("%1 (%2)").arg(description, patterns);
    }
    return filters;
}

namespace {

std::string Encoded(const QString& name) {
    const QByteArray bytes = QFile::encodeName(name);
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// The entry of `folder` that a dialog shows as `component`.
std::string EntryShownAs(const std::string& folder, const QString& component) {
    const std::string encoded = Encoded(component);
    if (tarvelo::GetAttributes(tarvelo::JoinPath(folder, encoded)) != tarvelo::attr::kFailure)
        return encoded;
    const std::uint32_t everything = tarvelo::attr::kFolderPassMask | tarvelo::attr::kFilePassMask;
    for (const tarvelo::FolderEntry& entry : tarvelo::EnumerateFolder(folder, everything)) {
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

class QtFileDialog final : public FileDialog {
  public:
    explicit QtFileDialog(QWidget* parent) : m_parent(parent) {}

    bool Execute(FileDialogSetup& setup, std::vector<std::string>& chosen) override {
        QFileDialog dialog(m_parent);
        const QStringList filters = QtNameFilters(setup.filter);
        dialog.setNameFilters(filters);
        if (setup.filterIndex >= 1 && setup.filterIndex <= filters.size())
            dialog.selectNameFilter(filters[setup.filterIndex - 1]);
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
        if (dialog.exec() != QDialog::Accepted) return false;
        chosen.clear();
        for (const QString& file : dialog.selectedFiles())
            chosen.push_back(FileSystemNameFor(file));
        setup.filterIndex = static_cast<int>(filters.indexOf(dialog.selectedNameFilter())) + 1;
        if (setup.filterIndex < 1) setup.filterIndex = 1;
        if (!chosen.empty()) setup.fileName = QFileInfo(dialog.selectedFiles().first()).fileName();
        return !chosen.empty();
    }

  private:
    QWidget* m_parent;
};

}  // namespace

std::unique_ptr<ErrorBox> MakeMessageErrorBox(QWidget* parent) {
    return std::make_unique<MessageErrorBox>(parent);
}

std::unique_ptr<FileDialog> MakeQtFileDialog(QWidget* parent) {
    return std::make_unique<QtFileDialog>(parent);
}
