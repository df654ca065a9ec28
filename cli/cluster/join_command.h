// flimmers join: the parts of a split run into the file a whole run writes, after checking that
// they hold every frame of the input once and that each is what its manifest says.
#pragma once

#include <optional>
#include <string>

#include "cli/cluster/cluster_options.h"
#include "split/part_joiner.h"
#include "split/part_manifest.h"

namespace cli {

// The range the manifest declares, if there is one: where an AVI part's frames are.
std::optional<pipeline::FrameRange> declaredRange(const std::optional<split::PartManifest>& manifest);

// What is wrong with `part` (read by split::readPart) as a part of the input of `input` filtered
// with `settings`: no manifest, or each way its manifest differs, after the part's path; empty
// when nothing is.
std::string partProblem(const split::PartVideo& part, const std::optional<split::PartManifest>& manifest,
                        const split::InputFingerprint& input, const std::string& settings);

// Joins command.parts into command.output. Before writing anything, reads every part and throws
// RunError naming each part that cannot be read or is not what its manifest says (another input,
// other settings than most parts, another flimmers, packets changed since), each range of frames
// no part holds and each one two parts hold. Prints a summary on standard error. Returns 0.
int runJoin(const JoinCommand& command);

}  // namespace cli
