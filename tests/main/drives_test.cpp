/*
 * Tests the drive rules at two levels. The first group calls the mount table, sysfs and path
 * functions directly with made-up data, so the machine's own drives play no part. The fixtures
 * then hand the form a fixed volume list through the volumes hook and drive its drive box, root
 * button and delete button, reading results back from the listing, the path label, the collected
 * errors and the disk. A test sets up files and volumes first and then calls StartForm; a file
 * written later shows only after the folder is listed again. The delete tests also point the data
 * home at a temporary folder, so the trash can be inspected there.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "form_fixture.h"
#include "volumes/volumes.h"

namespace tarvelo::test {
namespace {

// Uses lstat, so a symbolic link counts as an entry even when its target is gone. Every lstat
// failure reads as absent.
bool Exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// Copies the bytes unchanged, with no decoding, so text holding bytes that are not UTF-8 can still
// be compared exactly.
std::string ReadText(const std::string& path) {
    const Bytes bytes = ReadFile(path);
    return std::string(bytes.begin(), bytes.end());
}

// --- which mounts are drives ---

TEST(DriveRulesTest, ListsWhatADesktopFileManagerShows) {
    // The mount table of a desktop with a separate home, a stick, a disc, shares and the
    // system's own mounts; /mnt/auto is an automount point with the share mounted over it.
    const std::vector<MountRecord> mounts = {
        {"/", "ext4", "/dev/nvme0n1p2", ""},
        {"/proc", "proc", "proc", ""},
        {"/sys", "sysfs", "sysfs", ""},
        {"/dev", "devtmpfs", "udev", ""},
        {"/dev/shm", "tmpfs", "tmpfs", ""},
        {"/run", "tmpfs", "tmpfs", ""},
        {"/run/user/1000", "tmpfs", "tmpfs", ""},
        {"/run/user/1000/gvfs", "fuse.gvfsd-fuse", "gvfsd-fuse", ""},
        {"/run/user/1000/doc", "fuse.portal", "portal", ""},
        {"/run/netshare", "nfs4", "server:/run", ""},
        {"/boot/efi", "vfat", "/dev/nvme0n1p1", "EFI"},
        {"/home", "ext4", "/dev/nvme0n1p3", ""},
        {"/tmp", "tmpfs", "tmpfs", ""},
        {"/snap/core22/864", "squashfs", "/dev/loop0", ""},
        {"/var/lib/docker/overlay2/abc/merged", "overlay", "overlay", ""},
        {"/var/lib/nfs/rpc_pipefs", "rpc_pipefs", "sunrpc", ""},
        {"/media/ann/SEGA", "vfat", "/dev/sdb1", "SEGA"},
        {"/media/ann/DATA", "fuseblk", "/dev/sdc1", "DATA"},
        {"/mediafiles", "ext4", "/dev/sdd1", ""},
        {"/run/media/ann/GAMES", "iso9660", "/dev/sr0", "GAMES"},
        {"/mnt", "udf", "/dev/sr1", ""},
        {"/mnt/ram", "tmpfs", "tmpfs", ""},
        {"/mnt/proc", "proc", "proc", ""},
        {"/mnt/auto", "autofs", "systemd-1", ""},
        {"/mnt/auto", "nfs", "nas:/roms", ""},
        {"/mnt/smb", "smb3", "//nas/roms", ""},
        {"/home/ann/share", "cifs", "//nas/share", ""},
        {"/srv/remote", "fuse.sshfs", "ann@host:", ""},
    };
    // Takes the place of the sysfs lookup. It says yes for /dev/sr0 too, whose row is still
    // expected as CDROM: the disc type wins over the removable mark. /dev/sr1 gets a no and is
    // CDROM as well.
    auto removable = [](const std::string& device) {
        return device == "/dev/sdb1" || device == "/dev/sr0";
    };
    const std::vector<VolumeInfo> listed = ListedVolumes(mounts, "/home", removable);
    // Rows come sorted by mount point, not in table order. /mnt/auto is in the table twice and
    // listed once, as the nfs share. /mediafiles is left out although it is a real disk, since it
    // only begins with the letters of /media, and /run/netshare is left out although it is a
    // network mount.
    const std::vector<std::vector<std::string>> expected = {
        {"/", "", "Fixed"},
        {"/home", "", "Fixed"},
        {"/home/ann/share", "", "Remote"},
        {"/media/ann/DATA", "DATA", "Fixed"},
        {"/media/ann/SEGA", "SEGA", "Removable"},
        {"/mnt", "", "CDROM"},
        {"/mnt/auto", "", "Remote"},
        {"/mnt/ram", "", "RAM"},
        {"/mnt/smb", "", "Remote"},
        {"/run/media/ann/GAMES", "GAMES", "CDROM"},
        {"/srv/remote", "", "Remote"},
    };
    // Flattened to plain strings so that one comparison checks order, count and content, and a
    // failure prints readable rows.
    std::vector<std::vector<std::string>> got;
    for (const VolumeInfo& v : listed) got.push_back({v.mountPoint, v.label, v.typeText});
    EXPECT_EQ(got, expected);
}

TEST(DriveRulesTest, RemovableDevicesFromTheKernelsMarks) {
    // A sysfs tree as the kernel lays it out: links in class/block to the devices.
    TempDir sys;
    namespace fs = std::filesystem;
    // Builds one block device under devices and links it into class/block. For a partition the
    // removable mark goes into the parent folder, as only the whole disk carries one: sdb1 gets
    // its mark at block/sdb/removable.
    auto device = [&](const std::string& node, const std::string& name, const char* removable,
                      bool partition) {
        const fs::path dir = fs::path(sys.path()) / "devices" / node;
        fs::create_directories(dir);
        if (removable)
            WriteFile((partition ? dir.parent_path() : dir) / "removable",
                      std::string(removable) + "\n");
        // This file is what tells a partition from a whole disk, and so whether the mark is in the
        // device's own folder or one level up.
        if (partition) WriteFile(dir / "partition", std::string("1\n"));
        fs::create_directories(fs::path(sys.path()) / "class/block");
        // The disk above a partition can be found only by following this link: class/block itself
        // has no sdb folder around sdb1.
        fs::create_symlink(dir, fs::path(sys.path()) / "class/block" / name);
    };
    // Marked "0" like sda1 below, yet expected to be removable. The two differ in the path of the
    // device, which here runs through a USB bus.
    device("pci0000:00/0000:00:14.0/usb2/2-1/host6/block/sdb/sdb1", "sdb1", "0", true);
    device("pci0000:00/ata1/host0/block/sda/sda1", "sda1", "0", true);
    device("pci0000:00/ata2/host1/block/sdc/sdc1", "sdc1", "1", true);
    device("platform/floppy.0/block/fd0", "fd0", "1", false);
    device("pci0000:00/ata3/host2/block/sr0", "sr0", "1", false);
    device("virtual/block/loop0", "loop0", "0", false);

    // The last three have no entry in class/block: an unknown device, a network share and a file
    // system without a device. Each must give false rather than fail.
    const std::pair<const char*, bool> cases[] = {
        {"/dev/sdb1", true},    {"/dev/sda1", false}, {"/dev/sdc1", true},
        {"/dev/fd0", true},     {"/dev/sr0", true},   {"/dev/loop0", false},
        {"/dev/nosuch", false}, {"nas:/roms", false}, {"tmpfs", false},
    };
    for (const auto& [name, expected] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(IsRemovableBlockDevice(name, sys.path()), expected);
    }
}

TEST(DriveRulesTest, VolumeOfAPathMatchesWholeComponents) {
    // The last mount point ends in a slash on purpose: it must hold /mnt itself as well as /mnt/a,
    // but not /mntx.
    const std::vector<VolumeInfo> volumes = {{"/", "", "Fixed"},
                                             {"/media/ann/SEGA", "", "Removable"},
                                             {"/media/ann/SEGA2", "", "Removable"},
                                             {"/mnt/", "", "Fixed"}};
    // The number is an index into volumes. /media/ann/SEGA2/x starts with the text of entry 1 but
    // belongs to entry 2, and /media/ann/SEGAX belongs to neither, so it falls back to the root at
    // 0.
    const std::pair<const char*, int> cases[] = {
        {"/", 0},
        {"/home/ann", 0},
        {"/media/ann/SEGA", 1},
        {"/media/ann/SEGA/roms", 1},
        {"/media/ann/SEGA2/x", 2},
        {"/media/ann/SEGAX", 0},
        {"/mnt", 3},
        {"/mnt/a", 3},
        {"/mntx", 0},
    };
    for (const auto& [path, expected] : cases) {
        SCOPED_TRACE(path);
        EXPECT_EQ(HoldingVolume(path, volumes), expected);
    }
    // Without the root entry nothing holds /home/ann, and the answer is -1 instead of an index.
    const std::vector<VolumeInfo> noRoot(volumes.begin() + 1, volumes.end());
    EXPECT_EQ(HoldingVolume("/home/ann", noRoot), -1);
}

// --- the drive box, the root button and deletion, through the form ---

class DriveFormTest : public FormTest {
  protected:
    DriveFormTest() {
        // The list is read when the form asks for it, not here, so a test can still change
        // fixedVolumes before StartForm.
        volumes = [this] { return fixedVolumes; };
        ::mkdir((dir / "card").c_str(), 0755);
        ::mkdir((dir / "card/games").c_str(), 0755);
        ::mkdir((dir / "card/games/sub").c_str(), 0755);
        WriteFile(dir / "card/game.bin", MakeRomImage(1024));
        WriteFile(dir / "a.bin", MakeRomImage(1024));
        // Not in mount-point order: the box sorts them.
        fixedVolumes = {{dir / "card", "SEGA", "Removable"},
                        {dir / "gone", "", "CDROM"},
                        {"/", "", "Fixed"},
                        {dir / "share", "", "Remote"}};
    }

    // Looked up on every call, since some tests start the form several times and a kept pointer
    // could outlive its box.
    QComboBox* Box() const { return Control<QComboBox>(kDriveBox); }

    std::vector<std::string> Entries() const {
        std::vector<std::string> entries;
        for (int i = 0; i < Box()->count(); ++i)
            entries.push_back(Box()->itemText(i).toStdString());
        return entries;
    }

    // Opens the drop-down and clicks the entry, as a user does.
    void ChooseEntry(const std::string& text) {
        // The match is exact, so the text must be the whole entry: the mount point, a space and
        // the bracketed label or type.
        const int index = Box()->findText(QString::fromStdString(text));
        // A failed assertion here leaves only this helper; the calling test runs on.
        ASSERT_GE(index, 0) << "no entry " << text;
        Box()->showPopup();
        QAbstractItemView* view = Box()->view();
        // visualRect is in viewport coordinates, so the click has to go to the viewport and not to
        // the view.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                          view->visualRect(view->model()->index(index, 0)).center());
        QApplication::processEvents();
        ASSERT_EQ(Box()->currentIndex(), index);
    }

    // What the form is told the machine has. Of these, gone and share have no folder on disk,
    // which is how a volume that went away is played.
    std::vector<VolumeInfo> fixedVolumes;
};

TEST_F(DriveFormTest, EntriesInMountPointOrderShowTheLabelOrTheType) {
    fixedVolumes.push_back({dir / "\xE9t\xE9", "R\xC3\xA9tro", "Fixed"});  // a Latin-1 mount point
    StartForm();
    // A label is shown where there is one, otherwise the type. The Latin-1 name sorts last because
    // its first byte, E9, is above every ASCII letter, and it is shown as proper text.
    EXPECT_EQ(Entries(), (std::vector<std::string>{"/ [Fixed]", dir / "card [SEGA]",
                                                   dir / "gone [CDROM]", dir / "share [Remote]",
                                                   dir / "\xC3\xA9t\xC3\xA9 [R\xC3\xA9tro]"}));
    // A listed volume without a label and a path that is no listed mount point both give an empty
    // label.
    EXPECT_EQ(GetVolumeLabel(dir / "card"), "SEGA");
    EXPECT_EQ(GetVolumeLabel(dir / "gone"), "");
    EXPECT_EQ(GetVolumeLabel(dir / "elsewhere"), "");
    // Selecting the program folder's entry at start does not move the browser.
    EXPECT_EQ(GetCurrentFolder(), dir.path());
    EXPECT_TRUE(errors.empty()) << (errors.empty() ? std::string() : errors.front().toStdString());
}

// The open list drew its rows 18 pixels high on the style's near-white.
TEST_F(DriveFormTest, TheOpenListHasRowsOfSixteenPixelsInTheWindowsColours) {
    StartForm();
    Box()->showPopup();
    QAbstractItemView* view = Box()->view();
    QApplication::processEvents();
    // Grabbed from the viewport so that the row rectangles below can be used directly as picture
    // coordinates.
    const QImage shot = view->viewport()->grab().toImage();
    for (int row = 0; row < Box()->count(); ++row) {
        SCOPED_TRACE(row);
        const QRect rect = view->visualRect(view->model()->index(row, 0));
        EXPECT_EQ(rect.height(), 16);
        const QColor background =
            row == Box()->currentIndex() ? QColor(Qt::black) : QColor(128, 128, 128);
        // Sampled near the top right corner of the row, away from the text, so that only the
        // background is measured.
        EXPECT_EQ(shot.pixelColor(rect.right() - 2, rect.top() + 1), background);
    }
    Box()->hidePopup();
}

TEST_F(DriveFormTest, SelectsTheDeepestEntryHoldingTheProgramFolder) {
    // Encoded back to file name bytes, the form in which mount points are held.
    const std::string program =
        QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString();
    const std::string parent = program.substr(0, program.rfind('/'));
    struct Case {
        std::vector<VolumeInfo> volumes;
        std::string selected;  // empty: none
    };
    // For a program folder /x/build/main, the second case offers /, /x/build and /x/build/mai. The
    // last is the longest text match but not a whole component, so /x/build must be chosen.
    const Case cases[] = {
        {{{"/", "", "Fixed"}, {dir / "card", "SEGA", "Removable"}}, "/ [Fixed]"},
        // A mount point that is only a prefix of the folder's name does not hold it.
        {{{"/", "", "Fixed"},
          {parent, "BUILD", "Fixed"},
          {program.substr(0, program.size() - 1), "", "Fixed"}},
         parent + " [BUILD]"},
        {{{dir / "card", "SEGA", "Removable"}}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selected);
        fixedVolumes = c.volumes;
        StartForm();
        if (c.selected.empty()) {
            // When no volume holds the program folder the box stays without a choice rather than
            // falling to its first entry.
            EXPECT_EQ(Box()->currentIndex(), -1);
        } else {
            EXPECT_EQ(Box()->currentText().toStdString(), c.selected);
        }
    }
}

TEST_F(DriveFormTest, ChoosingAnEntryEntersItsMountPoint) {
    StartForm();
    ChooseEntry(dir / "card [SEGA]");
    EXPECT_EQ(GetCurrentFolder(), dir / "card");
    // The parent entry comes first, then folders, then files.
    EXPECT_EQ(ListedNames(), (std::vector<std::string>{"..", "games", "game.bin"}));
    EXPECT_EQ(SelectedIndex(), 0);
    EXPECT_EQ(LabelText(kPathLabel).toStdString(), dir / "card");
    EXPECT_TRUE(errors.empty()) << (errors.empty() ? std::string() : errors.front().toStdString());
}

TEST_F(DriveFormTest, ChoosingAVolumeThatIsGoneKeepsTheFolderAndTheChoice) {
    StartForm(dir / "card/games");
    // Written after the start, so it can appear below only if the folder was read again.
    WriteFile(dir / "card/games/new.bin", MakeRomImage(1024));
    ChooseEntry(dir / "gone [CDROM]");
    EXPECT_EQ(GetCurrentFolder(), dir / "card/games");
    // Listed again: the file made after the start shows.
    EXPECT_EQ(ListedNames(), (std::vector<std::string>{"..", "sub", "new.bin"}));
    // The box keeps showing the chosen volume although the browser stayed where it was, and no
    // error is reported.
    EXPECT_EQ(Box()->currentText().toStdString(), dir / "gone [CDROM]");
    EXPECT_TRUE(errors.empty()) << (errors.empty() ? std::string() : errors.front().toStdString());
}

TEST_F(DriveFormTest, RootButtonGoesToTheMountPointOfTheFoldersVolume) {
    // One start is two levels below the mount point, the other is the mount point itself. The
    // volume / holds both folders too, but the deeper card volume must win.
    for (const char* start : {"card/games/sub", "card"}) {
        SCOPED_TRACE(start);
        StartForm(dir / start);
        Click(kRootFolderButton);
        EXPECT_EQ(GetCurrentFolder(), dir / "card");
        EXPECT_EQ(ListedNames(), (std::vector<std::string>{"..", "games", "game.bin"}));
        EXPECT_EQ(SelectedIndex(), 0);
        EXPECT_EQ(LabelText(kPathLabel).toStdString(), dir / "card");
    }
    EXPECT_TRUE(errors.empty()) << (errors.empty() ? std::string() : errors.front().toStdString());
}

TEST_F(DriveFormTest, RootButtonInAFolderThatIsGoneReportsIt) {
    StartForm(dir / "card/games/sub");
    // Kept from before the folder is removed, to show that a failed jump changes neither the label
    // nor the list.
    const QString label = LabelText(kPathLabel);
    const std::vector<std::string> listed = ListedNames();
    ::rmdir((dir / "card/games/sub").c_str());
    // The mount point card still exists at this moment; it is the missing current folder that
    // stops the jump.
    Click(kRootFolderButton);
    EXPECT_EQ(errors, (std::vector<QString>{QStringLiteral("File not found.")}));
    EXPECT_EQ(LabelText(kPathLabel), label);
    EXPECT_EQ(ListedNames(), listed);
}

// Deletion goes to a trash under a home of the test's own.
class DriveDeleteTest : public DriveFormTest {
  protected:
    // The data folder is only named here, not created, so the first deletion has to make the trash
    // folders itself.
    DriveDeleteTest() : m_dataHome("XDG_DATA_HOME", home / "data") {}

    // The trash keeps the content under files and a record of the same name plus .trashinfo under
    // info.
    std::string Trashed(const std::string& name) const {
        return home / ("data/Trash/files/" + name);
    }
    std::string TrashInfo(const std::string& name) const {
        return home / ("data/Trash/info/" + name + ".trashinfo");
    }

    // Must be declared before m_dataHome, whose initializer uses it. The reverse order of
    // destruction also ends the environment change before the folder goes away.
    TempDir home;

  private:
    ScopedEnvironment m_dataHome;
};

TEST_F(DriveDeleteTest, DeleteMovesTheSelectedFileToTheTrashAtOnce) {
    const Bytes image = MakeRomImage(2048);
    WriteFile(dir / "b.bin", image);
    StartForm();
    PressItemNamed("b.bin");
    Click(kDeleteButton);
    EXPECT_FALSE(Exists(dir / "b.bin"));
    EXPECT_EQ(ListedNames(), (std::vector<std::string>{"..", "card", "a.bin"}));
    EXPECT_EQ(ListItem(SelectedIndex()), "a.bin");  // b.bin was the last
    EXPECT_EQ(ReadFile(Trashed("b.bin")), image);
    const std::string info = ReadText(TrashInfo("b.bin"));
    // A search from position 0 that returns 0 means the text starts this way. The date itself
    // varies from run to run and is left out.
    EXPECT_EQ(info.rfind("[Trash Info]\nPath=" + dir / "b.bin" + "\nDeletionDate=", 0), 0u) << info;
    EXPECT_TRUE(errors.empty()) << (errors.empty() ? std::string() : errors.front().toStdString());
}

// A second file of the same name must not replace the first one in the trash.
TEST_F(DriveDeleteTest, TrashKeepsEveryFileOfTheSameName) {
    StartForm();
    // The two sizes differ, so a swapped or overwritten file in the trash is noticed.
    const Bytes first = MakeRomImage(1024), second = MakeRomImage(2048);
    WriteFile(dir / "b.bin", first);
    // The file was made after the start, so it must be listed before it can be pressed.
    form->RefreshListing();
    PressItemNamed("b.bin");
    Click(kDeleteButton);
    WriteFile(dir / "b.bin", second);
    form->RefreshListing();
    PressItemNamed("b.bin");
    Click(kDeleteButton);
    EXPECT_FALSE(Exists(dir / "b.bin"));
    EXPECT_EQ(ReadFile(Trashed("b.bin")), first);
    // The number goes after the whole name, extension included, and the info file takes the same
    // name.
    EXPECT_EQ(ReadFile(Trashed("b.bin.2")), second);
    EXPECT_TRUE(Exists(TrashInfo("b.bin.2")));
}

// Decoded and encoded again, these bytes name the sibling; that one must stay.
TEST_F(DriveDeleteTest, DeleteActsOnExactlyTheItemsBytes) {
    // FF is not valid UTF-8. Decoding turns it into the replacement character U+FFFD, which
    // encodes as EF BF BD, exactly the sibling's name.
    const std::string odd = "b\xFF.bin";
    const std::string sibling = "b\xEF\xBF\xBD.bin";
    const Bytes oddImage = MakeRomImage(1024), siblingImage = MakeRomImage(2048);
    WriteFile(dir / odd, oddImage);
    WriteFile(dir / sibling, siblingImage);
    StartForm();
    PressItemNamed(odd);
    Click(kDeleteButton);
    EXPECT_FALSE(Exists(dir / odd));
    EXPECT_EQ(ReadFile(dir / sibling), siblingImage);
    EXPECT_EQ(ReadFile(Trashed(odd)), oddImage);
    // The record writes the raw byte as %FF, so the original name can be restored from it.
    EXPECT_NE(ReadText(TrashInfo(odd)).find("\nPath=" + dir / "b%FF.bin\n"), std::string::npos);
    EXPECT_TRUE(errors.empty()) << (errors.empty() ? std::string() : errors.front().toStdString());
}

// Without a trash the file is deleted for good only when the user says so, and nothing lands in
// the folder either way.
TEST_F(DriveDeleteTest, WithoutATrashDeletingForGoodIsAskedFirst) {
    // A plain file at this path means no trash folder can be created below it.
    WriteFile(home / "data", std::string("a file where the data folder should be"));
    struct Case {
        std::string name;
        bool answer;
        const char* question;
    };
    // The last question shows the byte FF as the character U+00FF, while the deletion must still
    // act on the raw byte.
    const Case cases[] = {
        {"b.bin", false, "b.bin cannot go to the trash. Delete it for good?"},
        {"b.bin", true, "b.bin cannot go to the trash. Delete it for good?"},
        {"b\xFF.bin", true, "b\u00FF.bin cannot go to the trash. Delete it for good?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.question + std::string(c.answer ? ": yes" : ": no"));
        const Bytes image = MakeRomImage(1024);
        WriteFile(dir / c.name, image);
        questions.clear();
        // Set anew each round, with questions cleared, so that the check below sees exactly one
        // question per deletion.
        questionAnswers = {c.answer};
        StartForm();
        PressItemNamed(c.name);
        Click(kDeleteButton);
        EXPECT_EQ(questions, std::vector<QString>{QString::fromUtf8(c.question)});
        if (c.answer) {
            EXPECT_FALSE(Exists(dir / c.name));
            EXPECT_EQ(ListedNames(), (std::vector<std::string>{"..", "card", "a.bin"}));
        } else {
            // After a no the file is untouched and still selected. It is then removed by the test
            // so that the next round starts from the same folder.
            EXPECT_EQ(ReadFile(dir / c.name), image);
            EXPECT_EQ(ListedNames(), (std::vector<std::string>{"..", "card", "a.bin", "b.bin"}));
            EXPECT_EQ(ListItem(SelectedIndex()), c.name);
            ::unlink((dir / c.name).c_str());
        }
    }
    EXPECT_TRUE(errors.empty()) << (errors.empty() ? std::string() : errors.front().toStdString());
}

// A folder is never deleted from here; a read-only file stays too, and the user learns why.
TEST_F(DriveDeleteTest, FoldersAndReadOnlyFilesStay) {
    const Bytes image = MakeRomImage(1024);
    WriteFile(dir / "ro.bin", image);
    MakeReadOnly(dir / "ro.bin");
    StartForm();
    struct Case {
        const char* name;
        std::vector<QString> reported;
    };
    // Only the read-only file is reported; folders and the parent entry are passed over in
    // silence.
    const Case cases[] = {
        {"ro.bin", {QStringLiteral("ro.bin is read-only: it was not deleted.")}},
        {"card", {}},
        {"..", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        errors.clear();
        PressItemNamed(c.name);
        // Calls the handler directly, so its own checks are tested whatever state the button is
        // in.
        Run(&MainWindow::OnDeleteClicked);
        EXPECT_EQ(errors, c.reported);
        EXPECT_EQ(ListedNames(), (std::vector<std::string>{"..", "card", "a.bin", "ro.bin"}));
    }
    EXPECT_EQ(ReadFile(dir / "ro.bin"), image);
    EXPECT_TRUE(Exists(dir / "card/game.bin"));
    // Not even an empty trash folder may appear, which shows that nothing was on its way there.
    EXPECT_FALSE(Exists(home / "data/Trash/files"));
}

TEST_F(DriveDeleteTest, DeleteOnAnEmptyListDoesNothing) {
    StartForm(dir / "card/games/sub");
    ::rmdir((dir / "card/games/sub").c_str());
    form->RefreshListing();
    // The folder is gone, so not even the parent entry is listed. Without this the test could
    // delete with something selected and prove nothing.
    ASSERT_EQ(ListedCount(), 0);
    Run(&MainWindow::OnDeleteClicked);
    EXPECT_TRUE(errors.empty()) << (errors.empty() ? std::string() : errors.front().toStdString());
    EXPECT_TRUE(Exists(dir / "card/game.bin"));
}

}  // namespace
}  // namespace tarvelo::test
