/*
 * Builds the script as text in three parts: a loop that finds the subcommand already typed, a case
 * with one arm per subcommand that sets the candidate words, and a tail that matches them against
 * the word at the cursor. Names and choices go in unescaped, between single quotes and separated
 * by blanks, so they must contain neither.
 */
#include "cli/help/bash_completion.h"

namespace cli {
namespace {

// Every option name of the command, blank-separated.
std::string optionWords(const CommandHelp& command) {
    std::string words;
    for (const OptionGroup& group : command.groups) {
        for (const OptionHelp& option : group.options) {
            for (const std::string& name : option.names) words += (words.empty() ? "" : " ") + name;
        }
    }
    return words;
}

// The case arms, after the word before the cursor, of the options that take a value: their
// choices, file names for a value that names a file, else nothing to offer.
std::string valueArms(const CommandHelp& command) {
    std::string arms;
    for (const OptionGroup& group : command.groups) {
        for (const OptionHelp& option : group.options) {
            // A flag takes no value, so the word after it is completed like any other and needs no
            // arm.
            if (option.value.empty()) continue;
            std::string pattern;
            for (const std::string& name : option.names) pattern += (pattern.empty() ? "" : "|") + name;
            std::string reply = "return 0";
            if (!option.choices.empty()) {
                std::string choices;
                for (const std::string& c : option.choices) choices += (choices.empty() ? "" : " ") + c;
                // The return inside the arm keeps the script's tail from adding option or file
                // names to the choices.
                reply = "COMPREPLY=($(compgen -W '" + choices + "' -- \"$cur\")); return 0";
            } else if (option.value.find("FILE") != std::string::npos ||
                       option.value.find("PATH") != std::string::npos) {
                reply = "COMPREPLY=($(compgen -f -- \"$cur\")); return 0";
            }
            arms += "            " + pattern + ") " + reply + " ;;\n";
        }
    }
    return arms;
}

// `pattern` is a subcommand's name or *, and `more` holds the words offered beside files where no
// option is being typed. The inner case on $prev comes first, so an option still waiting for its
// value returns before the word lists matter.
std::string commandArm(const std::string& pattern, const CommandHelp& command, const std::string& more) {
    return "        " + pattern + ")\n          case $prev in\n" + valueArms(command) +
           "          esac\n          words='" + optionWords(command) + "'\n          names='" + more +
           "' ;;\n";
}

}  // namespace

std::string bashCompletion(const CommandHelp& program) {
    std::string names;
    for (const CommandHelp& command : program.commands) names += (names.empty() ? "" : "|") + command.name;
    std::string nameWords = names;
    for (char& c : nameWords) c = c == '|' ? ' ' : c;
    // The loop stops at the first word that is not an option. A subcommand's name is kept in
    // `command`; another word sets it to -, which falls to the * arm and stops the tail from
    // offering subcommands once a filter run's arguments have begun.
    std::string script =
        "# bash completion for flimmers: its subcommands, their options and files.\n"
        "_flimmers() {\n"
        "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]} command= words names i\n"
        "    for ((i = 1; i < COMP_CWORD; i++)); do\n"
        "        case ${COMP_WORDS[i]} in\n"
        "            " +
        names +
        ") command=${COMP_WORDS[i]}; break ;;\n"
        "            -*) ;;\n"
        "            *) command=-; break ;;\n"
        "        esac\n"
        "    done\n"
        "    case $command in\n";
    for (const CommandHelp& command : program.commands) {
        // Only help takes subcommand names as its argument; the tail reads $names for no other
        // subcommand.
        script += commandArm(command.name, command, command.name == "help" ? nameWords : "");
    }
    // Bash takes the first arm that matches, so the catch-all has to follow every subcommand's
    // arm.
    script += commandArm("*", program, nameWords);
    script +=
        "    esac\n"
        "    if [[ $cur == -* ]]; then\n"
        "        COMPREPLY=($(compgen -W \"$words\" -- \"$cur\"))\n"
        "    else\n"
        "        [[ $command ]] || COMPREPLY=($(compgen -W \"$names\" -- \"$cur\"))\n"
        "        [[ $command == help ]] && COMPREPLY=($(compgen -W \"$names\" -- \"$cur\")) && return 0\n"
        "        COMPREPLY+=($(compgen -f -- \"$cur\"))\n"
        "    fi\n"
        "}\n"
        "complete -o filenames -F _flimmers flimmers\n";
    return script;
}

}  // namespace cli
