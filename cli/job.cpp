#include "cli/job.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <new>

#include "cli/instance_setup.h"
#include "media/av/errors.h"
#include "media/av/warnings.h"
#include "media/files/descriptor_io.h"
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

std::string modulePathOf(const Options& options) {
    return options.modulePath.empty() ? defaultModulePath() : options.modulePath;
}

// An input file opened for reading raw frames, closed on every path out.
class InputDescriptor {
public:
    explicit InputDescriptor(const std::string& path) {
        if (path == "-") {
            fd_ = STDIN_FILENO;
            return;
        }
        fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0) throw media::RunError(path + ": " + std::strerror(errno));
        owned_ = true;
    }
    ~InputDescriptor() {
        if (owned_) close(fd_);
    }
    InputDescriptor(const InputDescriptor&) = delete;
    InputDescriptor& operator=(const InputDescriptor&) = delete;
    int fd() const { return fd_; }

private:
    int fd_ = -1;
    bool owned_ = false;
};

// Puts `settings` and the run's kernel level into the instance; returns the clamp warnings.
std::vector<std::string> configure(host::Instance& instance, const SettingsSnapshot& settings,
                                   const Options& options) {
    std::vector<std::string> warnings = applySettings(instance, settings);
    requestCpuLevel(instance, options.cpuRequest);
    return warnings;
}

// The filter instance of the run and, for a comparison image, a second one in debug mode. The
// clamp warnings are printed once, for the first.
struct Filters {
    Filters(const host::Module& module, const Options& options) : filter(module) {
        for (const std::string& warning : configure(filter, options.settings, options)) media::warn(warning);
        if (!options.compareFrame) return;
        SettingsSnapshot debugSettings = options.settings;
        debugSettings.debug = 1;
        configure(debugView.emplace(module), debugSettings, options);
    }

    host::Instance filter;
    std::optional<host::Instance> debugView;
};

// The input, a raw stream or a video file, opened before any output is made so that a missing
// input is reported first.
struct Input {
    explicit Input(const Options& options) : name(media::inputName(options.input)) {
        if (!options.raw) {
            auto reader = std::make_unique<media::VideoReader>(options.input);
            video = reader.get();
            source = std::move(reader);
            return;
        }
        rawFile.emplace(options.input);
        auto reader = std::make_unique<media::RawReader>(rawFile->fd(), name, options.raw->w, options.raw->h);
        if (options.jobs > 1 && !reader->seekable()) {
            throw media::UsageError("--jobs takes a raw input file readable at any frame; " + name +
                                    " is not");
        }
        source = std::move(reader);
    }

    std::string name;  // in messages
    std::optional<InputDescriptor> rawFile;
    std::unique_ptr<media::FrameSource> source;
    media::VideoReader* video = nullptr;  // the source, when it is a video file
};

// Whether the output is an image sequence, files of its own: image files with a frame number.
bool namesImageSequence(const Options& options) {
    return !options.raw &&
           media::namesImageSequence(media::outputFormatFor(options.output, options.format), options.output);
}

// The files the run writes, under temporary names until commit(): the output (none for standard
// output; an image sequence is files of its own), the statistics and the comparison image when
// asked. None of them may be the input.
struct OutputFiles {
    explicit OutputFiles(const Options& options) {
        media::refuseOutputThatIsInput(options.output, options.input);
        if (!options.statsPath.empty()) media::refuseOutputThatIsInput(options.statsPath, options.input);
        if (options.compareFrame) media::refuseOutputThatIsInput(options.comparePath, options.input);
        if (namesImageSequence(options)) {
            sequence.emplace(options.output, options.existingOutputs);
        } else if (options.output != "-") {
            output.emplace(options.output, options.existingOutputs);
        }
        if (!options.statsPath.empty()) stats.emplace(options.statsPath, options.existingOutputs);
        if (options.compareFrame) compare.emplace(options.comparePath, options.existingOutputs);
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
Sink makeSink(const Options& options, Input& input, const OutputFiles& files, std::int64_t firstWritten) {
    Sink made;
    const std::optional<media::OutputFile>& outputFile = files.output;
    if (options.raw) {
        const int fd = outputFile ? outputFile->fd() : STDOUT_FILENO;
        auto writer =
            std::make_unique<media::RawWriter>(fd, media::outputName(options.output), outputFile.has_value());
        made.raw = writer.get();
        made.sink = std::move(writer);
        return made;
    }
    media::VideoReader* video = input.video;
    // A range has no matching part of the other streams to copy: it is the video alone.
    const AVFormatContext* copyFrom = options.frames ? nullptr : &video->container();
    const media::VideoOutput target{media::outputName(options.output),
                                    files.videoPath(),
                                    options.format,
                                    options.codec,
                                    options.encoderOptions,
                                    firstWritten};
    const media::TimingSource timings = [video, firstWritten](std::int64_t frame) {
        return video->timing(firstWritten + frame);
    };
    auto writer = std::make_unique<media::VideoWriter>(target, video->format(), timings, copyFrom,
                                                       video->videoStream());
    media::VideoWriter* copier = writer.get();
    if (copyFrom != nullptr)
        video->setPacketHandler([copier](AVPacket& packet) { copier->copyPacket(packet); });
    made.sink = std::move(writer);
    return made;
}

// The frames to write: the --frames range, within an input of `frames` frames when that is known.
pipeline::FrameRange framesToWrite(const Options& options, std::optional<std::int64_t> frames) {
    pipeline::FrameRange range = options.frames.value_or(pipeline::FrameRange{0, frames ? *frames - 1 : 0});
    if (frames) range.last = std::min(range.last, *frames - 1);
    return range;
}

// How many frames the run will write, for the progress line; empty when the input does not say.
std::optional<std::int64_t> framesExpected(const Options& options, const media::FrameSource& source) {
    const std::optional<std::int64_t> inputFrames = source.expectedFrames();
    if (!inputFrames || !options.frames) return inputFrames;
    const pipeline::FrameRange range = framesToWrite(options, inputFrames);
    return std::max<std::int64_t>(0, range.last - range.first + 1);
}

bool countsChanges(const Options& options) { return !options.statsPath.empty() || !options.quiet; }

std::unique_ptr<host::Instance> configuredInstance(const host::Module& module, const Options& options) {
    auto filter = std::make_unique<host::Instance>(module);
    configure(*filter, options.settings, options);
    return filter;
}

// A --frames range that gives no frame lies wholly past the input's end: an error, so that no
// empty output is committed.
void checkRangeReached(const Options& options, const pipeline::RunResult& run, std::int64_t inputFrames) {
    if (!options.frames || run.framesOut > 0) return;
    throw media::RunError("--frames " + std::to_string(options.frames->first) + ":" +
                          std::to_string(options.frames->last) + ": the input has " +
                          std::to_string(inputFrames) + " frames, none of them in this range");
}

// One pass through the run's filter, of the --frames range (with its lead-in) or the whole input.
pipeline::RunResult runSerially(const Options& options, Filters& filters, Input& input,
                                media::FrameSink& sink, pipeline::Progress& progress) {
    pipeline::RunRequest request;
    request.compensateLag = options.compensateLag;
    request.compareFrame = options.compareFrame;
    request.countChanges = countsChanges(options);
    std::optional<pipeline::RangeSource> range;
    media::FrameSource* fed = input.source.get();
    if (options.frames) {
        const pipeline::RangePlan plan = planRange(*options.frames, filters.filter.lag());
        fed = &range.emplace(*input.source, plan);
        request.firstFed = plan.firstFed;
        request.keepFrom = options.frames->first;
        request.keepTo = options.frames->last;
    }
    host::Instance* debugView = filters.debugView ? &*filters.debugView : nullptr;
    pipeline::RunResult run = pipeline::runFilter(*fed, sink, filters.filter, debugView, request, progress);
    if (range) checkRangeReached(options, run, range->inputFramesMet());
    return run;
}

// --jobs ranges of the raw input file at once, each worker with an instance of its own.
pipeline::RunResult runInParallel(const Options& options, const host::Module& module, const Input& input,
                                  media::RawWriter& sink, pipeline::Progress& progress) {
    pipeline::ParallelRequest request;
    request.range = framesToWrite(options, input.source->expectedFrames());
    request.jobs = options.jobs;
    request.chunkFrames = options.chunkFrames > 0
                              ? options.chunkFrames
                              : pipeline::chunkFramesFor(options.raw->w, options.raw->h, options.jobs);
    request.countChanges = countsChanges(options);
    const pipeline::InstanceMaker makeInstance = [&module, &options] {
        return configuredInstance(module, options);
    };
    pipeline::RunResult run = pipeline::runInParallel(input.rawFile->fd(), input.name, options.raw->w,
                                                      options.raw->h, makeInstance, request, sink, progress);
    checkRangeReached(options, run, input.source->expectedFrames().value_or(0));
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
void writeReports(const Options& options, const pipeline::RunResult& run, const JobResult& result,
                  std::int64_t firstWritten, OutputFiles& files) {
    if (files.compare) {
        if (!run.comparison) {
            throw media::RunError(options.comparePath + ": there is no frame " +
                                  std::to_string(*options.compareFrame) + " to compare; the video has " +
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
    std::cerr << "flimmers: " << text << "; wrote " << outputName << '\n';
}

// A video output's file format (or --format) and --codec, which FFmpeg must know, and a single
// image, which holds one frame: usage errors before anything is opened.
void checkVideoOutput(const Options& options) {
    if (options.raw) return;
    const AVOutputFormat& format = media::outputFormatFor(options.output, options.format);
    if (!options.codec.empty()) media::encoderFor(options.output, format, options.codec);
    const bool oneFrame = options.frames && options.frames->first == options.frames->last;
    if (media::isImageMuxer(format) && !media::namesImageSequence(format, options.output) && !oneFrame) {
        throw media::UsageError(options.output +
                                ": an image file holds one frame; name a sequence such as frame-%04d" +
                                options.output.substr(options.output.find_last_of('.')) +
                                " or choose one frame with --frames N:N");
    }
}

JobResult filterInput(const Options& options) {
    checkVideoOutput(options);
    host::Module module(modulePathOf(options));
    Filters filters(module, options);
    Input input(options);
    OutputFiles files(options);
    const std::int64_t firstWritten = options.frames ? options.frames->first : 0;
    const Sink sink = makeSink(options, input, files, firstWritten);

    const bool showProgress = !options.quiet && isatty(STDERR_FILENO) != 0;
    pipeline::Progress progress(showProgress, framesExpected(options, *input.source));
    const pipeline::RunResult run = options.jobs > 1
                                        ? runInParallel(options, module, input, *sink.raw, progress)
                                        : runSerially(options, filters, input, *sink.sink, progress);
    const JobResult result = resultOf(run, progress.secondsSoFar());

    writeReports(options, run, result, firstWritten, files);
    files.commit();
    if (!options.quiet) printSummary(result, media::outputName(options.output));
    return result;
}

}  // namespace

void printSettings(const Options& options) {
    host::Module module(modulePathOf(options));
    host::Instance filter(module);
    for (const std::string& warning : applySettings(filter, options.settings)) media::warn(warning);
    if (options.printConfig) std::cout << filter.scriptLine() << '\n';
    if (options.describe) std::cout << filter.description() << '\n';
}

// Frames too large for memory fail wherever the first buffer is wanted; the message names the input.
JobResult runJob(const Options& options) {
    try {
        return filterInput(options);
    } catch (const std::bad_alloc&) {
        throw media::RunError(media::inputName(options.input) + ": out of memory for frames of this size");
    }
}

}  // namespace cli
