// What the help, the man page and the bash completion say about a command, read from its CLI11
// declaration: the usage lines, the arguments, the options by group (names, value, text), the
// subcommands, the notes and the examples. Each option is declared once, in options.cpp or
// cluster_options.cpp; everything shown is derived from that declaration here.
#pragma once

#include <string>
#include <vector>

#include "cli/help/examples.h"

namespace CLI {
class App;
}

namespace cli {

struct OptionHelp {
    std::vector<std::string> names;    // "-n", "--no-overwrite"; a positional's name alone
    std::string value;                 // "N FILE.png"; empty for a flag
    std::vector<std::string> choices;  // the only values it takes, when they are a list
    std::string text;
    bool repeatable = false;
    bool optional = false;  // an argument that may be left out

    std::string title() const;  // "-n, --no-overwrite" or "--compare N FILE.png"
    bool positional() const;
};

struct OptionGroup {
    std::string title;
    std::vector<OptionHelp> options;
};

struct CommandHelp {
    std::string name;                // "join"; empty for the program itself
    std::string summary;             // one sentence
    std::vector<std::string> usage;  // "flimmers join INPUT OUTPUT PART..."
    std::vector<OptionHelp> arguments;
    std::vector<OptionGroup> groups;
    std::vector<CommandHelp> commands;  // the program's subcommands
    std::string notes;
    std::vector<Example> examples;
};

// The command as `app` (the program or one of its subcommands) declares it.
CommandHelp commandHelp(const CLI::App& app);

// The help text of `command`, as --help prints it: every subcommand's help in one style.
std::string helpText(const CommandHelp& command);

}  // namespace cli
