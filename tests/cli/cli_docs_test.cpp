// The manual page and the shell completion against what the program itself says in --help, so
// that an option added to the program and forgotten in either is caught.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Standard output of a shell command line (the words used here need no quoting).
std::string Output(const std::string& commandLine) {
    std::string text;
    FILE* pipe = ::popen(commandLine.c_str(), "r");
    if (pipe == nullptr) {
        ADD_FAILURE() << "cannot run " << commandLine;
        return text;
    }
    char buffer[4096];
    std::size_t count = 0;
    while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, count);
    const int status = ::pclose(pipe);
    EXPECT_EQ(status, 0) << commandLine;
    return text;
}

std::string HelpOf(const std::string& arguments) {
    return Output(std::string(TARVELO_CLI_PATH) + " " + arguments);
}

std::string SourceFile(const std::string& relative) {
    std::ifstream in(std::string(TARVELO_SOURCE_DIR) + "/" + relative);
    EXPECT_TRUE(in) << relative;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// "-o", "--fix-crc", ... as the help text names them.
std::set<std::string> OptionsIn(const std::string& help) {
    static const std::regex option(R"((?:^|[\s\[(|,])(--?[A-Za-z][A-Za-z0-9-]*))");
    std::set<std::string> found;
    for (std::sregex_iterator it(help.begin(), help.end(), option), end; it != end; ++it)
        found.insert((*it)[1]);
    return found;
}

// The commands of the general help: the lines under "Commands:" indented by two blanks.
std::vector<std::string> CommandsIn(const std::string& help) {
    std::vector<std::string> commands;
    std::istringstream lines(help);
    std::string line;
    bool inCommands = false;
    while (std::getline(lines, line)) {
        if (line == "Commands:") {
            inCommands = true;
        } else if (inCommands && !line.empty() && line[0] != ' ') {
            break;
        } else if (inCommands && line.size() > 2 && line.compare(0, 2, "  ") == 0 &&
                   line[2] != ' ') {
            commands.push_back(line.substr(2, line.find(' ', 2) - 2));
        }
    }
    return commands;
}

// The manual page's source as it reads: escapes for the minus and the fonts removed.
std::string ManPageText(const std::string& source) {
    std::string text = std::regex_replace(source, std::regex(R"(\\f[BIRP])"), "");
    text = std::regex_replace(text, std::regex(R"(\\-)"), "-");
    return std::regex_replace(text, std::regex(R"(\\&)"), "");
}

bool NamesWord(const std::string& text, const std::string& word) {
    const std::regex whole("(^|[^A-Za-z0-9-])" + std::regex_replace(word, std::regex("-"), "\\-") +
                           "($|[^A-Za-z0-9-])");
    return std::regex_search(text, whole);
}

TEST(CliDocs, ManPageNamesEveryCommandAndOptionOfTheHelp) {
    const std::string manPage = ManPageText(SourceFile("packaging/man/tarvelo-cli.1.in"));
    const std::string general = HelpOf("--help");
    // Guards the two readers of the help as well: an empty list would pass for anything.
    ASSERT_TRUE(OptionsIn(general).count("--help"));
    ASSERT_GE(CommandsIn(general).size(), 6u);
    for (const std::string& option : OptionsIn(general))
        EXPECT_TRUE(NamesWord(manPage, option)) << "the manual page lacks " << option;
    for (const std::string& command : CommandsIn(general)) {
        EXPECT_TRUE(NamesWord(manPage, command)) << "the manual page lacks " << command;
        for (const std::string& option : OptionsIn(HelpOf(command + " --help")))
            EXPECT_TRUE(NamesWord(manPage, option))
                << "the manual page lacks " << command << " " << option;
    }
}

// The arguments of a troff macro line: words, or quoted strings that keep their blanks.
std::vector<std::string> MacroArguments(const std::string& rest) {
    std::vector<std::string> arguments;
    std::size_t i = 0;
    while (i < rest.size()) {
        if (rest[i] == ' ') {
            ++i;
        } else if (rest[i] == '"') {
            const std::size_t end = rest.find('"', i + 1);
            arguments.push_back(rest.substr(i + 1, end - i - 1));
            i = end == std::string::npos ? rest.size() : end + 1;
        } else {
            const std::size_t end = std::min(rest.find(' ', i), rest.size());
            arguments.push_back(rest.substr(i, end - i));
            i = end;
        }
    }
    return arguments;
}

// The manual's SYNOPSIS as plain lines, one for each ".br"-separated entry: ".B" and ".I" join
// their arguments with blanks, ".RB", ".IR" and the like without.
std::vector<std::string> ManSynopsisLines(const std::string& manPage) {
    const std::string text = ManPageText(manPage);
    const std::size_t start = text.find(".SH SYNOPSIS\n");
    const std::size_t end = text.find("\n.SH ", start + 1);
    std::istringstream lines(text.substr(start, end - start));
    std::vector<std::string> synopsis(1);
    std::string line;
    std::getline(lines, line);
    while (std::getline(lines, line)) {
        if (line == ".br") {
            synopsis.emplace_back();
            continue;
        }
        std::string words = line;
        if (line.starts_with('.')) {
            const std::string macro = line.substr(1, line.find(' ') - 1);
            const std::vector<std::string> arguments =
                MacroArguments(line.substr(std::min(line.size(), macro.size() + 2)));
            words.clear();
            for (const std::string& argument : arguments)
                words += (macro.size() == 1 && !words.empty() ? " " : "") + argument;
        }
        synopsis.back() += (synopsis.back().empty() ? "" : " ") + words;
    }
    return synopsis;
}

// A user meets a command's synopsis in four places; each must be the same text.
TEST(CliDocs, EachCommandHasOneSynopsisInTheHelpTheManualAndTheReadme) {
    const std::string general = HelpOf("--help");
    const std::vector<std::string> manSynopsis =
        ManSynopsisLines(SourceFile("packaging/man/tarvelo-cli.1.in"));
    const std::string readme = SourceFile("README.md");
    const std::vector<std::string> commands = CommandsIn(general);
    ASSERT_GE(commands.size(), 6u);
    for (const std::string& command : commands) {
        SCOPED_TRACE(command);
        const std::string help = HelpOf(command + " --help");
        const std::string usage = help.substr(0, help.find('\n'));
        ASSERT_TRUE(usage.starts_with("Usage: tarvelo-cli " + command + " ")) << usage;
        const std::string synopsis = usage.substr(std::string("Usage: tarvelo-cli ").size());
        EXPECT_NE(general.find("\n  " + synopsis + "\n"), std::string::npos) << synopsis;
        EXPECT_NE(std::find(manSynopsis.begin(), manSynopsis.end(), "tarvelo-cli " + synopsis),
                  manSynopsis.end())
            << synopsis;
        const std::string inTable = std::regex_replace(synopsis, std::regex(R"(\|)"), R"(\|)");
        EXPECT_NE(readme.find("| `" + inTable + "` |"), std::string::npos) << inTable;
    }
}

// What the bash completion offers for the words typed so far, the last one being completed.
std::set<std::string> BashCompletions(const std::string& words) {
    // Handed over in the environment, so that no shell quoting stands in between.
    const std::string script = "source '" + std::string(TARVELO_SOURCE_DIR) +
                               "/packaging/completion/tarvelo-cli.bash'\n"
                               "COMP_WORDS=(" +
                               words +
                               ")\n"
                               "COMP_CWORD=$((${#COMP_WORDS[@]} - 1))\n"
                               "_tarvelo_cli\n"
                               "printf '%s\\n' \"${COMPREPLY[@]}\"\n";
    ::setenv("TARVELO_COMPLETION_TEST", script.c_str(), 1);
    const std::string output = Output("bash -c \"$TARVELO_COMPLETION_TEST\"");
    std::set<std::string> offered;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) offered.insert(line);
    return offered;
}

// The general options: the "Options:" part of the general help.
std::string GeneralOptionsPart(const std::string& help) {
    const std::size_t start = help.find("\nOptions:\n");
    if (start == std::string::npos) return {};
    return help.substr(start, help.find("\n\n", start + 1) - start);
}

TEST(CliDocs, BashCompletionOffersEveryCommandAndOptionOfTheHelp) {
    const std::string general = HelpOf("--help");
    const std::set<std::string> first = BashCompletions("tarvelo-cli ''");
    const std::set<std::string> generalOptions = OptionsIn(GeneralOptionsPart(general));
    ASSERT_TRUE(generalOptions.count("--version"));
    for (const std::string& option : generalOptions) {
        if (option == "--") continue;  // an operand, not something to complete to
        EXPECT_TRUE(first.count(option)) << "completion lacks " << option;
    }
    const std::vector<std::string> commands = CommandsIn(general);
    ASSERT_GE(commands.size(), 6u);
    for (const std::string& command : commands) {
        EXPECT_TRUE(first.count(command)) << "completion lacks " << command;
        const std::set<std::string> options = BashCompletions("tarvelo-cli " + command + " -");
        for (const std::string& option : OptionsIn(HelpOf(command + " --help")))
            EXPECT_TRUE(options.count(option)) << "completion lacks " << command << " " << option;
    }
}

}  // namespace
