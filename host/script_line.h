// The strict reader of a script line such as "Config(12,64,192,12,48,7,1)".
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

// A name (letters, digits and '_', not starting with a digit), '(', decimal integers in the signed
// 32-bit range (an optional '-', then digits) separated by single commas, ')', and nothing more: no
// blanks anywhere. Throws Error naming the first fault and its column.
ScriptCall parseScriptLine(std::string_view line);

}  // namespace host
