#pragma once

#include <string>

namespace tarvelo {

// What a conversion or a build that failed leaves to tell beyond its error: the window shows the
// error alone, the command line also names the file and the incomplete output.
struct WriteFailure {
    std::string failedPath;       // the file whose error was thrown
    bool incompleteKept = false;  // an incomplete output now stands at the output path
};

}  // namespace tarvelo
