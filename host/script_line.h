// The one reader of a script line such as "Config(12,64,192,12,48,7,1)", in the strict form a host
// replays and in the looser form a saved script holds.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace host {

struct ScriptCall {
    std::string name;
    std::vector<std::int32_t> arguments;
};

enum class ScriptLineForm {
    // A name (letters, digits and '_', not starting with a digit), '(', decimal integers in the
    // signed 32-bit range (an optional '-', then digits) separated by single commas, ')', and
    // nothing more: no blanks anywhere.
    call,
    // The call as a host's script file holds it: blanks (space, tab, CR, LF) allowed at both ends
    // and around each integer, an object path of names, each with an optional "[index]" and each
    // followed by '.', before the function name (as in "VirtualDub.video.filters.instance[0]."),
    // and one ';' after the ')'.
    saved,
};

// Throws Error naming the first fault and its column.
ScriptCall parseScriptLine(std::string_view line, ScriptLineForm form);

}  // namespace host
