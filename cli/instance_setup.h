// Putting the command line's settings into a filter instance, as a host replaying its script
// does, and finding the module.
#pragma once

#include <string>
#include <vector>

#include "cli/settings.h"
#include "host/host.h"

namespace cli {

// The module --module names or, when it names none (`given` empty), flimmers.so in the directory
// of the running executable.
std::string modulePath(const std::string& given);

// Replays the settings' Config line into the instance's script function, then sets the debug flag
// in the instance record (the script line does not carry it). Returns one warning for each value
// that the filter stored differently from what was asked, as the record holds it. Throws
// host::Error, before anything is replayed, when the module's record is not ours.
std::vector<std::string> applySettings(host::Instance& instance, const SettingsSnapshot& settings);

// Asks the instance for a kernel level (the record's cpuRequest), taken at its next start.
void requestCpuLevel(host::Instance& instance, std::uint8_t request);

}  // namespace cli
