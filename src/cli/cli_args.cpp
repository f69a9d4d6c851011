#include "cli/cli_args.h"

#include <algorithm>

namespace tarvelo::cli {

namespace {

const OptionSpec* FindLong(std::span<const OptionSpec> specs, std::string_view name) {
    auto it = std::find_if(specs.begin(), specs.end(),
                           [&](const OptionSpec& spec) { return spec.name == name; });
    return it == specs.end() ? nullptr : &*it;
}

const OptionSpec* FindShort(std::span<const OptionSpec> specs, char name) {
    auto it = std::find_if(specs.begin(), specs.end(),
                           [&](const OptionSpec& spec) { return spec.shortName == name; });
    return it == specs.end() ? nullptr : &*it;
}

}  // namespace

const std::string* ParsedArgs::Value(std::string_view name) const {
    auto it = m_options.find(std::string(name));
    return it == m_options.end() ? nullptr : &it->second;
}

ParsedArgs ParseArgs(std::span<const std::string> args, std::span<const OptionSpec> specs) {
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

        const OptionSpec* spec = nullptr;
        std::string shownName;
        std::string value;
        bool hasValue = false;
        if (arg[1] == '-') {
            const std::size_t equals = arg.find('=');
            const std::string name =
                arg.substr(2, equals == std::string::npos ? equals : equals - 2);
            spec = FindLong(specs, name);
            shownName = "--" + name;
            if (equals != std::string::npos) {
                value = arg.substr(equals + 1);
                hasValue = true;
            }
        } else {
            spec = FindShort(specs, arg[1]);
            shownName = arg.substr(0, 2);
            if (arg.size() > 2) {
                value = arg.substr(2);
                hasValue = true;
            }
        }
        if (spec == nullptr) throw UsageError("unknown option '" + shownName + "'");

        if (spec->takesValue && !hasValue) {
            if (i + 1 == args.size()) throw UsageError("option '" + shownName + "' needs a value");
            value = args[++i];
        } else if (!spec->takesValue && hasValue) {
            throw UsageError("option '" + shownName + "' takes no value");
        }
        parsed.m_options[std::string(spec->name)] = value;
    }
    return parsed;
}

}  // namespace tarvelo::cli
