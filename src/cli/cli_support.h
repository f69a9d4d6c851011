#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/errors.h"  // CurrentErrorText, which the commands report with

namespace tarvelo::cli {

inline constexpr char kProgramName[] = "tarvelo-cli";

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;  // a file failed, or was found bad
inline constexpr int kExitUsage = 2;

// "tarvelo-cli: message" on standard error; the message's control bytes are quoted
// (ForTerminal), so it stays one line.
void ReportError(std::string_view message);

// "tarvelo-cli: PATH: message" on standard error.
void ReportFileError(const std::string& path, std::string_view message);

// The panel's text as a terminal shows it: every CR LF becomes LF.
std::string WithLfLineEnds(std::string_view text);

// Writes to standard output, first taking the progress line away when both streams share a
// terminal.
void WriteOut(std::string_view text);

// One line on standard error that tells how far a long run is, redrawn at most ten times a
// second; only when standard error is a terminal, never into a pipe or a file. ReportError
// takes it away before its message, and the next ShowProgress draws it again.
void ShowProgress(std::string_view text);
void ClearProgress();

// Runs `process` on each path in turn, reporting what it throws as a file error and going
// on with the next. Returns kExitFailure when any path threw or `process` returned false.
int ForEachFile(const std::vector<std::string>& paths,
                const std::function<bool(const std::string& path)>& process);

}  // namespace tarvelo::cli
