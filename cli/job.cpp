#include "cli/job.h"

#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <iostream>
#include <memory>
#include <new>

#include "cli/cluster/part_identity.h"
#include "cli/filter_plan.h"
#include "cli/instance_setup.h"
#include "cli/messages.h"
#include "cli/progress_report.h"
#include "cli/usage_error.h"
#include "media/av/errors.h"
#include "media/files/descriptor_io.h"
#include "media/files/file_descriptor.h"
#include "media/files/image_files.h"
#include "media/files/output_file.h"
#include "media/files/same_file.h"
#include "media/raw/raw_io.h"
#include "media/read/video_reader.h"
#include "media/write/png_writer.h"
#include "media/write/video_writer.h"
#include "pipeline/parallel_ranges.h"
#include "pipeline/range_source.h"
#include "pipeline/run.h"

namespace cli {
namespace {

// Puts `settings` and the run's kernel level into the instance; returns the clamp warnings.
std::vector<std::string> configure(host::Instance& instance, const SettingsSnapshot& settings,
                                   const pipeline::FilterSetup& setup) {
    std::vector<std::string> warnings = applySettings(instance, settings);
    requestCpuLevel(instance, setup.cpuRequest);
    return warnings;
}

// The filter instance of the run and, for a comparison image, a second one in debug mode. The
// clamp warnings are printed once, for the first.
struct Filters {
    Filters(const host::Module& module, const pipeline::FilterPlan& plan) : filter(module) {
        for (const std::string& warning : configure(filter, plan.filter.settings, plan.filter)) warn(warning);
        if (!plan.comparison) return;
        SettingsSnapshot debugSettings = plan.filter.settings;
        debugSettings.debug = 1;
        configure(debugView.emplace(module), debugSettings, plan.filter);
    }

    host::Instance filter;
    std::optional<host::Instance> debugView;
};

// The input, a raw stream or a video file, opened before any output is made so that a missing
// input is reported first.
struct Input {
    explicit Input(const pipeline::FilterPlan& plan) : name(media::inputName(plan.input.path)) {
        if (!plan.input.raw) {
            auto reader = std::make_unique<media::VideoReader>(
                plan.input.path, media::ReadingChoices{plan.input.salvage, plan.input.allowGaps});
            video = reader.get();
            source = std::move(reader);
            return;
        }
        rawFile = media::openInput(plan.input.path);
        auto reader =
            std::make_unique<media::RawReader>(rawFile.fd(), name, plan.input.raw->w, plan.input.raw->h);
        if (plan.inputMustSeek() && !reader->seekable()) throw pipeline::InputNotSeekable(name);
        if (reader->seekable()) knownFrames = reader->expectedFrames();
        source = std::move(reader);
    }

    std::string name;               // in messages
    media::FileDescriptor rawFile;  // a raw input file, closed on every path out
    std::unique_ptr<media::FrameSource> source;
    media::VideoReader* video = nullptr;  // the source, when it is a video file
    // The frames a raw input file holds, exactly, before any is read; a video's header only
    // estimates them.
    std::optional<std::int64_t> knownFrames;
};

// What the input's length shows before any frame is read: a comparison frame or a range past its end.
void refuseFramesPastTheEnd(const pipeline::FilterPlan& plan, const Input& input) {
    if (!input.knownFrames) return;
    const std::int64_t frames = *input.knownFrames;
    if (plan.comparison && plan.comparison->frame >= frames)
        throw pipeline::ComparePastInput(plan.comparison->frame, frames);
    if (plan.range && plan.range->first >= frames) throw pipeline::RangePastInput(*plan.range, frames);
}

// The files the run writes, under temporary names until commit(): the output (none for standard
// output; an image sequence is files of its own), the statistics and the comparison image when
// asked. None of them may be the input.
struct OutputFiles {
    explicit OutputFiles(const pipeline::FilterPlan& plan) {
        const std::string& input = plan.input.path;
        const media::ExistingOutput existing = plan.output.existing;
        media::refuseOutputThatIsInput(plan.output.path, input);
        if (plan.statsPath) media::refuseOutputThatIsInput(*plan.statsPath, input);
        if (plan.comparison) media::refuseOutputThatIsInput(plan.comparison->path, input);
        if (plan.output.kind == pipeline::OutputKind::imageSequence) {
            sequence.emplace(plan.output.path, existing);
        } else if (!plan.output.toStandardOutput()) {
            output.emplace(plan.output.path, existing);
        }
        if (plan.statsPath) stats.emplace(*plan.statsPath, existing);
        if (plan.comparison) compare.emplace(plan.comparison->path, existing);
    }

    // Where the video writer writes the output.
    std::string videoPath() const {
        if (sequence) return sequence->temporaryPattern();
        return output ? output->writePath() : "pipe:1";
    }

    void commit() {
        if (output) output->commit();
        if (sequence) sequence->commit();
        if (stats) stats->commit();
        if (compare) compare->commit();
    }

    std::optional<media::OutputFile> output;
    std::optional<media::ImageSequenceFiles> sequence;
    std::optional<media::OutputFile> stats;
    std::optional<media::OutputFile> compare;
};

struct Sink {
    std::unique_ptr<media::FrameSink> sink;
    media::RawWriter* raw = nullptr;  // the sink, when it writes raw frames
};

// Raw frames or a video, to the output file or standard output; the video gets the input's other
// streams too unless only a range is written.
Sink makeSink(const pipeline::OutputPlan& output, Input& input, const OutputFiles& files,
              std::int64_t firstWritten) {
    Sink made;
    const std::optional<media::OutputFile>& outputFile = files.output;
    if (output.kind == pipeline::OutputKind::raw) {
        const int fd = outputFile ? outputFile->fd() : STDOUT_FILENO;
        auto writer =
            std::make_unique<media::RawWriter>(fd, media::outputName(output.path), outputFile.has_value());
        made.raw = writer.get();
        made.sink = std::move(writer);
        return made;
    }
    media::VideoReader* video = input.video;
    const AVFormatContext* copyFrom = output.copiesOtherStreams ? &video->container() : nullptr;
    media::VideoOutput target;
    target.name = media::outputName(output.path);
    target.writePath = files.videoPath();
    target.format = output.format;
    target.codec = output.codec;
    target.options = output.encoderOptions;
    target.muxerOptions = output.muxerOptions;
    target.experimental = output.experimental;
    // Like FFmpeg's image writer, a sequence is numbered from 1, or from the input sequence's first
    // number; a range's files have the numbers of its frames in the whole run.
    const std::int64_t startNumber = output.startNumber.value_or(video->firstNumber().value_or(1));
    target.firstNumber = startNumber + firstWritten;
    made.sink = std::make_unique<media::VideoWriter>(target, video->format(), copyFrom, video->videoStream());
    return made;
}

// The frames to write: the plan's range, within an input of `frames` frames when that is known.
pipeline::FrameRange framesToWrite(const pipeline::FilterPlan& plan, std::optional<std::int64_t> frames) {
    pipeline::FrameRange range = plan.range.value_or(pipeline::FrameRange{0, frames ? *frames - 1 : 0});
    if (frames) range.last = std::min(range.last, *frames - 1);
    return range;
}

// How many frames the run will write, for the progress line; empty when the input does not say.
std::optional<std::int64_t> framesExpected(const pipeline::FilterPlan& plan,
                                           const media::FrameSource& source) {
    const std::optional<std::int64_t> inputFrames = source.expectedFrames();
    if (!inputFrames || !plan.range) return inputFrames;
    const pipeline::FrameRange range = framesToWrite(plan, inputFrames);
    return std::max<std::int64_t>(0, range.last - range.first + 1);
}

std::unique_ptr<host::Instance> configuredInstance(const host::Module& module,
                                                   const pipeline::FilterSetup& setup) {
    auto filter = std::make_unique<host::Instance>(module);
    configure(*filter, setup.settings, setup);
    return filter;
}

// A range that gives no frame lies wholly past the input's end: an error, so that no empty output
// is committed.
void checkRangeReached(const pipeline::FilterPlan& plan, const pipeline::RunResult& run,
                       std::int64_t inputFrames) {
    if (!plan.range || run.framesOut > 0) return;
    throw pipeline::RangePastInput(*plan.range, inputFrames);
}

// One pass through the run's filter, of the plan's range (with its lead-in) or the whole input.
pipeline::RunResult runSerially(const pipeline::FilterPlan& plan, Filters& filters, Input& input,
                                media::FrameSink& sink, pipeline::Progress& progress) {
    pipeline::RunRequest request;
    request.compensateLag = plan.filter.compensateLag;
    if (plan.comparison) request.compareFrame = plan.comparison->frame;
    request.countChanges = plan.countsChanges();
    std::optional<pipeline::RangeSource> range;
    media::FrameSource* fed = input.source.get();
    if (plan.range) {
        const pipeline::RangePlan feed = planRange(*plan.range, filters.filter.lag());
        fed = &range.emplace(*input.source, feed);
        request.firstFed = feed.firstFed;
        request.keepFrom = plan.range->first;
        request.keepTo = plan.range->last;
    }
    host::Instance* debugView = filters.debugView ? &*filters.debugView : nullptr;
    pipeline::RunResult run = pipeline::runFilter(*fed, sink, filters.filter, debugView, request, progress);
    if (range) checkRangeReached(plan, run, range->inputFramesMet());
    return run;
}

// Chunks of the raw input file at once, each worker with an instance of its own.
pipeline::RunResult runInParallel(const pipeline::FilterPlan& plan, const pipeline::ParallelRun& parallel,
                                  const host::Module& module, const Input& input, media::RawWriter& sink,
                                  pipeline::Progress& progress) {
    pipeline::ParallelRequest request;
    request.range = framesToWrite(plan, input.source->expectedFrames());
    request.jobs = parallel.jobs;
    request.chunkFrames = parallel.chunkFrames;
    request.countChanges = plan.countsChanges();
    const pipeline::InstanceMaker makeInstance = [&module, &plan] {
        return configuredInstance(module, plan.filter);
    };
    pipeline::RunResult run =
        pipeline::runInParallel(input.rawFile.fd(), input.name, plan.input.raw->w, plan.input.raw->h,
                                makeInstance, request, sink, progress);
    checkRangeReached(plan, run, input.source->expectedFrames().value_or(0));
    return run;
}

JobResult resultOf(const pipeline::RunResult& run, double seconds) {
    JobResult result;
    result.frames = run.framesOut;
    for (const std::int64_t changed : run.changedPixels) result.changedPixels += changed;
    result.seconds = seconds;
    return result;
}

std::string statsText(const std::vector<std::int64_t>& changed, std::int64_t firstFrame) {
    std::string text;
    for (std::size_t i = 0; i < changed.size(); ++i) {
        text += std::to_string(firstFrame + static_cast<std::int64_t>(i));
        text += ',';
        text += std::to_string(changed[i]);
        text += '\n';
    }
    return text;
}

void writeWhole(media::OutputFile& file, const std::uint8_t* data, std::size_t size) {
    media::writeAll(file.fd(), file.path(), data, size);
}

// The comparison image and the statistics, into their files, still under temporary names.
void writeReports(const pipeline::FilterPlan& plan, const pipeline::RunResult& run, const JobResult& result,
                  std::int64_t firstWritten, OutputFiles& files) {
    if (files.compare) {
        if (!run.comparison) throw pipeline::ComparePastInput(plan.comparison->frame, result.frames);
        const std::vector<std::uint8_t> png = media::encodePng(*run.comparison);
        writeWhole(*files.compare, png.data(), png.size());
    }
    if (files.stats) {
        const std::string text = statsText(run.changedPixels, firstWritten);
        writeWhole(*files.stats, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    }
}

// Progress and the summary, unless quiet: nothing but frames goes where the frames go.
bool reports(const pipeline::FilterPlan& plan) {
    return !plan.quiet && !(plan.output.toStandardOutput() && standardErrorIsStandardOutput());
}

ProgressStyle progressStyle(const pipeline::FilterPlan& plan) {
    ProgressStyle style;
    if (!reports(plan)) return style;
    style.plainEverySeconds = plan.plainProgressSeconds;
    style.show = style.plainEverySeconds || isatty(STDERR_FILENO) != 0;
    return style;
}

// With --salvage: how many frames the decoder concealed or lost, where the container was
// damaged, and where each was (the first few).
void reportDamage(const media::VideoReader& video) {
    const std::vector<media::DamagedFrame>& damaged = video.damaged();
    if (damaged.empty()) return;
    const auto count = [&damaged](media::Damage kind) {
        return std::count_if(damaged.begin(), damaged.end(),
                             [kind](const media::DamagedFrame& d) { return d.kind == kind; });
    };
    const std::int64_t places = count(media::Damage::container);
    std::string text =
        video.name() + ": damaged video data: " + counted(count(media::Damage::concealed), "frame") +
        " concealed, " + counted(count(media::Damage::lost), "frame") + " lost" +
        (places > 0 ? ", the container damaged in " + counted(places, "place") : std::string()) + ":";
    constexpr std::size_t listed = 10;
    for (std::size_t i = 0; i < damaged.size() && i < listed; ++i) {
        const media::DamagedFrame& d = damaged[i];
        text += std::string(i == 0 ? " " : "; ") + media::placeText(d) + ": " + d.reason;
    }
    if (damaged.size() > listed) text += "; and " + std::to_string(damaged.size() - listed) + " more";
    warn(text);
}

}  // namespace

JobResult runFilterPlan(const pipeline::FilterPlan& plan) {
    host::Module module(plan.filter.modulePath);
    Filters filters(module, plan);
    Input input(plan);
    refuseFramesPastTheEnd(plan, input);
    OutputFiles files(plan);
    const std::int64_t firstWritten = plan.range ? plan.range->first : 0;
    const Sink sink = makeSink(plan.output, input, files, firstWritten);

    const ProgressStyle style = progressStyle(plan);
    ProgressReport progress(style, framesExpected(plan, *input.source),
                            std::int64_t{input.source->width()} * input.source->height());
    const auto* parallel = std::get_if<pipeline::ParallelRun>(&plan.mode);
    const pipeline::RunResult run = parallel != nullptr
                                        ? runInParallel(plan, *parallel, module, input, *sink.raw, progress)
                                        : runSerially(plan, filters, input, *sink.sink, progress);
    const JobResult result = resultOf(run, progress.secondsSoFar());

    writeReports(plan, run, result, firstWritten, files);
    files.commit();
    if (reports(plan))
        say(summaryLine(result.frames, result.changedPixels, result.seconds,
                        media::outputName(plan.output.path)));
    if (input.video != nullptr) reportDamage(*input.video);
    return result;
}

void printSettings(const PrintSettingsCommand& command) {
    host::Module module(modulePath(command.modulePath));
    host::Instance filter(module);
    for (const std::string& warning : applySettings(filter, command.settings)) warn(warning);
    if (command.scriptLine) std::cout << filter.scriptLine() << '\n';
    if (command.description) std::cout << filter.description() << '\n';
}

// Frames too large for memory fail wherever the first buffer is wanted; the message names the input.
// A part's manifest names the input as it was when the run began.
JobResult runJob(const FilterCommand& command) {
    const pipeline::FilterPlan plan = planFilter(command);
    std::optional<split::InputFingerprint> input;
    if (command.manifest) {
        if (plan.output.kind != pipeline::OutputKind::container)
            throw UsageError("--manifest describes a part in a video file, not images");
        input = split::fingerprintInput(command.input);
    }
    JobResult result;
    try {
        result = runFilterPlan(plan);
    } catch (const std::bad_alloc&) {
        throw media::RunError(media::inputName(plan.input.path) + ": out of memory for frames of this size");
    }
    if (input) writePartManifest(command, *input, result.frames);
    return result;
}

}  // namespace cli
