// The command line's options, parsed with CLI11 from one description of each option; the six
// numeric filter settings come from the table in module/settings.h, with their ranges and
// defaults in --help.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "cli/cluster/cluster_options.h"
#include "cli/settings.h"
#include "media/files/output_file.h"
#include "media/write/encoder_choice.h"
#include "pipeline/range_source.h"

namespace cli {

struct RawSize {
    std::int32_t w = 0;
    std::int32_t h = 0;
};

struct Options {
    std::string input;   // "-" with --raw: standard input
    std::string output;  // "-": standard output (raw frames, or the container --format names)
    media::ExistingOutput existingOutputs = media::ExistingOutput::replace;  // --no-overwrite: refuse
    std::optional<RawSize> raw;
    bool compensateLag = true;
    SettingsSnapshot settings;  // defaults, then --config, then the single settings options
    bool printConfig = false;
    bool describe = false;
    std::optional<std::int64_t> compareFrame;
    std::string comparePath;
    std::string statsPath;
    std::string format;  // --format: OUTPUT's container, empty for its extension's
    std::string codec;
    media::EncoderOptions encoderOptions;
    std::string modulePath;                      // empty: flimmers.so beside the executable
    std::uint8_t cpuRequest = 0;                 // the record's cpuRequest: 0 for the best level the CPU runs
    std::optional<pipeline::FrameRange> frames;  // empty: every frame
    int jobs = 1;                                // ranges filtered at once (raw file input only)
    std::int64_t chunkFrames = 0;                // frames per range with --jobs; 0: from a memory budget
    bool quiet = false;
    bool demo = false;
    std::string demoDir;     // empty: a fresh ./flimmers-demo
    ClusterOptions cluster;  // plan, join or submit, when one is named
};

// Parses the arguments. Returns nothing after printing --help or --version to standard output;
// throws UsageError for a command line that cannot be run. What only FFmpeg can judge (the
// output's file format, --format, --codec) is the job's to check.
std::optional<Options> parseOptions(int argc, const char* const* argv);

// Reads "WxH" (both at least 1, a frame the filter can take). Throws UsageError.
RawSize parseRawSize(const std::string& text);

// Reads "START:END" (0 <= START <= END). Throws UsageError.
pipeline::FrameRange parseFrameRange(const std::string& text);

}  // namespace cli
