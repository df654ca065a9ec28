/*
 * Settles the output first and everything else after it, because the check of --start-number needs
 * the output's kind. planOutput returns early for raw frames and otherwise looks up the file
 * format, which videoKind sorts into sequence, container or single image. Refusals leave as
 * exceptions, so the caller gets a whole plan or none.
 */
#include "cli/filter_plan.h"

#include <filesystem>

#include "cli/instance_setup.h"
#include "cli/usage_error.h"
#include "media/files/image_files.h"
#include "pipeline/parallel_ranges.h"

namespace cli {
namespace {

// The sequence test has to come before the one-frame rule: an image muxer writing numbered files
// would otherwise be refused whenever --frames is absent or spans several frames.
pipeline::OutputKind videoKind(const FilterCommand& c, const AVOutputFormat& format) {
    if (media::namesImageSequence(format, c.output)) return pipeline::OutputKind::imageSequence;
    if (!media::isImageMuxer(format)) return pipeline::OutputKind::container;
    // Both ends of the range are included, so 5:5 is one frame and 5:6 is two. Without --frames
    // the length is not known here and counts as more than one.
    const bool oneFrame = c.frames && c.frames->first == c.frames->last;
    if (!oneFrame) {
        const std::size_t dot = c.output.find_last_of('.');
        throw UsageError(c.output + ": an image file holds one frame; name a sequence such as frame-%04d" +
                         (dot == std::string::npos ? std::string() : c.output.substr(dot)) +
                         " or choose one frame with --frames N:N");
    }
    return pipeline::OutputKind::singleImage;
}

pipeline::OutputPlan planOutput(const FilterCommand& c) {
    pipeline::OutputPlan output;
    output.path = c.output;
    output.existing = c.existingOutputs;
    if (c.raw) {
        // Raw frames under a video file's name would be taken for one and fail to open as one.
        const AVOutputFormat* named = media::videoFormatNamedBy(c.output);
        // A name that points to no known video format gives null and passes, as does one that
        // means rawvideo. For clip.mp4 the message proposes clip.raw.
        if (named != nullptr && std::string(named->name) != "rawvideo") {
            throw UsageError(c.output + ": names a file of the format " + named->long_name +
                             ", but --raw writes raw BGRA frames; name it for raw frames (such as " +
                             std::filesystem::path(c.output).replace_extension(".raw").string() +
                             "), or leave out --raw");
        }
        output.kind = pipeline::OutputKind::raw;
        return output;
    }
    const AVOutputFormat& format = media::outputFormatFor(c.output, c.format);
    // The result is dropped on purpose: the call is made for what it throws, so that an unusable
    // --codec ends the command before anything is opened.
    if (!c.codec.empty()) media::encoderFor(c.output, format, c.codec);
    output.format = &format;
    output.formatReason =
        c.format.empty() ? pipeline::FormatReason::extension : pipeline::FormatReason::named;
    output.kind = videoKind(c, format);
    output.startNumber = c.startNumber;
    output.codec = c.codec;
    output.encoderOptions = c.encoderOptions;
    output.muxerOptions = c.muxerOptions;
    output.experimental = c.allowExperimental;
    // A range has no matching part of the other streams to copy: it is the video alone.
    output.copiesOtherStreams = !c.frames;
    return output;
}

// More than one job without a chunk size reads c.raw unchecked, which holds only because --jobs
// comes with --raw. A chunkFrames of 0 means that the size is worked out from the frame size and
// the number of jobs.
pipeline::RunMode planMode(const FilterCommand& c) {
    if (c.jobs <= 1) return pipeline::SerialRun{};
    const std::int64_t chunk =
        c.chunkFrames > 0 ? c.chunkFrames : pipeline::chunkFramesFor(c.raw->w, c.raw->h, c.jobs);
    return pipeline::ParallelRun{c.jobs, chunk};
}

}  // namespace

pipeline::FilterPlan planFilter(const FilterCommand& c) {
    pipeline::FilterPlan plan;
    plan.output = planOutput(c);
    // This also refuses --start-number together with --raw, since the kind is then raw.
    if (c.startNumber && plan.output.kind != pipeline::OutputKind::imageSequence)
        throw UsageError("--start-number numbers the files of an image sequence, and " + c.output +
                         " is none");
    plan.filter = {modulePath(c.modulePath), c.settings, c.cpuRequest, c.compensateLag};
    plan.input.path = c.input;
    if (c.raw) plan.input.raw = pipeline::FrameSize{c.raw->w, c.raw->h};
    plan.input.salvage = c.salvage;
    plan.input.allowGaps = c.allowGaps;
    plan.range = c.frames;
    plan.mode = planMode(c);
    if (c.compare) plan.comparison = pipeline::ComparisonPlan{c.compare->frame, c.compare->path};
    if (!c.statsPath.empty()) plan.statsPath = c.statsPath;
    plan.quiet = c.quiet;
    if (c.plainProgress) plan.plainProgressSeconds = c.progressSeconds;
    return plan;
}

}  // namespace cli
