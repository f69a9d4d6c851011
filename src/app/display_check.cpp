#include "app/display_check.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace {

std::string Variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

struct HeldMessage {
    QtMsgType type;
    QByteArray category;
    QString text;
};

QtMessageHandler g_previousHandler = nullptr;
std::vector<HeldMessage>* g_held = nullptr;

void HoldPlatformMessages(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type != QtFatalMsg) {
        g_held->push_back({type, QByteArray(context.category ? context.category : ""), text});
        return;
    }
    // The first message of the platform's own categories names the cause ("could not connect to
    // display :1"); Qt's closing advice to reinstall does not.
    QString cause = text.section(QLatin1Char('\n'), 0, 0);
    for (const HeldMessage& held : *g_held)
        if (held.category.startsWith("qt.qpa")) {
            cause = held.text.trimmed();
            break;
        }
    const std::string line = NoWindowLine("cannot open the window: " + cause.toStdString());
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
    std::_Exit(1);
}

}  // namespace

DisplayEnvironment DisplayEnvironmentOfProcess(int argc, char** argv) {
    DisplayEnvironment environment{Variable("QT_QPA_PLATFORM"), Variable("DISPLAY"),
                                   Variable("WAYLAND_DISPLAY"), Variable("XDG_SESSION_TYPE")};
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0)
            environment.platformArgument = true;
    return environment;
}

std::string MissingDisplayProblem(const DisplayEnvironment& environment) {
    // A chosen platform (offscreen, vnc, wayland in a Wayland session) may need no variable.
    if (!environment.qpaPlatform.empty() || environment.platformArgument) return {};
    if (!environment.display.empty() || !environment.waylandDisplay.empty()) return {};
    if (environment.sessionType == "wayland") return {};
    return "no display to show the window on (neither DISPLAY nor WAYLAND_DISPLAY is set)";
}

std::string NoWindowLine(const std::string& problem) {
    return "tarvelo: " + problem + "; for work without a window, use tarvelo-cli";
}

PlatformFailureGuard::PlatformFailureGuard() {
    g_held = new std::vector<HeldMessage>;
    g_previousHandler = qInstallMessageHandler(HoldPlatformMessages);
}

PlatformFailureGuard::~PlatformFailureGuard() {
    qInstallMessageHandler(g_previousHandler);
    for (const HeldMessage& held : *g_held) {
        const QMessageLogContext context(nullptr, 0, nullptr, held.category.constData());
        qt_message_output(held.type, context, held.text);
    }
    delete g_held;
    g_held = nullptr;
}
