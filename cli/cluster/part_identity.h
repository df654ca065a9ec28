// What a range run records of itself for join and submit (split/part_manifest.h): the settings
// line of its filter options, and the manifest it writes beside its part once the part is in place.
#pragma once

#include <cstdint>
#include <string>

#include "cli/commands.h"
#include "split/part_manifest.h"

namespace cli {

// The filter settings' script line with the options of the output's encoding: "Config(...)
// --format F --codec C --encoder-option K=V", those given; runs with the same line write the same
// video.
std::string partSettingsLine(const FilterCommand& command);

// The manifest a part should have: written by this flimmers from `input` as it is with `settings`
// for `range`, holding the packets of `packets`.
split::PartManifest expectedManifest(const split::InputFingerprint& input, const std::string& settings,
                                     const pipeline::FrameRange& range, const std::string& packets);

// Writes the manifest of command.output, a --frames run of `input` (as it was when the run began)
// that wrote `frames` frames. Throws media::RunError naming the file at fault.
void writePartManifest(const FilterCommand& command, const split::InputFingerprint& input,
                       std::int64_t frames);

}  // namespace cli
