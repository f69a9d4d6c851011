#include "cli/cli_args.h"

#include <algorithm>

namespace tarvelo::cli {

namespace {

const OptionRule* FindLong(std::span<const OptionRule> rules, std::string_view name) {
    auto it = std::find_if(rules.begin(), rules.end(),
                           [&](const OptionRule& rule) { return rule.name == name; });
    return it == rules.end() ? nullptr : &*it;
}

const OptionRule* FindShort(std::span<const OptionRule> rules, char name) {
    auto it = std::find_if(rules.begin(), rules.end(),
                           [&](const OptionRule& rule) { return rule.shortName == name; });
    return it == rules.end() ? nullptr : &*it;
}

}  // namespace

const std::string* ParsedArgs::Value(std::string_view name) const {
    auto it = m_options.find(std::string(name));
    return it == m_options.end() ? nullptr : &it->second;
}

const std::vector<std::string>& ParsedArgs::Values(std::string_view name) const {
    static const std::vector<std::string> kNone;
    auto it = m_values.find(name);
    return it == m_values.end() ? kNone : it->second;
}

ParsedArgs ParseArgs(std::span<const std::string> args, std::span<const OptionRule> rules) {
    ParsedArgs parsed;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            parsed.m_operands.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }

        const OptionRule* rule = nullptr;
        std::string shownName;
        std::string value;
        bool hasValue = false;
        if (arg[1] == '-') {
            const std::size_t equals = arg.find('=');
            const std::string name =
                arg.substr(2, equals == std::string::npos ? equals : equals - 2);
            rule = FindLong(rules, name);
            shownName = "--" + name;
            if (equals != std::string::npos) {
                value = arg.substr(equals + 1);
                hasValue = true;
            }
        } else {
            rule = FindShort(rules, arg[1]);
            shownName = arg.substr(0, 2);
            if (arg.size() > 2) {
                value = arg.substr(2);
                hasValue = true;
            }
        }
        if (rule == nullptr) throw UsageError("unknown option '" + shownName + "'");

        if (rule->takesValue && !hasValue) {
            if (i + 1 == args.size()) throw UsageError("option '" + shownName + "' needs a value");
            value = args[++i];
        } else if (!rule->takesValue && hasValue) {
            throw UsageError("option '" + shownName + "' takes no value");
        }
        if (rule->repeats) {
            parsed.m_values[std::string(rule->name)].push_back(value);
            parsed.m_options[std::string(rule->name)] = value;
        } else if (!parsed.m_options.emplace(std::string(rule->name), value).second) {
            throw UsageError("option '" + shownName + "' given more than once");
        }
    }
    return parsed;
}

void RefuseStandardStreams(std::string_view command, std::span<const std::string> fileNames) {
    for (const std::string& name : fileNames)
        if (name == "-")
            throw UsageError(std::string(command) +
                             ": '-' (standard input or output) is not supported; "
                             "write './-' for a file of that name");
}

void RequireFiles(std::string_view command, const ParsedArgs& parsed) {
    if (parsed.operands().empty()) throw UsageError(std::string(command) + ": no file given");
    RefuseStandardStreams(command, parsed.operands());
}

}  // namespace tarvelo::cli
