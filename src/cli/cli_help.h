#pragma once

#include <string_view>

namespace tarvelo::cli {

// "tarvelo-cli --help": every command in a line or two, the general options, the exit status.
extern const std::string_view kGeneralHelp;

// "tarvelo-cli COMMAND --help": the command's usage, what it does and all of its options.
extern const std::string_view kInfoHelp;
extern const std::string_view kChecksumHelp;
extern const std::string_view kSmdToBinHelp;
extern const std::string_view kGemsHelp;
extern const std::string_view kMultiHelp;
extern const std::string_view kEnginesHelp;
extern const std::string_view kVerifyHelp;
extern const std::string_view kRenameHelp;
extern const std::string_view kCheckHelp;
extern const std::string_view kPatchHelp;
extern const std::string_view kDiffHelp;

}  // namespace tarvelo::cli
