#include "cli/cli_support.h"

#include <cstdio>
#include <exception>
#include <new>

namespace tarvelo::cli {

void ReportError(std::string_view message) {
    std::string line = std::string(kProgramName) + ": ";
    line += message;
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
    std::fwrite(text.data(), 1, text.size(), stdout);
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

std::string CurrentErrorText() {
    try {
        throw;
    } catch (const std::bad_alloc&) {
        // A header read holds the whole image; a huge one may not fit.
        return "Out of memory";
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "Unknown error";
    }
}

}  // namespace tarvelo::cli
