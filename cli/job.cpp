#include "cli/job.h"

#include <unistd.h>
#include <cstdio>
#include <iostream>
#include <memory>
#include <new>

#include "cli/filter_plan.h"
#include "cli/instance_setup.h"
#include "cli/messages.h"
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
            auto reader = std::make_unique<media::VideoReader>(plan.input.path);
            video = reader.get();
            source = std::move(reader);
            return;
        }
        rawFile = media::openInput(plan.input.path);
        auto reader =
            std::make_unique<media::RawReader>(rawFile.fd(), name, plan.input.raw->w, plan.input.raw->h);
        if (plan.inputMustSeek() && !reader->seekable()) throw pipeline::InputNotSeekable(name);
        source = std::move(reader);
    }

    std::string name;               // in messages
    media::FileDescriptor rawFile;  // a raw input file, closed on every path out
    std::unique_ptr<media::FrameSource> source;
    media::VideoReader* video = nullptr;  // the source, when it is a video file
};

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
    target.firstFrame = firstWritten;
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
    for (const std::int64_t changed : run.changedPixels) {
        result.changedPixels += changed;
        if (changed > 0) ++result.changedFrames;
    }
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
        if (!run.comparison) {
            throw media::RunError(plan.comparison->path + ": there is no frame " +
                                  std::to_string(plan.comparison->frame) + " to compare; the video has " +
                                  std::to_string(result.frames) + " frames");
        }
        const std::vector<std::uint8_t> png = media::encodePng(*run.comparison);
        writeWhole(*files.compare, png.data(), png.size());
    }
    if (files.stats) {
        const std::string text = statsText(run.changedPixels, firstWritten);
        writeWhole(*files.stats, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    }
}

void printSummary(const JobResult& result, const std::string& outputName) {
    const double fps = result.seconds > 0 ? static_cast<double>(result.frames) / result.seconds : 0.0;
    char text[256];
    std::snprintf(text, sizeof text, "%lld frames in %.1f s (%.1f fps); %lld pixels changed in %lld frames",
                  static_cast<long long>(result.frames), result.seconds, fps,
                  static_cast<long long>(result.changedPixels), static_cast<long long>(result.changedFrames));
    say(std::string(text) + "; wrote " + outputName);
}

}  // namespace

JobResult runFilterPlan(const pipeline::FilterPlan& plan) {
    host::Module module(plan.filter.modulePath);
    Filters filters(module, plan);
    Input input(plan);
    OutputFiles files(plan);
    const std::int64_t firstWritten = plan.range ? plan.range->first : 0;
    const Sink sink = makeSink(plan.output, input, files, firstWritten);

    const bool showProgress = !plan.quiet && isatty(STDERR_FILENO) != 0;
    pipeline::Progress progress(showProgress, framesExpected(plan, *input.source));
    const auto* parallel = std::get_if<pipeline::ParallelRun>(&plan.mode);
    const pipeline::RunResult run = parallel != nullptr
                                        ? runInParallel(plan, *parallel, module, input, *sink.raw, progress)
                                        : runSerially(plan, filters, input, *sink.sink, progress);
    const JobResult result = resultOf(run, progress.secondsSoFar());

    writeReports(plan, run, result, firstWritten, files);
    files.commit();
    if (!plan.quiet) printSummary(result, media::outputName(plan.output.path));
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
JobResult runJob(const FilterCommand& command) {
    const pipeline::FilterPlan plan = planFilter(command);
    try {
        return runFilterPlan(plan);
    } catch (const std::bad_alloc&) {
        throw media::RunError(media::inputName(plan.input.path) + ": out of memory for frames of this size");
    }
}

}  // namespace cli
