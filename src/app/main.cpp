#include <QApplication>
#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "app/display_check.h"
#include "app/start_folder.h"
#include "main/main_window.h"
#include "platform/folders.h"

namespace {

std::string ProgramFolder() {
    return QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString();
}

// The first path among the arguments Qt left (its own, such as -platform, it takes out).
std::string PathArgument(int argc, char** argv) {
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        if (!optionsEnded && std::strcmp(argv[i], "--") == 0) {
            optionsEnded = true;
        } else if (!optionsEnded && argv[i][0] == '-' && argv[i][1] != '\0') {
            std::fprintf(stderr, "tarvelo: unknown option %s ignored\n", argv[i]);
        } else {
            return argv[i];
        }
    }
    return {};
}

ArgumentKind KindOf(const std::string& path) {
    if (path.empty()) return ArgumentKind::None;
    const std::optional<tarvelo::PathFacts> facts = tarvelo::StatPath(path);
    if (!facts) return errno == EACCES ? ArgumentKind::Unreadable : ArgumentKind::Missing;
    return facts->folder ? ArgumentKind::Folder : ArgumentKind::File;
}

// --help and --version answer before anything else, also without a display.
bool AnsweredInformationOption(int argc, char** argv) {
    for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::printf(
                "Usage: tarvelo [FOLDER | FILE]\n"
                "Opens the window in FOLDER, or in the folder of FILE with FILE selected.\n"
                "For work without a window, use tarvelo-cli.\n");
            return true;
        }
        if (std::strcmp(argv[i], "--version") == 0 || std::strcmp(argv[i], "-V") == 0) {
            std::printf("tarvelo %s\n", TARVELO_VERSION);
            return true;
        }
    }
    return false;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (AnsweredInformationOption(argc, argv)) return 0;
    const std::string problem = MissingDisplayProblem(DisplayEnvironmentOfProcess(argc, argv));
    if (!problem.empty()) {
        std::fprintf(stderr, "%s\n", NoWindowLine(problem).c_str());
        return 1;
    }
    std::unique_ptr<QApplication> application;
    {
        PlatformFailureGuard guard;
        application = std::make_unique<QApplication>(argc, argv);
    }
    QGuiApplication::setDesktopFileName(QStringLiteral("tarvelo"));

    const std::string argument = PathArgument(argc, argv);
    const ArgumentKind kind = KindOf(argument);
    if (kind == ArgumentKind::Missing)
        std::fprintf(stderr, "tarvelo: %s: File not found\n", argument.c_str());
    const StartPlace start = ChooseStartPlace(argument, kind, ProgramFolder(),
                                              QFile::encodeName(QDir::homePath()).toStdString());

    FormEnvironment environment;
    environment.startFolder = start.folder;
    environment.startSelection = start.selectName;
    MainWindow window(std::move(environment));
    window.show();
    return application->exec();
}
