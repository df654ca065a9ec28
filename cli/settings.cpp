/*
 * Turns a settings snapshot into one script call and parses such a call back. Both directions walk
 * numericSettings, so that table fixes the argument order, with denoise last.
 */
#include "cli/settings.h"

#include "host/host.h"
#include "host/script_line.h"

namespace cli {
namespace {

constexpr const char* configFunction = "Config";
constexpr std::size_t lineValues = numericSettings.size() + 1;

}  // namespace

std::string configLine(const SettingsSnapshot& settings) {
    std::string line = std::string(configFunction) + "(";
    for (const NumericSetting& s : numericSettings) line += std::to_string(settings.*s.snapshotField) + ",";
    line += settings.denoise != 0 ? "1)" : "0)";
    return line;
}

bool readConfigLine(std::string_view line, SettingsSnapshot& settings) {
    host::ScriptCall call;
    try {
        call = host::parseScriptLine(line, host::ScriptLineForm::saved);
    } catch (const host::Error&) {
        return false;
    }
    // Testing name and count before the first store keeps settings untouched on a refusal, and the
    // count keeps the indexing and back() within the arguments.
    if (call.name != configFunction || call.arguments.size() != lineValues) return false;
    for (std::size_t i = 0; i < numericSettings.size(); ++i)
        settings.*numericSettings[i].snapshotField = call.arguments[i];
    settings.denoise = call.arguments.back() != 0 ? 1 : 0;
    return true;
}

}  // namespace cli
