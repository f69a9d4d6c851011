#pragma once

#include <string>

// Where the window opens: the folder it lists first and the file it selects there.
struct StartPlace {
    std::string folder;      // empty: the folder the process started in
    std::string selectName;  // a file of `folder` to select; empty for none
};

// What the path given on the command line names. Unreadable: a folder on the way to it may not
// be searched, so what it names is unknown.
enum class ArgumentKind { None, Folder, File, Missing, Unreadable };

// The program's folder is one that holds installed programs (/usr/bin, /usr/local/bin,
// /opt/NAME/bin, ~/.local/bin and the like) rather than a folder the user works in.
bool IsInstalledProgramFolder(const std::string& folder, const std::string& home);

// A folder given on the command line, or a file's folder with the file selected; otherwise the
// program's own folder, or the home folder when the program runs from an installed location.
// An unreadable path is the window's to open: it shows the nearest folder above that it can.
StartPlace ChooseStartPlace(const std::string& argument, ArgumentKind kind,
                            const std::string& programFolder, const std::string& home);
