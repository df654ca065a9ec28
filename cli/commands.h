// The command line parsed: one typed value per command. A filter run (`flimmers INPUT OUTPUT`),
// the demo, printing the settings (--print-config, --describe), the cluster commands plan,
// join and submit (cluster_options.h), and the tuning page. main runs whichever one the words name.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "cli/cluster/cluster_options.h"
#include "media/files/output_file.h"
#include "media/write/encoder_choice.h"
#include "module/settings.h"
#include "pipeline/range_source.h"

namespace cli {

struct RawSize {
    std::int32_t w = 0;
    std::int32_t h = 0;
};

// --compare N FILE.png
struct CompareRequest {
    std::int64_t frame = 0;
    std::string path;
};

// flimmers INPUT OUTPUT [options]: the filter run, its options as given (filter_plan.h makes the
// run's plan of them).
struct FilterCommand {
    std::string input;   // "-" with --raw: standard input
    std::string output;  // "-": standard output (raw frames, or the container --format names)
    media::ExistingOutput existingOutputs = media::ExistingOutput::replace;  // --no-overwrite: refuse
    std::optional<RawSize> raw;
    bool compensateLag = true;
    SettingsSnapshot settings = defaultSettings();  // then --config, then the single settings options
    std::optional<CompareRequest> compare;
    std::string statsPath;
    std::string format;  // --format: OUTPUT's container, empty for its extension's
    std::string codec;
    media::EncoderOptions encoderOptions;
    media::EncoderOptions muxerOptions;          // --muxer-option
    bool allowExperimental = false;              // FFmpeg's strict=-2, for the encoder and the muxer
    std::string modulePath;                      // empty: flimmers.so beside the executable
    std::uint8_t cpuRequest = 0;                 // the record's cpuRequest: 0 for the best level the CPU runs
    std::optional<pipeline::FrameRange> frames;  // empty: every frame
    bool manifest = false;                       // write OUTPUT.manifest, for join (split/part_manifest.h)
    int jobs = 1;                                // ranges filtered at once (raw file input only)
    std::int64_t chunkFrames = 0;                // frames per range with --jobs; 0: from a memory budget
    bool quiet = false;
    bool salvage = false;                     // --salvage: damaged video data is decoded past, and reported
    bool allowGaps = false;                   // --allow-gaps: an input sequence's numbers may have gaps
    std::optional<std::int64_t> startNumber;  // --start-number: an output sequence's first number
    bool plainProgress = false;               // --progress plain: a line every progressSeconds, for a log
    int progressSeconds = 10;
};

// flimmers demo [DIR]: the run's settings, module and quiet come from the filter options.
struct DemoCommand {
    std::string dir;  // empty: a fresh ./flimmers-demo
    FilterCommand run;
};

// --print-config, --describe: the settings as the filter takes them.
struct PrintSettingsCommand {
    SettingsSnapshot settings = defaultSettings();
    std::string modulePath;
    bool scriptLine = false;
    bool description = false;
};

// flimmers tune IN [filter options]: the page for choosing the settings on IN.
struct TuneCommand {
    std::string input;
    SettingsSnapshot settings = defaultSettings();  // the page's settings to begin with
    std::string modulePath;
    std::uint8_t cpuRequest = 0;
    std::string address = "127.0.0.1";  // --bind
    int port = 0;                       // 0: a free one
    bool openBrowser = true;
    int cacheMegabytes = 1024;  // decoded frames kept around the frame shown
};

using Command = std::variant<FilterCommand, DemoCommand, PrintSettingsCommand, PlanCommand, JoinCommand,
                             SubmitCommand, TuneCommand>;

}  // namespace cli
