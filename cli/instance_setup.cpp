#include "cli/instance_setup.h"

#include <filesystem>

#include "media/errors.h"
#include "engine/instance_data.h"

namespace cli {

std::string defaultModulePath() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return "flimmers.so";
    return (self.parent_path() / "flimmers.so").string();
}

void requestCpuLevel(host::Instance& instance, std::uint8_t request) {
    static_cast<InstanceData*>(instance.record())->cpuRequest = request;
}

FilterSettings settingsOf(host::Instance& instance) {
    FilterSettings held;
    const std::string line = instance.scriptLine();
    if (!readConfigLine(line, held)) throw media::RunError("the filter wrote a script line of an unknown form: " + line);
    held.debug = static_cast<const InstanceData*>(instance.record())->debug != 0;
    return held;
}

std::vector<std::string> applySettings(host::Instance& instance, const FilterSettings& settings) {
    instance.replayScript(configLine(settings));
    static_cast<InstanceData*>(instance.record())->debug = settings.debug ? 1 : 0;

    const FilterSettings held = settingsOf(instance);
    std::vector<std::string> warnings;
    for (std::size_t i = 0; i < numericSettings.size(); ++i) {
        if (held.values[i] == settings.values[i]) continue;
        const NumericSetting& s = numericSettings[i];
        warnings.push_back(std::string(s.option) + " " + std::to_string(settings.values[i]) + " is outside " +
                           std::to_string(s.minimum) + " to " + std::to_string(s.maximum) + "; the filter uses " +
                           std::to_string(held.values[i]));
    }
    return warnings;
}

}  // namespace cli
