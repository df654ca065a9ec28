// What a split run can join exactly, checked before any range runs: an output container that
// keeps each part's packets with their own times (Matroska, WebM, MP4, QuickTime) or their places
// (AVI, when every frame stands alone), and an input whose frames the parts' times can be found in.
#pragma once

#include <string>
#include <utility>

#include "media/av/errors.h"
#include "media/read/frame_index.h"
#include "media/write/encoder_choice.h"

namespace split {

// The output's container cannot hold the parts joined as a whole run writes them: not at all, or
// (AVI) not with frames that depend on others.
struct UnjoinableOutput : media::RunError {
    UnjoinableOutput(std::string outputPath, std::string formatName, bool dependentFrames)
        : media::RunError(outputPath + ": parts in " + formatName + " cannot be joined exactly" +
                          (dependentFrames ? " when frames depend on others" : "")),
          path(std::move(outputPath)),
          format(std::move(formatName)),
          framesDepend(dependentFrames) {}
    std::string path;
    std::string format;  // FFmpeg's name of the container
    bool framesDepend;   // the container takes parts whose every frame stands alone
};

// The input's video packets carry no distinct times, so a part's frames cannot be found in it.
struct UntimedInput : media::RunError {
    explicit UntimedInput(std::string inputPath)
        : media::RunError(inputPath +
                          ": its video packets carry no distinct times, so the frames of the parts cannot "
                          "be found in it"),
          path(std::move(inputPath)) {}
    std::string path;
};

// How the parts are encoded: the run's --codec (empty: the container's default) and encoder options.
struct PartCoding {
    std::string codec;
    media::EncoderOptions options;
};

// Throws UnjoinableOutput for an `output` (its container that of formatName, else of its
// extension) whose parts, encoded as `coding` says, cannot be joined exactly, and what
// media::outputFormatFor throws.
void refuseUnjoinableOutput(const std::string& output, const std::string& formatName = {},
                            const PartCoding& coding = {});

// Throws UntimedInput when `index` (of `input`) holds no frame times.
void refuseUntimedInput(const std::string& input, const media::FrameIndex& index);

}  // namespace split
