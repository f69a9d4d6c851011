#pragma once

#include <string>

// What the window needs from the environment before Qt is asked for a platform.
struct DisplayEnvironment {
    std::string qpaPlatform;        // QT_QPA_PLATFORM
    std::string display;            // DISPLAY
    std::string waylandDisplay;     // WAYLAND_DISPLAY
    std::string sessionType;        // XDG_SESSION_TYPE
    bool platformArgument = false;  // "-platform" on the command line
};

DisplayEnvironment DisplayEnvironmentOfProcess(int argc, char** argv);

// Why no window can be shown, as the end of one line to the user; empty when a display is named
// (or a platform chosen) and Qt should try it.
std::string MissingDisplayProblem(const DisplayEnvironment& environment);

// The one line the program prints when it cannot show its window.
std::string NoWindowLine(const std::string& problem);

// While alive, a failure of Qt to set up its window platform ends the program with NoWindowLine
// and status 1 instead of Qt's abort; the platform's messages that came before it are held back
// and passed on if the set-up succeeds.
class PlatformFailureGuard final {
  public:
    PlatformFailureGuard();
    ~PlatformFailureGuard();
    PlatformFailureGuard(const PlatformFailureGuard&) = delete;
    PlatformFailureGuard& operator=(const PlatformFailureGuard&) = delete;
};
