// The help of every command in one style and without the parser's own words, the settings' ranges
// and defaults from the settings table, the man page rendered by man(1), and the bash completion
// driven as bash drives it.
#include <gtest/gtest.h>

#include <sstream>

#include "engine/kernels.h"
#include "flimmers_process.h"
#include "module/settings.h"
#include "temp_dir.h"

namespace cli_test {
namespace {

// Runs the flimmers program as a child process and checks the text it prints, so the tests see
// what a user sees. The help on standard output is cut up by a few small parsers for lines, usage
// lines, option entries and option names, and the pieces are compared with each other, with the
// settings table and with the rendered man page. The man page and the bash completion go through a
// shell instead. The tests share no changing state and can run in any order. This list drives the
// man page test; it leaves out the program's own help, which that test asks for separately.
const std::vector<std::string> commands{"demo", "plan", "join", "submit", "tune", "help"};

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The help's usage lines, without "Usage:" and the indent.
std::vector<std::string> usageLines(const std::string& help) {
    // Both the "Usage: " label and the indent of the following lines are 7 characters, hence the
    // same substr(7). The first line after the usage that does not continue it ends the search, so
    // later lines such as examples are not taken. Help without a usage line gives an empty vector.
    std::vector<std::string> usage;
    for (const std::string& line : linesOf(help)) {
        if (line.rfind("Usage: ", 0) == 0) {
            usage.push_back(line.substr(7));
        } else if (!usage.empty() && line.rfind("       flimmers", 0) == 0) {
            usage.push_back(line.substr(7));
        } else if (!usage.empty()) {
            break;
        }
    }
    return usage;
}

// The text of one option's entry: from its line to the next entry or section.
std::string entryOf(const std::string& help, const std::string& title) {
    // The space after the title keeps a longer name from matching, and the leading line break ties
    // the match to the start of a line. An unknown title gives an empty string, which then fails
    // the caller's search for a range or default.
    const std::size_t at = help.find("\n  " + title + " ");
    if (at == std::string::npos) return {};
    std::size_t end = at + 1;
    for (;;) {
        end = help.find('\n', end + 1);
        // A line indented by four or more spaces continues the entry; an entry indented by two, a
        // section heading or a blank line ends it. The returned text keeps its inner line breaks.
        if (end == std::string::npos || help.compare(end + 1, 4, "    ") != 0) break;
    }
    return help.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
}

// Every option name ("--x", "-x") at the start of an entry of the help.
std::vector<std::string> optionNames(const std::string& help) {
    std::vector<std::string> names;
    for (const std::string& line : linesOf(help)) {
        // Exactly two spaces before the dash mark an entry, so a continuation line that happens to
        // begin with a dash is skipped.
        if (line.rfind("  -", 0) != 0) continue;
        std::istringstream words(line);
        // Reads the names before the value or the description: "  -a, --all N  Text" would give
        // "-a" and "--all" and stop at "N".
        for (std::string word; words >> word && word[0] == '-';) {
            if (word.back() == ',') word.pop_back();
            names.push_back(word);
        }
    }
    return names;
}

// The parameter is a command's name, or the empty string for the program itself.
class CommandHelp : public ::testing::TestWithParam<std::string> {};

TEST_P(CommandHelp, IsOneStyleInPlainWordsWhicheverWayItIsAsked) {
    const std::string& command = GetParam();
    const ProcessResult asked = runFlimmers(command.empty() ? std::vector<std::string>{"--help"}
                                                            : std::vector<std::string>{command, "--help"});
    const ProcessResult named = runFlimmers(command.empty() ? std::vector<std::string>{"help"}
                                                            : std::vector<std::string>{"help", command});
    ASSERT_EQ(asked.status, 0) << asked.err;
    ASSERT_EQ(named.status, 0) << named.err;
    EXPECT_EQ(asked.err, "");
    EXPECT_EQ(asked.out, named.out);

    const std::string& help = asked.out;
    for (const char* jargon : {"REQUIRED", "[Option Group", "Positionals:", "Subcommands:", " TEXT", ":INT",
                               "Excludes:", "This should be caught"}) {
        EXPECT_EQ(help.find(jargon), std::string::npos) << jargon << " in\n" << help;
    }
    std::size_t usageWords = 0;
    // Searching on from at + 1 steps past the match just counted.
    for (std::size_t at = help.find("Usage:"); at != std::string::npos; at = help.find("Usage:", at + 1))
        ++usageWords;
    EXPECT_EQ(usageWords, 1u) << help;
    EXPECT_NE(help.find("\nExamples:\n  flimmers " + command), std::string::npos) << help;
    for (const std::string& line : linesOf(help)) EXPECT_LE(line.size(), 100u) << line;
    // The sections in the usage line's order: options, arguments, commands.
    const std::size_t arguments = help.find("\nArguments:\n");
    if (arguments != std::string::npos) {
        // The first option entry that directly follows a heading must come before the arguments.
        // Without one, find returns npos, the largest value, and the check fails.
        EXPECT_LT(help.find(":\n  -"), arguments) << help;
        const std::size_t end = help.find("\n\n", arguments + 1);
        EXPECT_EQ(help.substr(arguments, end - arguments).find("\n  -"), std::string::npos) << help;
        // Help without a "Commands:" section passes, as npos is greater than any position.
        EXPECT_LT(arguments, help.find("\nCommands:\n")) << help;
    }

    // The program's help lists this command's usage line as the command's own help has it.
    const std::vector<std::string> own = usageLines(help);
    // Stops here on an empty result, because front() is called on it below.
    ASSERT_FALSE(own.empty()) << help;
    const std::vector<std::string> all = usageLines(runFlimmers({"--help"}).out);
    EXPECT_NE(std::find(all.begin(), all.end(), own.front()), all.end()) << own.front();
}

// The empty parameter gets the name "Program", since GoogleTest does not accept an empty test
// name.
INSTANTIATE_TEST_SUITE_P(Help, CommandHelp, ::testing::Values("", "demo", "plan", "join", "submit", "tune", "help"),
                         [](const ::testing::TestParamInfo<std::string>& c) {
                             return c.param.empty() ? std::string("Program") : c.param;
                         });

TEST(Help, ShowsEachSettingsRangeAndDefaultFromTheSettingsTable) {
    const std::string help = runFlimmers({"--help"}).out;
    for (const NumericSetting& s : numericSettings) {
        const std::string entry = entryOf(help, std::string("--") + s.option + " N");
        // Built in the help's own form: a minimum of 1, maximum of 256 and default of 1 give "(1
        // to 256, default 1)". It is searched for as one piece, so the help must not wrap a line
        // inside the parentheses.
        std::string range("(");
        range += std::to_string(s.minimum) + " to " + std::to_string(s.maximum);
        range += ", default " + std::to_string(s.defaultValue) + ")";
        EXPECT_NE(entry.find(range), std::string::npos) << s.option << ": " << entry;
    }
    EXPECT_NE(entryOf(help, "--denoise").find(denoiseDefault != 0 ? "(default on)" : "(default off)"),
              std::string::npos);
}

TEST(Help, ShowsTheDefaultsOfTheRunOptionsAndEveryKernelLevel) {
    const std::string help = runFlimmers({"--help"}).out;
    const std::string cpu = entryOf(help, "--cpu LEVEL");
    for (const char* level : cpuLevelNames) EXPECT_NE(cpu.find(level), std::string::npos) << level;
    EXPECT_NE(cpu.find("(default auto)"), std::string::npos) << cpu;
    EXPECT_NE(entryOf(help, "--jobs N").find("(1 to 256, default 1)"), std::string::npos) << help;
    EXPECT_NE(entryOf(help, "--chunk N").find("default as many as"), std::string::npos) << help;
}

TEST(Help, ListsTheExitStatuses) {
    const std::string help = runFlimmers({"--help"}).out;
    const std::size_t at = help.find("\nExit status:\n");
    ASSERT_NE(at, std::string::npos) << help;
    // The spaces around each code make it match a whole entry: "\n  1 " is not found in the lines
    // for 128+N or 141.
    for (const char* code : {"\n  0 ", "\n  1 ", "\n  2 ", "\n  128+N ", "\n  141 "})
        EXPECT_NE(help.find(code, at), std::string::npos) << code;
}

// man renders the page without a warning, with every option of every command's help and each
// usage line.
TEST(ManPage, RendersWithEveryOptionAndUsageLine) {
    // The page's path arrives as $0. The fixed width makes line breaks independent of the
    // terminal, and leaves room for usage lines, which the help keeps within 100 characters. A
    // pipeline normally reports the status of its last command, here cat, so the check for empty
    // standard error is what catches man's complaints.
    const ProcessResult page =
        runShell("MANWIDTH=100 man -l --warnings=all \"$0\" | cat", {FLIMMERS_MAN_PAGE});
    ASSERT_EQ(page.status, 0) << page.err;
    EXPECT_EQ(page.err, "");
    std::string text;
    for (const std::string& line : linesOf(page.out)) text += line + "\n";
    EXPECT_EQ(text.find("FLIMMERS(1)"), 0u) << text;
    for (const std::string& command : commands) {
        const std::string help = runFlimmers({command, "--help"}).out;
        for (const std::string& name : optionNames(help))
            EXPECT_NE(text.find(name), std::string::npos) << name;
        EXPECT_NE(text.find(usageLines(help).front()), std::string::npos) << command;
    }
    for (const std::string& name : optionNames(runFlimmers({"--help"}).out))
        EXPECT_NE(text.find(name), std::string::npos) << name;
    EXPECT_NE(text.find("EXIT STATUS"), std::string::npos);
}

// The words bash hands the completion function, the cursor on the last; what it must offer and
// what it must not.
struct CompletionCase {
    const char* name;
    std::vector<std::string> words;
    // Further offers are allowed; only words listed in notOffered must be absent.
    std::vector<std::string> offered;
    std::vector<std::string> notOffered;
};

class Completion : public ::testing::TestWithParam<CompletionCase> {};

TEST_P(Completion, OffersTheCommandsOptionsAndFiles) {
    const CompletionCase& c = GetParam();
    TempDir dir;
    // Gives the completion a file to find, so cases can tell whether file names are offered.
    writeFile(dir / "clip.mkv", "");
    std::string words;
    // The quotes keep an empty word as a word: {"flimmers", "--cpu", ""} becomes three elements
    // with the cursor index at 2. A word must not contain a single quote itself.
    for (const std::string& w : c.words) words += " '" + w + "'";
    // The script prints the registration first and then one offer per line; the parsing below
    // relies on that order.
    writeFile(dir / "complete.sh", "source \"$1\"\ncomplete -p flimmers\nCOMP_WORDS=(" + words +
                                       ")\nCOMP_CWORD=$((${#COMP_WORDS[@]} - 1))\n_flimmers\n"
                                       "printf '%s\\n' \"${COMPREPLY[@]}\"\n");
    // The shell changes into the temporary directory so that file names complete from there. The
    // completion file is passed on as the script's $1.
    const ProcessResult run =
        runShell("cd \"$1\" && exec bash complete.sh \"$0\"", {FLIMMERS_BASH_COMPLETION, dir.str()});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> lines = linesOf(run.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "complete -o filenames -F _flimmers flimmers");
    // With no offers, printf still prints one empty line, so this holds a single empty string that
    // matches none of the listed words.
    const std::vector<std::string> offered(lines.begin() + 1, lines.end());
    const auto has = [&offered](const std::string& w) {
        return std::find(offered.begin(), offered.end(), w) != offered.end();
    };
    for (const std::string& w : c.offered) EXPECT_TRUE(has(w)) << w << " not offered: " << run.out;
    for (const std::string& w : c.notOffered) EXPECT_FALSE(has(w)) << w << " offered: " << run.out;
}

// An empty last word puts the cursor at the start of a new word; otherwise the last word is the
// beginning to complete.
INSTANTIATE_TEST_SUITE_P(
    Help, Completion,
    ::testing::Values(
        CompletionCase{
            "CommandsAndFiles", {"flimmers", ""}, {"demo", "plan", "join", "submit", "tune", "help", "clip.mkv"}, {}},
        CompletionCase{"ACommandByItsStart", {"flimmers", "su"}, {"submit"}, {"demo"}},
        CompletionCase{"AnOptionByItsStart", {"flimmers", "--thr"}, {"--threshold"}, {"--black-level"}},
        CompletionCase{"EveryProgramOption",
                       {"flimmers", "--"},
                       {"--raw", "--threshold", "--stability-window", "--no-denoise", "--compare",
                        "--encoder-option", "--cpu", "--jobs", "--quiet", "--version", "--help"},
                       {"--parts", "--wait"}},
        CompletionCase{
            "TheChoicesOfCpu", {"flimmers", "--cpu", ""}, {"plain", "sse2", "avx2", "auto"}, {"clip.mkv"}},
        CompletionCase{"NoFileForANumber", {"flimmers", "--threshold", ""}, {}, {"clip.mkv", "demo"}},
        CompletionCase{"AFileForStatistics", {"flimmers", "--stats", ""}, {"clip.mkv"}, {"demo"}},
        CompletionCase{"FilesAfterTheInput", {"flimmers", "clip.mkv", ""}, {"clip.mkv"}, {"demo"}},
        CompletionCase{"TheOptionsOfSubmit",
                       {"flimmers", "submit", "--"},
                       {"--parts", "--frames-per-part", "--sbatch-option", "--wait", "--help"},
                       {"--threshold"}},
        CompletionCase{
            "TheOptionsOfJoin", {"flimmers", "join", "--"}, {"--help"}, {"--parts", "--threshold"}},
        CompletionCase{"TheCommandsForHelp",
                       {"flimmers", "help", ""},
                       {"demo", "plan", "join", "submit"},
                       {"clip.mkv"}}),
    [](const ::testing::TestParamInfo<CompletionCase>& c) { return std::string(c.param.name); });

}  // namespace
}  // namespace cli_test
