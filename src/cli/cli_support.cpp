#include "cli/cli_support.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "cli/terminal_text.h"

namespace tarvelo::cli {

namespace {

struct ProgressState {
    bool shown = false;
    std::chrono::steady_clock::time_point drawn;
};

ProgressState& Progress() {
    static ProgressState state;
    return state;
}

bool IsTerminal(FILE* stream) {
    return ::isatty(::fileno(stream)) == 1;
}

}  // namespace

void ReportError(std::string_view message) {
    ClearProgress();
    std::string line = std::string(kProgramName) + ": ";
    line += ForTerminal(message);
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
}

void ReportFileError(const std::string& path, std::string_view message) {
    ReportError(path + ": " + std::string(message));
}

std::string WithLfLineEnds(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        result += text[i];
    }
    return result;
}

void WriteOut(std::string_view text) {
    if (Progress().shown && IsTerminal(stdout)) ClearProgress();
    std::fwrite(text.data(), 1, text.size(), stdout);
}

void ShowProgress(std::string_view text) {
    static const bool toTerminal = IsTerminal(stderr);
    if (!toTerminal) return;
    ProgressState& state = Progress();
    const auto now = std::chrono::steady_clock::now();
    if (state.shown && now - state.drawn < std::chrono::milliseconds(100)) return;
    // What standard output holds back would land after the line on a shared terminal.
    std::fflush(stdout);
    // Back to the line's start, the text, and the rest of the old line erased.
    std::string line = "\r";
    line += text;
    line += "\x1B[K";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    state.shown = true;
    state.drawn = now;
}

void ClearProgress() {
    ProgressState& state = Progress();
    if (!state.shown) return;
    std::fputs("\r\x1B[K", stderr);
    std::fflush(stderr);
    state.shown = false;
}

int ForEachFile(const std::vector<std::string>& paths,
                const std::function<bool(const std::string& path)>& process) {
    int status = kExitSuccess;
    for (const std::string& path : paths) {
        try {
            if (!process(path)) status = kExitFailure;
        } catch (...) {
            ReportFileError(path, CurrentErrorText());
            status = kExitFailure;
        }
    }
    return status;
}

}  // namespace tarvelo::cli
