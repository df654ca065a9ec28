/*
 * Finds the filter module and moves the command line's settings into an instance by two routes:
 * the script line, and direct writes to the instance record.
 */
#include "cli/instance_setup.h"

#include <filesystem>

#include "engine/instance_data.h"

namespace cli {

std::string modulePath(const std::string& given) {
    if (!given.empty()) return given;
    // With the error_code a failed lookup does not throw; the bare file name is returned instead.
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return "flimmers.so";
    return (self.parent_path() / "flimmers.so").string();
}

void requestCpuLevel(host::Instance& instance, std::uint8_t request) {
    instance.record<InstanceData>().cpuRequest = request;
}

std::vector<std::string> applySettings(host::Instance& instance, const SettingsSnapshot& settings) {
    InstanceData& record = instance.record<InstanceData>();
    instance.replayScript(configLine(settings));
    record.debug = settings.debug != 0 ? 1 : 0;

    std::vector<std::string> warnings;
    for (const NumericSetting& s : numericSettings) {
        const std::int32_t asked = settings.*s.snapshotField;
        // Read after the replay, so it holds what the filter stored: a clamped value shows here
        // without the clamping rule being repeated.
        const std::int32_t held = record.*s.field;
        if (held == asked) continue;
        warnings.push_back(std::string(s.option) + " " + std::to_string(asked) + " is outside " +
                           std::to_string(s.minimum) + " to " + std::to_string(s.maximum) +
                           "; the filter uses " + std::to_string(held));
    }
    return warnings;
}

}  // namespace cli
