#pragma once

#include <QPoint>
#include <QRect>
#include <QStyle>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "main/form_services.h"
#include "main/overlay_panels.h"
#include "rom/a_byte.h"
#include "rom/rom_header.h"
#include "rom/smd_header.h"
#include "ui_about_box.h"
#include "ui_fix_box.h"
#include "ui_multi_box.h"
#include "ui_se_list_box.h"
#include "ui_tform1.h"

class QLabel;
class QPainter;
class QTimer;

// The program's one window. Handlers carry the names of the controls and events they serve;
// each runs through RunGuarded, so an error ends the handler and shows the error box.
class TForm1 final : public QWidget {
    Q_OBJECT

  public:
    explicit TForm1(FormEnvironment environment = {}, QWidget* parent = nullptr);
    ~TForm1() override;
    TForm1(const TForm1&) = delete;
    TForm1& operator=(const TForm1&) = delete;

    // Runs a handler: the program's errors become the error box, nothing reaches Qt's loop.
    void RunGuarded(const std::function<void()>& handler);

    // Connects a signal to a handler through RunGuarded; the signal's arguments are dropped.
    template <typename Sender, typename Signal>
    void Wire(Sender* sender, Signal signal, void (TForm1::*handler)()) {
        connect(sender, signal, this,
                [this, handler] { RunGuarded([this, handler] { (this->*handler)(); }); });
    }

    // --- state the tool-bar operations share ---
    std::string CurrentFile;  // the image the information panel describes; empty for none

    // --- window frame ---
    void FormCreate();
    void FormShow();
    void FormResize();
    void Label1MouseDown(QPoint position);
    void Label1MouseMove(QPoint position);
    void Label1MouseUp();
    void SpeedButton1Click();
    void SpeedButton3Click();
    // Every move of ours goes through the work-area snapping.
    void MoveWindowTo(QPoint proposed);
    bool DragActive = false;
    int DragX = 0;
    int DragY = 0;

    // --- overlay panels ---
    void OpenOverlay(Overlay panel);
    void CloseOverlay(Overlay panel);
    QWidget* OverlayBox(Overlay panel) const;
    void SetControlsEnabled(const std::vector<const char*>& names, bool enabled);

    // --- folder browser ---
    void CheckBox1Click();
    void ListBox1DrawItem(QPainter* painter, int index, const QRect& rect, QStyle::State state);
    void ListBox1DblClick();
    void SpeedButton4Click();
    void SetPathLabel();
    // The two enumeration passes of the listing refresh, into an emptied list.
    void FillListing();
    // What an empty listing leaves: no selection, no item buttons, no ".." navigation but the
    // parent button out of a folder deleted under the browser.
    void DisableForEmptyListing();
    QString DisplayNameOfCurrentFolder() const;
    // The current folder has no path any more: it was deleted under the browser.
    bool CurrentFolderIsGone() const;
    // The name of item `index` as the file system spells it; throws the list error when absent.
    std::string ListItem(int index) const;
    int SelectedIndex() const;
    void SelectItem(int index);
    std::string ItemPath(int index) const;
    void GiveListFocus();

    // --- information panel, checksum repair, SMD conversion ---
    void ListBox1KeyUp(int key);
    void ListBox1MouseDown(Qt::MouseButton button);
    void ListBox1KeyDown(int key);
    void CheckSumButtonClick();
    void SMDBINButtonClick();
    // What the panel shows with no item to describe: the prompt, no file, no item buttons.
    void DescribeNoItem();
    // The headers the panel read last; the repair and the conversion act on them.
    tarvelo::iBIN_ RomInfo;
    tarvelo::SmdInfo_ SmdInfo;
    // The image SmdInfo was read from; empty when the last read failed.
    std::string m_smdInfoPath;

    // --- drives, root folder, deletion ---
    void FillDiskBox();
    void DiskBoxChange();
    void SpeedButton8Click();
    void DelButtonClick();
    // The label of the listed volume at `mountPoint`; empty when it has none or is not listed.
    std::string GetVolumeLabel(const std::string& mountPoint) const;
    std::vector<tarvelo::VolumeInfo> DiskVolumes;  // one per DiskBox entry, in its order

    // --- About panel, sound-engine list, title animation ---
    void SetAboutText();
    void SpeedButton13Click();
    void SpeedButton15Click();
    void SEListButtonClick();
    void SpeedButton10Click();
    void Timer1Timer();
    std::int32_t WavePhaseA = 0;
    std::int32_t WavePhaseB = 0;
    Ui::AboutBoxContents aboutUi;
    Ui::SEListBoxContents seListUi;

    // --- GEMS Fix panel ---
    void FillPresetBox();
    void FixButtonClick();
    void SpeedButton2Click();
    void SpeedButton5Click();
    void SpeedButton6Click();
    void SpeedButton7Click();
    void PresetBoxChange();
    void In_EditChange();
    void UpDown1ChangingEx(bool& allowChange, int newValue);
    void UpDown2ChangingEx(bool& allowChange, int newValue);
    // Clearing `key` discards the typed character.
    void FMBoxKeyPress(QLineEdit* box, QString& key);
    void Label10MouseDown(Qt::MouseButton button);
    // Sets a text of the panel; a change runs In_EditChange, whose error then ends the caller.
    void SetGemsText(QLineEdit* edit, const QString& text);
    Ui::FixBoxContents fixUi;
    // Set while a run lets messages through, so that nothing can start or close over it.
    bool m_gemsRunActive = false;
    tarvelo::a_byte GemsImage;
    std::string GemsInFile;
    std::string GemsOutFile;

    // --- Multi-ROM panel ---
    void MultiButtonClick();
    void SpeedButton11Click();
    void SpeedButton12Click();
    void SpeedButton14Click();
    void SpeedButton16Click();
    void SpeedButton17Click();
    void ListBox2Click();
    void Label15Click();
    void Label16Click();
    void SpeedButton9Click();
    std::int32_t MaxGameSize = 0;
    // "-" and "Make MultiROM" are usable exactly while games are listed.
    void EnableGameListButtons();
    // "Up" (-1) and "Dn" (+1): the selected game changes places with its neighbour.
    void MoveSelectedGame(int step);
    Ui::MultiBoxContents multiUi;

    // The form's shared dialogs, with the settings that carry over between uses.
    FileDialogSetup OpenDialog1;
    FileDialogSetup SaveDialog1;
    FileDialog& openDialog() { return *m_openDialog; }
    FileDialog& saveDialog() { return *m_saveDialog; }

    Ui::TForm1 ui;

  protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

  private:
    void WireFrame();
    void WireBrowser();
    // Each panel wires its own controls (in its own source file).
    void WireInformationPanel();
    void WireDrives();
    void WireAboutAndSoundEngines();
    void WireFixBox();
    void WireMultiBox();
    void MakeOverlayCaptionLabels();
    void LayOutRegions();

    FormEnvironment m_environment;
    std::unique_ptr<ErrorBox> m_errorBox;
    std::unique_ptr<FileDialog> m_openDialog;
    std::unique_ptr<FileDialog> m_saveDialog;
    QTimer* m_timer1 = nullptr;
    bool m_shownOnce = false;
};
