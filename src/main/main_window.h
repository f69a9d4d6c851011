#pragma once

#include <QPoint>
#include <QRect>
#include <QStyle>
#include <QWidget>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "main/busy_cursor.h"
#include "main/form_services.h"
#include "main/overlay_panels.h"
#include "rom/console_system.h"
#include "rom/file_kind.h"
#include "rom/rom_header.h"
#include "rom/smd_header.h"

namespace Ui {
class MainWindow;
class AboutPanelContents;
class GemsPanelContents;
class MultiPanelContents;
class SoundEnginePanelContents;
}  // namespace Ui

namespace tarvelo::test {
class FormTest;
}

class FolderListModel;
class QLabel;
class QLineEdit;
class QPainter;
class QTimer;

// The program's one window. Each handler runs through RunGuarded, so an error ends the handler
// and shows the error box.
class MainWindow final : public QWidget {
    Q_OBJECT

  public:
    explicit MainWindow(FormEnvironment environment = {}, QWidget* parent = nullptr);
    ~MainWindow() override;
    // The first show centres the window on its screen's work area.
    void setVisible(bool visible) override;
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // Lists the folder at `path`, as entering it from the list does.
    void ShowFolder(const std::string& path);

    // Runs a handler: the program's errors become the error box, nothing reaches Qt's loop.
    void RunGuarded(const std::function<void()>& handler);

    // --- window frame ---
    void SetUpAtStart();                        // start: first listing, drives, presets, layout
    void OnShown();                             // the list takes the focus
    void PlaceEdgeControls();                   // tool-bar buttons, filters, panels follow the size
    void OnTitleStripPressed(QPoint position);  // title strip: start dragging the window
    void OnTitleStripDragged(QPoint position);  // title strip: drag, snapping to the work area
    void OnTitleStripReleased();                // title strip: stop dragging
    void OnCloseWindowClicked();                // "X": close the window
    void OnMinimizeClicked();                   // "_": minimise the window

    // --- folder browser ---
    void RefreshListing();       // the listing of the folder, from its first entry
    void EnterSelectedFolder();  // file list: enter the selected folder or go up
    void GoToParentFolder();     // "<-": parent folder
    // file list: paint one item, with the dotted frame of the focused one
    void DrawFileListItem(QPainter* painter, int index, const QRect& rect, QStyle::State state);
    // Type filters, and the listing again after a panel, a conversion or a deletion: the cursor
    // stays where the user left it, on the same entry, or where one now gone stood (the next
    // entry, or the last); the panel and the buttons follow it.
    void RefreshListingKeepingSelection();

    // --- information panel, checksum repair, SMD conversion ---
    // file list: Enter enters, Backspace goes up, any other key describes the item
    void OnFileListKeyReleased(Qt::Key key);
    void OnFileListPressed();     // file list: describe the item pressed
    void OnFileListKeyPressed();  // file list: a key selects the first item
    // The information panel and the item buttons, for the selected item (the first when none).
    void DescribeSelectedItem();
    void OnRepairChecksumClicked();  // "Checksum": repair the header checksum
    void OnSmdToBinClicked();        // "SMD2BIN": convert the SMD image beside it

    // --- drives, root folder, deletion ---
    void OnDriveChosen();        // drive box: change to the chosen volume
    void OnRootFolderClicked();  // "\": root of the current volume
    void OnDeleteClicked();      // "Delete": the selected file to the trash

    // --- About panel, sound-engine list, title animation ---
    void OnAboutClicked();             // "?": open the About panel
    void OnAboutCloseClicked();        // About panel: close
    void OnSoundEngineListClicked();   // "SE List": open the sound-engine list
    void OnSoundEngineCloseClicked();  // sound-engine list: close
    void StepTitleWave();              // title strip: one step of the waves

    // --- GEMS Fix panel ---
    void OnGemsFixClicked();           // "GEMS FiX": open the panel on the selected image
    void OnGemsCloseClicked();         // GEMS panel: close
    void OnChooseGemsInputClicked();   // GEMS panel: choose the input file
    void OnChooseGemsOutputClicked();  // GEMS panel: choose the output file
    void OnRunGemsFixClicked();        // GEMS panel: run the fix
    void ApplyChosenPreset();          // GEMS panel: apply the chosen preset's scales
    void OnGemsFieldChanged();         // GEMS panel: any field changed; run button, up-downs follow
    // The up-downs ask before they step; true lets the step happen.
    bool OnFmStepRequested(int newValue);
    bool OnPsgStepRequested(int newValue);
    // Scale boxes: whether a typed character goes into the box.
    bool AcceptsScaleKey(const QLineEdit* box, const QString& key) const;
    void OnGemsChecksumCaptionPressed();  // "fix checksum" caption: toggle its box

    // --- Multi-ROM panel ---
    void OnMultiClicked();          // "Multi": open the panel with an empty game list
    void OnMultiCloseClicked();     // Multi panel: close
    void OnAddGamesClicked();       // Multi panel "+": add games
    void OnRemoveGameClicked();     // Multi panel "-": remove the selected game
    void OnMoveGameUpClicked();     // Multi panel "Up": move the selected game up
    void OnMoveGameDownClicked();   // Multi panel "Dn": move the selected game down
    void OnGameSelected();          // Multi panel: selection changed; size text and map follow
    void OnFixCrcCaptionClicked();  // "Fix CRC" caption: toggle its box
    void OnSwapCaptionClicked();    // "Swap Byte" caption: toggle its box
    void OnMakeMultiRomClicked();   // "Make MultiROM": write the multi-game image

  signals:
    // A GEMS run's report, sent from the worker; the panel's status and bar follow it.
    void gemsStatusCleared();
    void gemsStatusAppended(const QString& piece);
    void gemsProgressStarted(int maximum);
    void gemsProgressAdvanced(int step);

  protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

  private:
    // The UI tests read the state a user cannot see through this one fixture.
    friend class tarvelo::test::FormTest;

    // Connects a signal to a handler through RunGuarded; the signal's arguments are dropped.
    template <typename Sender, typename Signal>
    void Wire(Sender* sender, Signal signal, void (MainWindow::*handler)()) {
        connect(sender, signal, this,
                [this, handler] { RunGuarded([this, handler] { (this->*handler)(); }); });
    }

    // Each panel wires its own controls (in its own source file).
    void WireFrame();
    void WireBrowser();
    void WireInformationPanel();
    void WireDrives();
    // The buttons that open and close the panels over the list.
    void WireOverlayButtons();
    // A panel's contents are built and wired when it is first opened, so that the window's
    // start does not pay for controls that may never be seen.
    void BuildPanelOnce(Overlay panel);
    void BuildAboutPanel();
    void BuildSoundEnginePanel();
    void WireGemsPanel();
    void WireMultiPanel();
    // The tool bar's shortcuts, shown in the tool tips; Escape closes the panel on top.
    void WireKeyboard();

    // --- window frame ---
    void LayOutRegions();
    void SelectStartFile();
    // Every move of ours goes through the work-area snapping.
    void MoveWindowTo(QPoint proposed);
    bool m_dragActive = false;
    int m_dragX = 0;
    int m_dragY = 0;
    bool m_shownOnce = false;

    // --- overlay panels ---
    static void MakeCaptionLabel(const OverlayPanel& overlay);
    void OpenOverlay(Overlay panel);
    void CloseOverlay(Overlay panel);
    const OverlayPanel& PanelOf(Overlay panel) const;
    bool APanelIsOpen() const;
    // In stacking order: a panel later in the table lies above the ones before it.
    std::vector<OverlayPanel> m_overlays;
    // The controls a panel holds still while it is open, each with the state the browser's
    // selection gives it, which it takes again when the panel closes.
    struct HeldControl {
        QWidget* control;
        bool wanted;
    };
    std::vector<HeldControl> m_heldControls;
    // Every change of a held control's state goes through here, so that no panel is undercut.
    void SetCommandEnabled(QWidget* control, bool enabled);
    void ApplyPanelHold();

    // --- folder browser ---
    void OpenStartFolder(const std::string& wanted);
    // What of the start folder could not be read (below the folder shown); empty once the
    // browser moves.
    std::string m_unreadStart;
    void ChangeFolder(const std::string& path);
    // The folder the browser lists; throws when it was deleted under the browser.
    const std::string& BrowserFolder() const;
    void LeaveVanishedFolder();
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
    int ListedCount() const;
    int SelectedIndex() const;
    void SelectItem(int index);
    std::string ItemPath(int index) const;
    void GiveListFocus();
    std::string m_currentFile;  // the image the information panel describes; empty for none
    std::string m_folder;       // canonical; empty before the first listing
    FolderListModel* m_listing = nullptr;

    // --- the item buttons: Delete, GEMS FiX, Checksum, SMD2BIN ---
    // A state left empty leaves its button as it is: the reads between two calls can throw,
    // and an error must leave the buttons as far as the handler got.
    struct ItemButtons {
        std::optional<bool> del = std::nullopt;
        std::optional<bool> gemsFix = std::nullopt;
        std::optional<bool> checksum = std::nullopt;
        std::optional<bool> smdToBin = std::nullopt;
    };
    void EnableItemButtons(const ItemButtons& states);

    // --- information panel ---
    // What the panel shows with no item to describe: the prompt, no file, no item buttons.
    void DescribeNoItem();
    void EnableButtonsForSelectedItem();
    void DescribeSelection();
    // The panel says why the selected file cannot be described; nothing may act on it.
    void DescribeUndescribable(const std::string& why);
    // The panel's text and buttons for an image of `kind` at `path`, read into the records.
    void DescribeImage(const std::string& path, const tarvelo::FileExamination& examination);
    // The headers the panel read last; the repair and the conversion act on them.
    tarvelo::iBIN_ m_romHeader;
    tarvelo::SmdInfo_ m_smdHeader;
    // The SMD image m_smdHeader was read from, which SMD2BIN may convert; empty for none.
    std::string m_smdHeaderPath;
    // The DATs of the user's DAT folder, loaded once on a thread of their own so that the first
    // paint never waits for them (they start after it); none until then. The panel then names
    // the image's game.
    void StartLoadingDats();
    std::shared_ptr<const tarvelo::WindowDats> m_datLibrary;
    bool m_datLoadingStarted = false;
    // A large plain image's computed checksum is summed on a worker, so that the header shows at
    // once and the window never waits on the disk; a sum for an earlier selection is dropped.
    void SumChecksumMeanwhile(const std::string& path, tarvelo::ConsoleSystem system,
                              bool headerFound);
    void AbandonChecksumSum();
    void OnChecksumSummed(std::uint64_t run, std::optional<std::uint16_t> sum,
                          const std::string& error, const std::string& datLine);
    std::uint64_t m_checksumRun = 0;  // the selection a sum belongs to
    bool m_checksumPending = false;   // m_romHeader.FileCrc is being summed
    tarvelo::ConsoleSystem m_checksumSystem{};
    bool m_checksumHeaderFound = true;

    // --- drives ---
    void FillDriveBox();
    // The label of the listed volume at `mountPoint`; empty when it has none or is not listed.
    std::string GetVolumeLabel(const std::string& mountPoint) const;
    std::vector<tarvelo::VolumeInfo> m_volumes;  // one per driveBox entry, in its order

    // --- About panel, title animation ---
    void SetAboutText();
    QTimer* m_titleWaveTimer = nullptr;
    std::int32_t m_wavePhaseA = 0;
    std::int32_t m_wavePhaseB = 0;

    // --- GEMS Fix panel ---
    void FillPresetBox();
    // Sets a text of the panel; a change runs OnGemsFieldChanged, whose error then ends the caller.
    void SetGemsText(QLineEdit* edit, const QString& text);
    std::string m_gemsInputFile;
    std::string m_gemsOutputFile;

    // --- Multi-ROM panel ---
    // "-" and "Make MultiROM" are usable exactly while games are listed.
    void EnableGameListButtons();
    // "Up" (-1) and "Dn" (+1): the selected game changes places with its neighbour.
    void MoveSelectedGame(int step);
    std::int32_t m_largestGameSize = 0;

    // --- the worker: a GEMS run or a multi-game build, one at a time ---
    // Runs `work` on the worker. Its error, or else `done`, is handled on the window's thread
    // once it has ended; until then m_backgroundRunActive keeps the panels' commands still.
    void RunInBackground(std::function<void()> work, std::function<void()> done = {});
    bool m_backgroundRunActive = false;
    std::optional<BusyCursor> m_busyCursor;
    std::jthread m_worker;

    // --- the desktop: error box, the shared file dialogs and the settings they carry over ---
    FileDialog& openDialog() { return *m_openDialog; }
    FileDialog& saveDialog() { return *m_saveDialog; }
    FormEnvironment m_environment;
    std::unique_ptr<ErrorBox> m_errorBox;
    std::unique_ptr<QuestionBox> m_questionBox;
    std::unique_ptr<FileDialog> m_openDialog;
    std::unique_ptr<FileDialog> m_saveDialog;
    FileDialogSetup m_openSetup;
    FileDialogSetup m_saveSetup;

    // --- the controls, as the form descriptions build them ---
    std::unique_ptr<Ui::MainWindow> ui;
    std::unique_ptr<Ui::AboutPanelContents> aboutUi;
    std::unique_ptr<Ui::SoundEnginePanelContents> soundEngineUi;
    std::unique_ptr<Ui::GemsPanelContents> gemsUi;
    std::unique_ptr<Ui::MultiPanelContents> multiUi;

    // Last, so that it is stopped and joined before anything it reports to is gone.
    std::jthread m_datLoader;
    // Last, so that they stop and end before anything they report to goes.
    struct ChecksumWorker {
        std::jthread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    ChecksumWorker m_checksumWorker;
    std::vector<ChecksumWorker> m_abandonedWorkers;
};
