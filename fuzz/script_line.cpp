// The script-line reader and replay, from any bytes. A line is either refused with an Error that
// says why, or read into a call that, written back in its plain form, reads the same again. A line
// the shipped filter accepts leaves every setting in its range, and the line the filter then
// writes replays to itself.
#include <cstdint>
#include <cstdlib>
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

void readBack(std::string_view line) {
    host::ScriptCall call;
    try {
        call = host::parseScriptLine(line);
    } catch (const host::Error& error) {
        require(error.what()[0] != '\0');
        return;
    }
    const std::string plain = plainForm(call);
    require(plain.size() <= line.size());
    const host::ScriptCall again = host::parseScriptLine(plain);
    require(again.name == call.name && again.arguments == call.arguments);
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
    const auto& record = *static_cast<const InstanceData*>(instance.record());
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
