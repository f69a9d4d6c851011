// The command line's argument parser on any arguments (NUL-separated in the input) against the
// kinds of options the commands have: it either refuses the line with a usage error or takes
// every argument as an option, a value or an operand, operands in the order given.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cli/cli_args.h"
#include "fuzz_support.h"

namespace {

using namespace tarvelo::cli;

constexpr OptionRule kRules[] = {
    {"output", 'o', true},     {"fix", 0, false},      {"json", 0, false},
    {"recursive", 'r', false}, {"dat", 0, true, true},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> args(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0)
            args.emplace_back();
        else
            args.back() += static_cast<char>(data[i]);
    }
    try {
        const ParsedArgs parsed = ParseArgs(args, kRules);
        // Operands keep their order: each is found after the one before it.
        std::size_t at = 0;
        for (const std::string& operand : parsed.operands()) {
            while (at < args.size() && args[at] != operand) ++at;
            FUZZ_CHECK(at < args.size());
            ++at;
        }
        FUZZ_CHECK(parsed.operands().size() <= args.size());
        if (parsed.Has("output")) FUZZ_CHECK(parsed.Value("output") != nullptr);
        FUZZ_CHECK(parsed.Values("dat").size() <= args.size());
        // Without "--" and anything that starts with "-" but "-" itself, all are operands.
        bool plain = true;
        for (const std::string& arg : args) plain = plain && (arg.size() < 2 || arg[0] != '-');
        if (plain) FUZZ_CHECK(parsed.operands() == args);
        RefuseStandardStreams("fuzz", parsed.operands());
    } catch (const UsageError&) {
    }
    return 0;
}
