// A filter run planned before anything is opened: the filter's setup, where the frames come from,
// where they go and as what, which frames, how many are filtered at once, and the reports. The
// command builds the plan once from its arguments; the run reads the plan and nothing else.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "engine/instance_data.h"
#include "media/av/errors.h"
#include "media/files/output_file.h"
#include "media/write/encoder_choice.h"
#include "pipeline/range_source.h"

namespace pipeline {

// The filter module and what each instance of it is given.
struct FilterSetup {
    std::string modulePath;
    SettingsSnapshot settings{};
    std::uint8_t cpuRequest = 0;  // the record's cpuRequest: 0 for the best level the CPU runs
    bool compensateLag = true;
};

struct FrameSize {
    std::int32_t w = 0;
    std::int32_t h = 0;
};

struct InputPlan {
    std::string path;              // "-": standard input (raw frames only)
    std::optional<FrameSize> raw;  // packed BGRA frames of this size; none: a video file
    bool salvage = false;          // damaged video data is decoded past, not a failure
    bool allowGaps = false;        // an image sequence's numbers may have gaps
};

enum class OutputKind {
    container,      // a video file, or a container on standard output
    imageSequence,  // one image file per frame, numbered from startNumber (else the input
                    // sequence's first number, else 1) on by the frame's index
    singleImage,    // one image file, of the range's one frame
    raw,            // packed BGRA frames
};

// Why the container is the one it is: named for the output, or its path's extension.
enum class FormatReason { named, extension };

struct OutputPlan {
    std::string path;  // "-": standard output
    OutputKind kind = OutputKind::container;
    const AVOutputFormat* format = nullptr;  // every kind but raw
    FormatReason formatReason = FormatReason::extension;
    std::string codec;  // an encoder or codec name; empty: the container's encoder
    media::EncoderOptions encoderOptions;
    media::EncoderOptions muxerOptions;
    bool experimental = false;  // the encoder and muxer take what FFmpeg calls experimental
    media::ExistingOutput existing = media::ExistingOutput::replace;
    bool copiesOtherStreams = false;  // the input's other streams follow the video: a whole run's video
    std::optional<std::int64_t> startNumber;  // an image sequence's number for the input's frame 0

    bool toStandardOutput() const { return path == "-"; }
};

// One pass through one filter instance, of the range (fed from its lead-in on) or the whole input.
struct SerialRun {};

// Chunks of a raw input file, readable at any frame, on `jobs` workers, each with an instance.
struct ParallelRun {
    int jobs = 2;
    std::int64_t chunkFrames = 0;
};

using RunMode = std::variant<SerialRun, ParallelRun>;

// Output frame `frame` as three panels (input, output, debug view) in a PNG at `path`.
struct ComparisonPlan {
    std::int64_t frame = 0;
    std::string path;
};

struct FilterPlan {
    FilterSetup filter;
    InputPlan input;
    OutputPlan output;
    std::optional<FrameRange> range;  // the frames written; none: every frame
    RunMode mode;
    std::optional<ComparisonPlan> comparison;
    std::optional<std::string> statsPath;  // one line per frame written: index, pixels changed
    bool quiet = false;                    // no progress and no summary
    // A progress line every so many seconds, for a log; none: one line redrawn on a terminal.
    std::optional<int> plainProgressSeconds;

    bool countsChanges() const { return statsPath || !quiet; }
    // A parallel run reads its chunks wherever they start.
    bool inputMustSeek() const { return std::holds_alternative<ParallelRun>(mode); }
};

// The run's failures that only the opened input shows.

// A parallel run's input cannot be read at any frame (a pipe, a terminal).
struct InputNotSeekable : media::RunError {
    explicit InputNotSeekable(std::string inputName)
        : media::RunError(inputName + ": cannot be read at any frame"), name(std::move(inputName)) {}
    std::string name;
};

// The range gives no frame: it lies wholly past the input's end, which has `inputFrames`.
struct RangePastInput : media::RunError {
    RangePastInput(FrameRange asked, std::int64_t frames)
        : media::RunError("frames " + std::to_string(asked.first) + " to " + std::to_string(asked.last) +
                          ": the input has " + std::to_string(frames) + " frames"),
          range(asked),
          inputFrames(frames) {}
    FrameRange range;
    std::int64_t inputFrames;
};

// The comparison's frame is not in the input, which has `inputFrames`.
struct ComparePastInput : media::RunError {
    ComparePastInput(std::int64_t asked, std::int64_t frames)
        : media::RunError("there is no frame " + std::to_string(asked) + " to compare; the input has " +
                          std::to_string(frames) + " frames"),
          frame(asked),
          inputFrames(frames) {}
    std::int64_t frame;
    std::int64_t inputFrames;
};

}  // namespace pipeline
