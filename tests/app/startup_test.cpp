#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "app/display_check.h"
#include "app/start_folder.h"
#include "test_support.h"

namespace {

using tarvelo::test::Bytes;
using tarvelo::test::ReadFile;
using tarvelo::test::TempDir;

TEST(StartFolder, InstalledLocationsOpenTheHomeFolderAndOthersTheProgramsFolder) {
    const std::string home = "/home/ann";
    struct Case {
        const char* programFolder;
        bool installed;
    };
    const Case cases[] = {
        {"/usr/bin", true},
        {"/usr/local/bin", true},
        {"/usr/local/bin/", true},
        {"/usr/games", true},
        {"/usr/lib/tarvelo", true},
        {"/bin", true},
        {"/opt/tarvelo/bin", true},
        {"/opt/tarvelo", true},
        {"/snap/bin", true},
        {"/nix/store/abc-tarvelo-1.0/bin", true},
        {"/home/ann/.local/bin", true},
        {"/home/ann/bin", true},
        {"/home/ann/src/tarvelo/build/src/app", false},
        {"/home/ann/bin/extra", false},
        {"/home/bob/.local/bin", false},
        {"/usr/src/tarvelo/build", false},
        {"/usr/local/src/tarvelo/build/src/app", false},
        {"/opt/tarvelo/build/src/app", false},
        {"/usrdata/bin", false},
        {"/media/ann/SEGA", false},
        {"/", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.programFolder);
        EXPECT_EQ(IsInstalledProgramFolder(c.programFolder, home), c.installed);
        const StartPlace place = ChooseStartPlace({}, ArgumentKind::None, c.programFolder, home);
        EXPECT_EQ(place.folder, c.installed ? home : std::string(c.programFolder));
        EXPECT_EQ(place.selectName, "");
    }
}

TEST(StartFolder, AFolderOrAFileOnTheCommandLineComesFirst) {
    struct Case {
        const char* argument;
        ArgumentKind kind;
        const char* folder;
        const char* selectName;
    };
    const Case cases[] = {
        {"/media/roms", ArgumentKind::Folder, "/media/roms", ""},
        {"roms", ArgumentKind::Folder, "roms", ""},
        {"/media/roms/Game One.bin", ArgumentKind::File, "/media/roms", "Game One.bin"},
        {"game.smd", ArgumentKind::File, ".", "game.smd"},
        {"sub/game.gen", ArgumentKind::File, "sub", "game.gen"},
        {"/game.bin", ArgumentKind::File, "/", "game.bin"},
        // A path that names nothing leaves the usual start.
        {"/gone/game.bin", ArgumentKind::Missing, "/home/ann", ""},
        // Behind a folder that may not be searched: the window goes up from it.
        {"/media/locked/roms", ArgumentKind::Unreadable, "/media/locked/roms", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        const StartPlace place = ChooseStartPlace(c.argument, c.kind, "/usr/bin", "/home/ann");
        EXPECT_EQ(place.folder, c.folder);
        EXPECT_EQ(place.selectName, c.selectName);
    }
}

TEST(DisplayCheck, NamesTheMissingDisplayOnlyWhenNothingCouldWork) {
    struct Case {
        DisplayEnvironment environment;
        bool missing;
    };
    const Case cases[] = {
        {{}, true},
        {{"", "", "", "x11", false}, true},
        {{"", ":0", "", "", false}, false},
        {{"", "", "wayland-0", "", false}, false},
        {{"offscreen", "", "", "", false}, false},
        {{"", "", "", "", true}, false},
        {{"", "", "", "wayland", false}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.environment.qpaPlatform << "|" << c.environment.display << "|"
                     << c.environment.waylandDisplay << "|" << c.environment.sessionType);
        EXPECT_EQ(MissingDisplayProblem(c.environment).empty(), !c.missing);
    }
}

struct ProgramRun {
    int status = -1;  // -1 when the program did not exit normally (Qt's abort)
    std::string out;
    std::string err;
};

// Runs the real window program with exactly `environment`.
ProgramRun RunTarvelo(std::vector<std::string> environment, std::vector<std::string> args = {}) {
    const TempDir streams;
    const std::string outPath = streams / "out";
    const std::string errPath = streams / "err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    std::string program = TARVELO_PATH;
    args.insert(args.begin(), program);
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& variable : environment) envp.push_back(variable.data());
    envp.push_back(nullptr);
    ProgramRun run;
    pid_t pid = 0;
    const int spawned =
        posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        ADD_FAILURE() << "cannot start " << program;
        return run;
    }
    int wstatus = 0;
    while (waitpid(pid, &wstatus, 0) < 0) {
    }
    if (WIFEXITED(wstatus)) run.status = WEXITSTATUS(wstatus);
    const Bytes out = ReadFile(outPath);
    run.out.assign(out.begin(), out.end());
    const Bytes err = ReadFile(errPath);
    run.err.assign(err.begin(), err.end());
    return run;
}

// Without a display the program says so in one line and points to the command-line program,
// instead of Qt's abort and its advice to reinstall.
TEST(NoDisplay, OneLineAndStatusOne) {
    const ProgramRun bare = RunTarvelo({});
    EXPECT_EQ(bare.status, 1);
    EXPECT_EQ(bare.err,
              "tarvelo: no display to show the window on (neither DISPLAY nor WAYLAND_DISPLAY is "
              "set); for work without a window, use tarvelo-cli\n");

    // A display that is named but cannot be reached fails inside Qt's set-up.
    const ProgramRun unreachable = RunTarvelo({"DISPLAY=:9876", "XDG_RUNTIME_DIR=/tmp"});
    EXPECT_EQ(unreachable.status, 1);
    EXPECT_EQ(unreachable.err,
              "tarvelo: cannot open the window: could not connect to display :9876; for work "
              "without a window, use tarvelo-cli\n");
}

// Asking how to call it, or its version, needs no display.
TEST(NoDisplay, HelpAndVersionAnswerWithoutAWindow) {
    const ProgramRun help = RunTarvelo({}, {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: tarvelo [FOLDER | FILE]\n", 0), 0u) << help.out;
    EXPECT_EQ(help.err, "");
    const ProgramRun version = RunTarvelo({}, {"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "tarvelo " TARVELO_VERSION "\n");
}

}  // namespace
