// The information panel, the checksum repair and the SMD conversion.

#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <QMetaObject>
#include <QStandardPaths>
#include <QString>
#include <cstdint>
#include <filesystem>
#include <memory>

#include "main/cut_text_tips.h"
#include "main/display_text.h"
#include "main/folder_list_model.h"
#include "main/main_window.h"
#include "main/window_dats.h"
#include "platform/byte_file.h"
#include "platform/errors.h"
#include "platform/folders.h"
#include "platform/paths.h"
#include "rom/console_system.h"
#include "rom/file_kind.h"
#include "rom/header_text.h"
#include "rom/image_header.h"
#include "rom/rom_header.h"
#include "rom/smd_convert.h"
#include "rom/smd_header.h"
#include "ui_main_window.h"

using namespace tarvelo;

namespace {

const QString kSelectFilePrompt = QStringLiteral("Select file.");

// Up to this size the sum takes less than a frame even from a slow disk, and the panel shows
// it with the header; a larger image is summed on a worker.
constexpr std::int64_t kSummedInPlaceBytes = std::int64_t{1} << 20;

// The composed text keeps every header byte; the label shows it readably, each header field
// in its own character set, after the DAT's word on the dump (where there are DATs), the system
// when it is no Mega Drive's and the note of what the file is when its name says otherwise.
void ShowPanelText(QLabel* label, FileKind kind, ConsoleSystem system, const std::string& path,
                   std::vector<TextPiece> pieces, const WindowDats* dats, bool headerFound = true) {
    pieces.insert(pieces.begin(),
                  {SystemNoteLine(system) + KindNoteLine(kind, path, headerFound), false});
    if (dats != nullptr) {
        const std::string line = dats->DumpLine(path);
        if (!line.empty()) pieces.insert(pieces.begin(), {line + "\r\n", false});
    }
    const std::string readable = ReadableText(pieces);
    label->setText(QString::fromUtf8(readable.data(), static_cast<qsizetype>(readable.size())));
}

// Why a file cannot be described, in the command line's words where it has them.
std::string WhyNotDescribed(const TarveloError& error) {
    const auto* io = dynamic_cast<const IoError*>(&error);
    if (io != nullptr && (io->code() == EACCES || io->code() == EPERM))
        return "no permission to read";
    return error.what();
}

// Breaks a message between words into lines that fit the label, which wraps nothing itself
// (the header's lines keep their own breaks); a word wider than the label keeps a line alone.
QString BrokenToFit(const QLabel& label, const QString& message) {
    const QFontMetrics metrics(label.font());
    const int room = label.contentsRect().width();
    QString text, line;
    for (const QString& word : message.split(QLatin1Char(' '))) {
        const QString longer = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
        if (!line.isEmpty() && metrics.horizontalAdvance(longer) > room) {
            text += line + QLatin1Char('\n');
            line = word;
        } else {
            line = longer;
        }
    }
    return text + line;
}

}  // namespace

void MainWindow::WireInformationPanel() {
    Wire(ui->checksumButton, &QToolButton::clicked, &MainWindow::OnRepairChecksumClicked);
    Wire(ui->smdToBinButton, &QToolButton::clicked, &MainWindow::OnSmdToBinClicked);
    TipCutLines(*ui->infoText);
}

void MainWindow::StartLoadingDats() {
    std::string folder = m_environment.datFolder;
    if (folder.empty())
        folder = QFile::encodeName(
                     QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                     QStringLiteral("/tarvelo/dats"))
                     .toStdString();
    m_datLoader = std::jthread([this, folder, load = m_environment.loadDats](std::stop_token stop) {
        // The DAT module is opened only for a folder that holds something.
        std::error_code error;
        if (std::filesystem::directory_iterator(folder, error) ==
            std::filesystem::directory_iterator())
            return;
        const WindowDatsLoader loader = load != nullptr ? load : OpenDatModule();
        if (loader == nullptr || stop.stop_requested()) return;
        std::shared_ptr<const WindowDats> library = loader(folder, stop);
        if (stop.stop_requested() || library == nullptr) return;
        // Handed to the window's thread; dropped there unrun when the window is gone first.
        QMetaObject::invokeMethod(
            this,
            [this, library] {
                m_datLibrary = library;
                if (!m_currentFile.empty()) RunGuarded([this] { DescribeSelection(); });
            },
            Qt::QueuedConnection);
    });
}

void MainWindow::EnableItemButtons(const ItemButtons& states) {
    if (states.del) SetCommandEnabled(ui->deleteButton, *states.del);
    if (states.gemsFix) SetCommandEnabled(ui->gemsFixButton, *states.gemsFix);
    if (states.checksum) SetCommandEnabled(ui->checksumButton, *states.checksum);
    if (states.smdToBin) SetCommandEnabled(ui->smdToBinButton, *states.smdToBin);
}

void MainWindow::DescribeNoItem() {
    AbandonChecksumSum();
    ui->infoText->setText(kSelectFilePrompt);
    m_currentFile.clear();
    EnableItemButtons({.del = false, .gemsFix = false, .checksum = false, .smdToBin = false});
}

void MainWindow::OnFileListKeyReleased(Qt::Key key) {
    // The buttons that depend on the item alone.
    if (SelectedIndex() < 0) SelectItem(0);
    if (SelectedIndex() < 0) {
        DescribeNoItem();  // an empty listing has nothing to describe
        // A folder deleted under the browser lists nothing; Backspace leads out of it as the
        // parent button does.
        if (key == Qt::Key_Backspace && CurrentFolderIsGone()) {
            GoToParentFolder();
            DescribeSelectedItem();
        }
        return;
    }
    EnableButtonsForSelectedItem();
    if (key == Qt::Key_Backspace) GoToParentFolder();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        EnterSelectedFolder();
        return;
    }
    DescribeSelection();
}

void MainWindow::DescribeSelectedItem() {
    if (SelectedIndex() < 0) SelectItem(0);
    if (SelectedIndex() < 0) {
        DescribeNoItem();  // an empty listing has nothing to describe
        return;
    }
    EnableButtonsForSelectedItem();
    DescribeSelection();
}

void MainWindow::EnableButtonsForSelectedItem() {
    // The items of a folder deleted under the browser name no file any more.
    const bool existingFile = ListItem(SelectedIndex()) != ".." && !CurrentFolderIsGone() &&
                              IsExistingFile(ItemPath(SelectedIndex()));
    if (existingFile)
        EnableItemButtons(
            {.del = true, .smdToBin = ImageNameOf(ListItem(SelectedIndex())) == ImageName::kSmd});
    else
        EnableItemButtons({.del = false, .checksum = false, .smdToBin = false});
}

// The panel, for the item selected now (Backspace may have changed the folder).
void MainWindow::DescribeSelection() {
    AbandonChecksumSum();
    if (SelectedIndex() < 0) {
        DescribeNoItem();
        return;
    }
    // The listing and the name decide, so that ".." and folders are described in a folder
    // deleted under the browser too; a folder named like an image is a folder.
    const int selected = SelectedIndex();
    if (!m_listing->IsFolderAt(selected) && ImageNameOf(ListItem(selected)) != ImageName::kNone) {
        // A failed read leaves the records describing no file: nothing may be repaired or
        // converted.
        EnableItemButtons({.checksum = false});
        m_romHeader = {};
        m_smdHeaderPath.clear();
        // Selecting is no action: what keeps the file from being described shows in the panel,
        // and the arrows travel on.
        try {
            const std::string path = ItemPath(selected);
            m_currentFile = path;
            const FileExamination examination = ExamineFile(path);
            if (const std::string tooShort = ShortFileText(examination.size); !tooShort.empty())
                throw OperationError(tooShort);
            DescribeImage(path, examination);
        } catch (const TarveloError& error) {
            DescribeUndescribable(WhyNotDescribed(error));
        }
    } else {
        ui->infoText->setText(kSelectFilePrompt);
        m_currentFile.clear();
        EnableItemButtons({.gemsFix = false, .checksum = false, .smdToBin = false});
    }
}

void MainWindow::DescribeUndescribable(const std::string& why) {
    AbandonChecksumSum();
    ui->infoText->setText(BrokenToFit(*ui->infoText, QString::fromStdString(why)));
    m_currentFile.clear();
    m_smdHeaderPath.clear();
    EnableItemButtons({.gemsFix = false, .checksum = false, .smdToBin = false});
}

void MainWindow::DescribeImage(const std::string& path, const FileExamination& examination) {
    const FileKind kind = examination.kind;
    const ConsoleSystem system = SystemOfFile(path, kind);
    if (kind == FileKind::kDisc) {
        // No cartridge: nothing to repair, retune or convert.
        m_romHeader = {};
        const std::int64_t size = ByteFile::OpenRead(path).Size();
        // A disc is no cartridge dump: the DATs' digests are not worth its size.
        ShowPanelText(ui->infoText, kind, system, path, {{FormatDiscText(size), false}}, nullptr);
        EnableItemButtons({.gemsFix = false, .smdToBin = false});
        return;
    }
    if (kind == FileKind::kSmd) {
        m_smdHeader = ReadSmdHeader(path);
        // An SMD image named .bin would be replaced by its own conversion.
        const bool convertible = SmdOutputPath(path) != path;
        if (convertible) m_smdHeaderPath = path;
        ShowPanelText(ui->infoText, kind, system, path, {{FormatSmdText(m_smdHeader), false}},
                      m_datLibrary.get(), examination.headerFound);
        EnableItemButtons({.gemsFix = false, .smdToBin = convertible});
        return;
    }
    const bool plain = kind == FileKind::kPlain;
    if (plain && ByteFile::OpenRead(path).Size() > kSummedInPlaceBytes) {
        m_romHeader = ReadRomHeaderFields(path);
        // The DAT's word takes a hash of the whole image: it comes with the sum.
        ShowPanelText(ui->infoText, kind, system, path,
                      HeaderTextPieces(m_romHeader, FileChecksum::kBeingComputed), nullptr,
                      examination.headerFound);
        // The repair waits for the sum it writes.
        EnableItemButtons({.gemsFix = true, .checksum = false, .smdToBin = false});
        SumChecksumMeanwhile(path, system, examination.headerFound);
        return;
    }
    // A byte-swapped image is described from its bytes swapped back; only a plain image may
    // be repaired in place or retuned.
    m_romHeader = ReadImageHeader(path, kind);
    ShowPanelText(ui->infoText, kind, system, path, HeaderTextPieces(m_romHeader),
                  m_datLibrary.get(), examination.headerFound);
    // A file named .bin without a cartridge header (a text, say) is no game to write a sum into.
    EnableItemButtons(
        {.gemsFix = plain,
         .checksum = plain && examination.headerFound && m_romHeader.HdrCrc != m_romHeader.FileCrc,
         .smdToBin = false});
}

void MainWindow::SumChecksumMeanwhile(const std::string& path, ConsoleSystem system,
                                      bool headerFound) {
    const std::uint64_t run = ++m_checksumRun;
    m_checksumPending = true;
    m_checksumSystem = system;
    m_checksumHeaderFound = headerFound;
    auto done = std::make_shared<std::atomic<bool>>(false);
    const FileIdentity source = m_romHeader.Source;
    const std::shared_ptr<const WindowDats> dats = m_datLibrary;
    m_checksumWorker = {std::jthread([this, run, path, source, dats, done](std::stop_token stop) {
                            std::optional<std::uint16_t> sum;
                            std::string error, datLine;
                            try {
                                sum = ComputeFileChecksum(path, source,
                                                          [&] { return stop.stop_requested(); });
                                if (sum && dats != nullptr && !stop.stop_requested())
                                    datLine = dats->DumpLine(path);
                            } catch (...) {
                                error = CurrentErrorText();
                            }
                            if (!stop.stop_requested())
                                QMetaObject::invokeMethod(
                                    this,
                                    [this, run, sum, error, datLine] {
                                        OnChecksumSummed(run, sum, error, datLine);
                                    },
                                    Qt::QueuedConnection);
                            done->store(true);
                        }),
                        done};
}

// Never waits: the worker stops at its next chunk and ends by itself.
void MainWindow::AbandonChecksumSum() {
    ++m_checksumRun;
    m_checksumPending = false;
    std::erase_if(m_abandonedWorkers,
                  [](const ChecksumWorker& worker) { return worker.done->load(); });
    if (!m_checksumWorker.thread.joinable()) return;
    m_checksumWorker.thread.request_stop();
    m_abandonedWorkers.push_back(std::move(m_checksumWorker));
    m_checksumWorker = {};
}

void MainWindow::OnChecksumSummed(std::uint64_t run, std::optional<std::uint16_t> sum,
                                  const std::string& error, const std::string& datLine) {
    if (run != m_checksumRun || !m_checksumPending) return;
    m_checksumPending = false;
    if (!sum) {
        // As the read on the window's thread would have said.
        DescribeUndescribable(error);
        return;
    }
    m_romHeader.FileCrc = *sum;
    std::vector<TextPiece> pieces = HeaderTextPieces(m_romHeader);
    if (!datLine.empty()) pieces.insert(pieces.begin(), {datLine + "\r\n", false});
    ShowPanelText(ui->infoText, FileKind::kPlain, m_checksumSystem, m_currentFile,
                  std::move(pieces), nullptr, m_checksumHeaderFound);
    EnableItemButtons(
        {.checksum = m_checksumHeaderFound && m_romHeader.HdrCrc != m_romHeader.FileCrc});
}

void MainWindow::OnFileListPressed() {
    if (SelectedIndex() >= 0) DescribeSelectedItem();
}

void MainWindow::OnFileListKeyPressed() {
    if (SelectedIndex() < 0 && ListedCount() > 0) SelectItem(0);
}

void MainWindow::OnRepairChecksumClicked() {
    // The value is the one the last refresh computed for m_currentFile; only its two bytes change,
    // and only while the file is the one read then. Either way the panel shows the file as it is.
    WriteHeaderChecksum(m_currentFile, m_romHeader.FileCrc, m_romHeader.Source);
    DescribeSelectedItem();
}

void MainWindow::OnSmdToBinClicked() {
    // The block count belongs to the image the panel read; any other file would be misconverted.
    if (m_currentFile.empty() || m_currentFile != m_smdHeaderPath) return;
    // What stands at the output is the user's: replaced only when it differs and they say so.
    const std::string output = tarvelo::SmdOutputPath(m_currentFile);
    if (output != m_currentFile && tarvelo::EntryExists(output) &&
        !tarvelo::ConversionStandsAlready(m_currentFile, m_smdHeader.Blocks) &&
        !m_questionBox->Ask(QStringLiteral("%1 exists and differs. Replace it?")
                                .arg(DisplayName(tarvelo::LastComponent(output)))))
        return;
    ConvertSmdToBin(m_currentFile, m_smdHeader.Blocks);
    RefreshListingKeepingSelection();
}
