// The script-line reader and replay, from any bytes. A line is either refused with an Error that
// says why, or read into a call that, written back in its plain form, reads the same again, in
// both of the reader's forms. A line the shipped filter accepts leaves every setting in its range,
// and the line the filter then writes replays to itself.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "host/host.h"
#include "host/script_line.h"
#include "module/settings.h"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

std::string plainForm(const host::ScriptCall& call) {
    std::string text = call.name + "(";
    for (std::size_t i = 0; i < call.arguments.size(); ++i) {
        if (i > 0) text += ",";
        text += std::to_string(call.arguments[i]);
    }
    return text + ")";
}

// The call read in `form`, or nothing after an Error that says why.
std::optional<host::ScriptCall> parsed(std::string_view line, host::ScriptLineForm form) {
    try {
        return host::parseScriptLine(line, form);
    } catch (const host::Error& error) {
        require(error.what()[0] != '\0');
        return std::nullopt;
    }
}

bool sameCall(const host::ScriptCall& a, const host::ScriptCall& b) {
    return a.name == b.name && a.arguments == b.arguments;
}

// Either form's call, written plainly, reads the same in the call form; the saved form takes every
// line the call form takes, as the same call.
void readBack(std::string_view line) {
    const std::optional<host::ScriptCall> call = parsed(line, host::ScriptLineForm::call);
    const std::optional<host::ScriptCall> saved = parsed(line, host::ScriptLineForm::saved);
    if (call) require(saved && sameCall(*call, *saved));
    if (!saved) return;
    const std::string plain = plainForm(*saved);
    require(plain.size() <= line.size());
    require(sameCall(host::parseScriptLine(plain, host::ScriptLineForm::call), *saved));
}

const host::Module& shippedModule() {
    static const host::Module module(FLIMMERS_MODULE_PATH);
    return module;
}

void replay(const std::string& line) {
    host::Instance instance(shippedModule());
    try {
        instance.replayScript(line);
    } catch (const host::Error& error) {
        require(error.what()[0] != '\0');
        return;
    }
    const auto& record = instance.record<InstanceData>();
    for (const NumericSetting& setting : numericSettings) {
        require(record.*setting.field >= setting.minimum && record.*setting.field <= setting.maximum);
    }
    const std::string written = instance.scriptLine();
    instance.replayScript(written);
    require(instance.scriptLine() == written);
    require(!instance.description().empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string line(reinterpret_cast<const char*>(data), size);
    readBack(line);
    replay(line);
    return 0;
}
