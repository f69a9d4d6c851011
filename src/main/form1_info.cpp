// The information panel, the checksum repair and the SMD conversion.

#include <QString>
#include <cstdint>

#include "main/header_decoder.h"
#include "main/tform1.h"
#include "platform/folders.h"
#include "platform/paths.h"
#include "rom/file_kind.h"
#include "rom/header_text.h"
#include "rom/image_header.h"
#include "rom/rom_header.h"
#include "rom/smd_convert.h"
#include "rom/smd_header.h"
#include "ui_tform1.h"

using namespace tarvelo;

namespace {

constexpr int kBackspaceKey = 8;
constexpr int kEnterKey = 13;

const QString kSelectFilePrompt = QStringLiteral("Select file.");

// The composed text keeps every header byte; the label shows it readably, each header field
// in its own character set, after the note of what the file is when its name says otherwise.
void ShowPanelText(QLabel* label, FileKind kind, const std::string& path,
                   std::vector<TextPiece> pieces) {
    pieces.insert(pieces.begin(), {KindNoteLine(kind, path), false});
    label->setText(ReadableWithQt(pieces));
}

}  // namespace

void TForm1::WireInformationPanel() {
    Wire(ui->CheckSumButton, &QToolButton::clicked, &TForm1::CheckSumButtonClick);
    Wire(ui->SMDBINButton, &QToolButton::clicked, &TForm1::SMDBINButtonClick);
}

void TForm1::EnableItemButtons(const ItemButtons& states) {
    if (states.del) ui->DelButton->setEnabled(*states.del);
    if (states.gemsFix) ui->FixButton->setEnabled(*states.gemsFix);
    if (states.checksum) ui->CheckSumButton->setEnabled(*states.checksum);
    if (states.smdToBin) ui->SMDBINButton->setEnabled(*states.smdToBin);
}

void TForm1::DescribeNoItem() {
    ui->Label3->setText(kSelectFilePrompt);
    CurrentFile.clear();
    EnableItemButtons({.del = false, .gemsFix = false, .checksum = false, .smdToBin = false});
}

void TForm1::ListBox1KeyUp(int key) {
    // The buttons that depend on the item alone.
    if (SelectedIndex() < 0) SelectItem(0);
    if (SelectedIndex() < 0) {
        DescribeNoItem();  // an empty listing has nothing to describe
        // A folder deleted under the browser lists nothing; Backspace leads out of it as the
        // parent button does.
        if (key == kBackspaceKey && CurrentFolderIsGone()) {
            SpeedButton4Click();
            ListBox1KeyUp(0);
        }
        return;
    }
    // The items of a folder deleted under the browser name no file any more.
    const bool existingFile = ListItem(SelectedIndex()) != ".." && !CurrentFolderIsGone() &&
                              IsExistingFile(ItemPath(SelectedIndex()));
    if (existingFile)
        EnableItemButtons(
            {.del = true, .smdToBin = ImageNameOf(ListItem(SelectedIndex())) == ImageName::kSmd});
    else
        EnableItemButtons({.del = false, .checksum = false, .smdToBin = false});

    if (key == kBackspaceKey) SpeedButton4Click();
    if (key == kEnterKey) {
        ListBox1DblClick();
        return;
    }

    // The panel, for the item selected now (Backspace may have changed the folder).
    if (SelectedIndex() < 0) {
        DescribeNoItem();
        return;
    }
    // The name alone decides, so that ".." and folders are described in a folder deleted under
    // the browser too.
    if (ImageNameOf(ListItem(SelectedIndex())) != ImageName::kNone) {
        const std::string path = ItemPath(SelectedIndex());
        CurrentFile = path;
        // A failed read leaves the records describing no file: nothing may be repaired or
        // converted.
        EnableItemButtons({.checksum = false});
        m_smdInfoPath.clear();
        DescribeImage(path, KindOfFile(path));
    } else {
        ui->Label3->setText(kSelectFilePrompt);
        CurrentFile.clear();
        EnableItemButtons({.gemsFix = false, .checksum = false, .smdToBin = false});
    }
}

void TForm1::DescribeImage(const std::string& path, FileKind kind) {
    if (kind == FileKind::kSmd) {
        ReadSmdHeaderInto(path, SmdInfo);
        // An SMD image named .bin would be replaced by its own conversion.
        const bool convertible = SmdOutputPath(path) != path;
        if (convertible) m_smdInfoPath = path;
        ShowPanelText(ui->Label3, kind, path, {{FormatSmdText(SmdInfo), false}});
        EnableItemButtons({.gemsFix = false, .smdToBin = convertible});
        return;
    }
    // A byte-swapped image is described from its bytes swapped back; only a plain image may
    // be repaired in place or retuned.
    ReadImageHeaderInto(path, kind, RomInfo);
    ShowPanelText(ui->Label3, kind, path, HeaderTextPieces(RomInfo));
    const bool plain = kind == FileKind::kPlain;
    EnableItemButtons({.gemsFix = plain,
                       .checksum = plain && RomInfo.HdrCrc != RomInfo.FileCrc,
                       .smdToBin = false});
}

void TForm1::ListBox1MouseDown(Qt::MouseButton) {
    if (SelectedIndex() >= 0) ListBox1KeyUp(0);
}

void TForm1::ListBox1KeyDown(int) {
    if (SelectedIndex() < 0 && ui->ListBox1->count() > 0) SelectItem(0);
}

void TForm1::CheckSumButtonClick() {
    // The value is the one the last refresh computed for CurrentFile; only its two bytes change,
    // and only while the file is the one read then. Either way the panel shows the file as it is.
    WriteHeaderChecksum(CurrentFile, RomInfo.FileCrc, RomInfo.Source);
    ListBox1KeyUp(0);
}

void TForm1::SMDBINButtonClick() {
    // The block count belongs to the image the panel read; any other file would be misconverted.
    if (CurrentFile.empty() || CurrentFile != m_smdInfoPath) return;
    ConvertSmdToBin(CurrentFile, SmdInfo.Blocks);
    CheckBox1Click();
}
