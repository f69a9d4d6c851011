#pragma once

#include <map>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tarvelo::cli {

// A command line the program cannot make sense of; the caller prints it with the help hint.
class UsageError final : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct OptionRule {
    std::string_view name;  // long name without the dashes: "fix" for --fix
    char shortName = 0;     // 'o' for -o, 0 when there is none
    bool takesValue = false;
    bool repeats = false;  // may be given more than once, each value kept (--dat A --dat B)
};

class ParsedArgs final {
  public:
    bool Has(std::string_view name) const { return m_options.count(std::string(name)) != 0; }
    // The option's value, or nullptr when it was not given.
    const std::string* Value(std::string_view name) const;
    // Every value of a repeating option in the order given; empty when it was not given.
    const std::vector<std::string>& Values(std::string_view name) const;
    const std::vector<std::string>& operands() const { return m_operands; }

  private:
    friend ParsedArgs ParseArgs(std::span<const std::string>, std::span<const OptionRule>);
    std::map<std::string, std::string> m_options;
    std::map<std::string, std::vector<std::string>, std::less<>> m_values;
    std::vector<std::string> m_operands;
};

// Options may stand anywhere among the operands, as "--name", "--name=value",
// "--name value", "-o value" or "-ovalue"; after "--" everything is an operand, so a file
// whose name begins with "-" can still be named. A lone "-" is an operand. Unknown options,
// missing values and an option given twice (a script's slip that must not pass silently)
// throw UsageError.
ParsedArgs ParseArgs(std::span<const std::string> args, std::span<const OptionRule> rules);

// A lone "-" stands for standard input or output to most programs. No command reads or writes
// those, so such a file name is refused before anything is done rather than taken for a file
// of that name ("./-" names one).
void RefuseStandardStreams(std::string_view command, std::span<const std::string> fileNames);

// The rule of every command that takes files as its operands: at least one ("COMMAND: no file
// given"), and none of them "-".
void RequireFiles(std::string_view command, const ParsedArgs& parsed);

}  // namespace tarvelo::cli
