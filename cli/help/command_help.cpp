/*
 * Reads a CLI11 app into a CommandHelp and lays that out as plain text. commandHelp sorts the
 * options into arguments and groups, builds the usage line from them and, for the program, calls
 * itself on each subcommand. helpText works from the result alone, without going back to CLI11. An
 * empty command name stands for the program throughout.
 */
#include "cli/help/command_help.h"

#include <CLI/CLI.hpp>
#include <algorithm>

#include "cli/help/exit_status.h"

namespace cli {
namespace {

constexpr std::size_t lineWidth = 100;
// The column where an entry's text begins, counting the two blanks before the title and at least
// two after it. With a lineWidth of 100 this leaves 70 columns for the text.
constexpr std::size_t titleWidth = 30;
constexpr const char* program = "flimmers";

// The value's name as declared, and the choices of a validator that lists them: CLI11 appends
// each validator's description to the type name (":{plain,sse2,avx2,auto}"); the ranges' are empty.
void readValue(const CLI::Option& option, OptionHelp& help) {
    const std::string full = option.get_type_name();
    const std::size_t open = full.find(":{");
    // Without ":{" `open` is npos, and substr then takes the whole type name as the value. For
    // "MODE:{plain,avx2}" the value is MODE and the list below is "plain,avx2".
    help.value = full.substr(0, open);
    const std::size_t close = full.find('}', open);
    if (open == std::string::npos || close == std::string::npos) return;
    const std::string list = full.substr(open + 2, close - open - 2);
    for (std::size_t start = 0; start <= list.size();) {
        // The last item has no comma after it, so the end of the list stands in for one. In
        // "plain,avx2" the second item runs from 6 to 10, and `start` becomes 11, which ends the
        // loop.
        const std::size_t comma = std::min(list.find(',', start), list.size());
        help.choices.push_back(list.substr(start, comma - start));
        start = comma + 1;
    }
}

OptionHelp optionHelp(const CLI::Option& option) {
    OptionHelp help;
    // An argument keeps its bare name, and the missing dash is what positional() goes by later.
    // Its value and choices stay empty.
    if (option.get_positional()) {
        help.names.push_back(option.get_name(true, false));
    } else {
        for (const std::string& s : option.get_snames()) help.names.push_back("-" + s);
        for (const std::string& l : option.get_lnames()) help.names.push_back("--" + l);
        // A flag expects no value; leaving `value` empty is how title() and the bash completion
        // recognise one.
        if (option.get_expected_max() > 0) readValue(option, help);
    }
    help.text = option.get_description();
    // CLI11 expresses "no upper limit" as this large number, so an argument with a fixed count is
    // not shown as repeatable.
    help.repeatable = option.get_items_expected_max() >= CLI::detail::expected_max_vector_size;
    return help;
}

// A usage line: the command's path, [OPTIONS] when it has any besides --help, [FILTER OPTIONS]
// when it takes the program's, its arguments (in brackets when they may be left out; the
// program's own are a filter run's, which needs both), and for a command that passes on what
// follows them, the filter options.
std::string usageLine(const CommandHelp& command, bool hasOptions, bool takesFilterOptions, bool passesOn) {
    std::string line = program;
    if (!command.name.empty()) line += " " + command.name;
    if (hasOptions) line += " [OPTIONS]";
    if (takesFilterOptions) line += " [FILTER OPTIONS]";
    for (const OptionHelp& argument : command.arguments) {
        // The dots belong inside the brackets: an optional, repeatable PART is shown as [PART...].
        std::string word = argument.names.front() + (argument.repeatable ? "..." : "");
        line += " " + (argument.optional ? "[" + word + "]" : word);
    }
    if (passesOn) line += " [FILTER OPTIONS]";
    return line;
}

// `text` in lines of lineWidth, each but the first indented by `indent` blanks.
std::string wrapped(const std::string& text, std::size_t indent) {
    std::string out;
    std::size_t column = indent;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(' ', start);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(start, end - start);
        // `column` above `indent` means that the line already holds a word. A word too long for
        // any line therefore stands alone and is never split. At column 90 a word of 9 letters
        // still fits, as 90 + 1 + 9 is 100; one of 10 starts a new line.
        if (column > indent && column + 1 + word.size() > lineWidth) {
            out += "\n" + std::string(indent, ' ');
            column = indent;
        } else if (column > indent) {
            out += ' ';
            ++column;
        }
        out += word;
        column += word.size();
        start = end + 1;
    }
    return out;
}

// "  TITLE   text", the text beside the title or, for a long title, on the next line.
std::string entry(const std::string& title, const std::string& text) {
    std::string line = "  " + title;
    // A title of 26 characters still shares its line with the text (2 + 26 + 2 = 30); one of 27
    // pushes the text to the next line.
    if (line.size() + 2 > titleWidth) {
        line += "\n" + std::string(titleWidth, ' ');
    } else {
        line += std::string(titleWidth - line.size(), ' ');
    }
    return line + wrapped(text, titleWidth) + "\n";
}

}  // namespace

std::string OptionHelp::title() const {
    std::string title = names.front();
    for (std::size_t i = 1; i < names.size(); ++i) title += ", " + names[i];
    if (!value.empty()) title += " " + value;
    return title;
}

bool OptionHelp::positional() const { return names.front().front() != '-'; }

CommandHelp commandHelp(const CLI::App& app) {
    CommandHelp command;
    const bool isProgram = app.get_parent() == nullptr;
    if (!isProgram) command.name = app.get_name();
    command.summary = app.get_description();
    command.notes = app.get_footer();
    command.examples = examplesOf(command.name);
    bool hasOptions = false;
    for (const CLI::Option* option : app.get_options()) {
        // CLI11 hides an option by giving it an empty group, so it is left out here and in
        // everything made from this description.
        if (option->get_group().empty()) continue;
        OptionHelp help = optionHelp(*option);
        if (help.positional()) {
            // The program's own arguments are never marked optional, whatever CLI11 says about
            // them.
            help.optional = !isProgram && !option->get_required();
            command.arguments.push_back(help);
            continue;
        }
        // --help alone does not earn a command its [OPTIONS].
        hasOptions = hasOptions || option != app.get_help_ptr();
        // Groups keep the order in which their first option was declared.
        const auto group = std::find_if(command.groups.begin(), command.groups.end(),
                                        [&](const OptionGroup& g) { return g.title == option->get_group(); });
        if (group == command.groups.end()) {
            command.groups.push_back(OptionGroup{option->get_group(), {help}});
        } else {
            group->options.push_back(help);
        }
    }
    // This has to wait for the loop above, which fills in the arguments and hasOptions.
    command.usage.push_back(
        usageLine(command, hasOptions, !isProgram && app.get_fallthrough(), app.get_prefix_command()));
    if (isProgram) {
        // With a filter, CLI11 returns the declared subcommands; without one it would return only
        // those found on the parsed command line. Only the program gets here, so the recursion
        // goes one level deep.
        for (const CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; })) {
            command.commands.push_back(commandHelp(*sub));
            command.usage.push_back(command.commands.back().usage.front());
        }
    }
    return command;
}

std::string helpText(const CommandHelp& command) {
    std::string text = "Usage: " + command.usage.front() + "\n";
    for (std::size_t i = 1; i < command.usage.size(); ++i) text += "       " + command.usage[i] + "\n";
    text += "\n" + wrapped(command.summary, 0) + "\n";
    // In the usage line's order: the options, then the arguments.
    for (const OptionGroup& group : command.groups) {
        text += "\n" + group.title + ":\n";
        for (const OptionHelp& option : group.options) text += entry(option.title(), option.text);
    }
    if (!command.arguments.empty()) {
        text += "\nArguments:\n";
        for (const OptionHelp& argument : command.arguments) text += entry(argument.title(), argument.text);
    }
    if (!command.commands.empty()) {
        text += "\nCommands:\n";
        for (const CommandHelp& sub : command.commands) text += entry(sub.name, sub.summary);
    }
    // The notes are not wrapped, so they keep their own line breaks.
    if (!command.notes.empty()) text += "\n" + command.notes + "\n";
    if (!command.examples.empty()) {
        text += "\nExamples:\n";
        for (const Example& e : command.examples)
            text += entry(std::string(program) + " " + std::string(e.command), std::string(e.what));
    }
    if (!command.commands.empty()) {
        text += "\nExit status:\n";
        for (const ExitStatus& status : exitStatuses) text += entry(status.code, status.meaning);
        text += "\n'flimmers help COMMAND' or 'flimmers COMMAND --help' shows a command's options.\n";
    }
    return text;
}

}  // namespace cli
