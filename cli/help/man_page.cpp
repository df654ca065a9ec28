/*
 * Writes the page from top to bottom as one string, with item for each titled entry and
 * commandBody for the parts that the program and its subcommands share. Text from the descriptions
 * goes through roff() exactly once; a second pass would escape the backslashes that the first one
 * added.
 */
#include "cli/help/man_page.h"

#include "cli/help/exit_status.h"
#include "flimmers/version.h"

namespace cli {
namespace {

// Text for roff: backslashes and minus signs escaped, and no line that starts with a control
// character.
std::string roff(const std::string& text) {
    std::string out;
    bool lineStart = true;
    for (const char c : text) {
        // The zero-width \& keeps a line such as ".raw files" from being read as a request.
        // `lineStart` is set again after each newline, so every line of a longer text is covered.
        if (lineStart && (c == '.' || c == '\'')) out += "\\&";
        if (c == '\\') {
            out += "\\e";
        } else if (c == '-') {
            out += "\\-";
        } else {
            out += c;
        }
        lineStart = c == '\n';
    }
    return out;
}

// .TP takes the next line as the tag, so a title must not contain a newline.
std::string item(const std::string& title, const std::string& text) {
    return ".TP\n\\fB" + roff(title) + "\\fR\n" + roff(text) + "\n";
}

// A command's options, arguments (in the usage line's order), notes and examples.
std::string commandBody(const CommandHelp& command) {
    std::string text;
    for (const OptionGroup& group : command.groups) {
        if (!command.name.empty()) text += ".PP\n" + roff(group.title) + ":\n";
        // The program's groups become subsections, while a subcommand already stands under its own
        // .SS and gets plain paragraphs.
        if (command.name.empty()) text += ".SS " + roff(group.title) + "\n";
        for (const OptionHelp& option : group.options) text += item(option.title(), option.text);
    }
    if (!command.name.empty() && !command.arguments.empty()) text += ".PP\nArguments:\n";
    if (command.name.empty() && !command.arguments.empty()) text += ".SS Arguments\n";
    for (const OptionHelp& argument : command.arguments) text += item(argument.title(), argument.text);
    if (!command.notes.empty()) text += ".PP\n.nf\n" + roff(command.notes) + "\n.fi\n";
    for (const Example& e : command.examples)
        text += item("flimmers " + std::string(e.command), std::string(e.what));
    return text;
}

}  // namespace

std::string manPage(const CommandHelp& program) {
    // FLIMMERS_VERSION is joined to its neighbours at compile time, so it must be a string
    // literal.
    std::string page = ".TH FLIMMERS 1 \"\" \"flimmers " FLIMMERS_VERSION "\" \"User Commands\"\n";
    page += ".SH NAME\nflimmers \\- " + roff(program.summary) + "\n";
    page += ".SH SYNOPSIS\n.nf\n";
    for (const std::string& line : program.usage) page += roff(line) + "\n";
    page += ".fi\n.SH DESCRIPTION\n" + roff(program.summary) + "\n";
    // A reduced copy without name, notes and examples: the empty name selects the program's
    // headings, and the notes and examples would otherwise appear here as well as in their own
    // sections below.
    page +=
        ".SH OPTIONS\n" + commandBody(CommandHelp{"", "", {}, program.arguments, program.groups, {}, "", {}});
    page += ".SH COMMANDS\n";
    for (const CommandHelp& command : program.commands) {
        page +=
            ".SS " + roff(command.usage.front()) + "\n" + roff(command.summary) + "\n" + commandBody(command);
    }
    page += ".SH NOTES\n.nf\n" + roff(program.notes) + "\n.fi\n";
    page += ".SH EXAMPLES\n";
    for (const Example& e : program.examples)
        page += item("flimmers " + std::string(e.command), std::string(e.what));
    page += ".SH \"EXIT STATUS\"\n";
    for (const ExitStatus& status : exitStatuses) page += item(status.code, status.meaning);
    page += ".SH \"SEE ALSO\"\n/usr/share/doc/flimmers/README.md\n";
    return page;
}

}  // namespace cli
