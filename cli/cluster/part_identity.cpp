/*
 * Condenses a range run's command into one line of settings and records it, with the input's
 * fingerprint, the frames written and a digest of the output's packets, as the part's manifest.
 * The output must be complete before its manifest is written, since the digest is read from that
 * file.
 */
#include "cli/cluster/part_identity.h"

#include "cli/settings.h"
#include "flimmers/version.h"

namespace cli {

std::string partSettingsLine(const FilterCommand& command) {
    std::string line = configLine(command.settings);
    if (command.settings.debug != 0) line += " --debug";
    if (!command.format.empty()) line += " --format " + command.format;
    if (!command.codec.empty()) line += " --codec " + command.codec;
    for (const auto& [key, value] : command.encoderOptions) line += " --encoder-option " + key + "=" + value;
    return line;
}

split::PartManifest expectedManifest(const split::InputFingerprint& input, const std::string& settings,
                                     const pipeline::FrameRange& range, const std::string& packets) {
    return split::PartManifest{FLIMMERS_VERSION, input, settings, range, packets};
}

void writePartManifest(const FilterCommand& command, const split::InputFingerprint& input,
                       std::int64_t frames) {
    // The last frame follows from the count written, not the range asked for: 5 frames from 10
    // give 10 to 14.
    const pipeline::FrameRange range{command.frames->first, command.frames->first + frames - 1};
    split::writeManifest(command.output, expectedManifest(input, partSettingsLine(command), range,
                                                          split::videoPacketDigest(command.output)));
}

}  // namespace cli
