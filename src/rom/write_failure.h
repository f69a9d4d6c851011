#pragma once

namespace tarvelo {

// What a conversion or a build that failed leaves to tell beyond its error (which names its
// file): the window shows the error alone, the command line also the incomplete output.
struct WriteFailure {
    bool incompleteKept = false;  // an incomplete output now stands at the output path
};

}  // namespace tarvelo
