#include "cli/job.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <memory>
#include <new>
#include <unistd.h>

#include "media/errors.h"
#include "pipeline/run.h"
#include "cli/instance_setup.h"
#include "media/output_file.h"
#include "pipeline/parallel_ranges.h"
#include "media/png_writer.h"
#include "pipeline/range_source.h"
#include "media/raw_io.h"
#include "media/video_reader.h"
#include "media/video_writer.h"
#include "media/warnings.h"
#include "media/write_all.h"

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

void printSummary(const JobResult& result, const std::string& output) {
    const double fps = result.seconds > 0 ? static_cast<double>(result.frames) / result.seconds : 0.0;
    char text[256];
    std::snprintf(text, sizeof text, "%lld frames in %.1f s (%.1f fps); %lld pixels changed in %lld frames",
                  static_cast<long long>(result.frames), result.seconds, fps,
                  static_cast<long long>(result.changedPixels), static_cast<long long>(result.changedFrames));
    std::cerr << "flimmers: " << text << "; wrote " << (output == "-" ? "standard output" : output) << '\n';
}

// The frames to write: the --frames range, within an input of `frames` frames when that is known.
pipeline::FrameRange framesToWrite(const Options& options, std::optional<std::int64_t> frames) {
    pipeline::FrameRange range = options.frames.value_or(pipeline::FrameRange{0, frames ? *frames - 1 : 0});
    if (frames) range.last = std::min(range.last, *frames - 1);
    return range;
}

std::unique_ptr<host::Instance> configuredInstance(const host::Module& module, const Options& options) {
    auto filter = std::make_unique<host::Instance>(module);
    applySettings(*filter, options.settings);
    requestCpuLevel(*filter, options.cpuRequest);
    return filter;
}

}  // namespace

void printSettings(const Options& options) {
    host::Module module(modulePathOf(options));
    host::Instance filter(module);
    for (const std::string& warning : applySettings(filter, options.settings)) media::warn(warning);
    if (options.printConfig) std::cout << filter.scriptLine() << '\n';
    if (options.describe) std::cout << filter.description() << '\n';
}

namespace {

JobResult filterInput(const Options& options) {
    host::Module module(modulePathOf(options));
    host::Instance filter(module);
    for (const std::string& warning : applySettings(filter, options.settings)) media::warn(warning);
    requestCpuLevel(filter, options.cpuRequest);
    std::optional<host::Instance> debugView;
    if (options.compareFrame) {
        debugView.emplace(module);
        SettingsSnapshot debugSettings = options.settings;
        debugSettings.debug = 1;
        applySettings(*debugView, debugSettings);
        requestCpuLevel(*debugView, options.cpuRequest);
    }

    // The input first, so that a missing input is reported before any output is made.
    std::optional<InputDescriptor> rawInput;
    std::unique_ptr<media::FrameSource> source;
    media::RawReader* raw = nullptr;
    media::VideoReader* video = nullptr;
    const std::string inputName = options.input == "-" ? "standard input" : options.input;
    if (options.raw) {
        rawInput.emplace(options.input);
        auto reader = std::make_unique<media::RawReader>(rawInput->fd(), inputName, options.raw->w, options.raw->h);
        raw = reader.get();
        source = std::move(reader);
        if (options.jobs > 1 && !raw->seekable()) {
            throw media::UsageError("--jobs takes a raw input file readable at any frame; " + inputName + " is not");
        }
    } else {
        auto reader = std::make_unique<media::VideoReader>(options.input);
        video = reader.get();
        source = std::move(reader);
    }
    const std::int64_t firstWritten = options.frames ? options.frames->first : 0;

    std::optional<media::OutputFile> outputFile;
    if (options.output != "-") outputFile.emplace(options.output);
    std::optional<media::OutputFile> statsFile;
    if (!options.statsPath.empty()) statsFile.emplace(options.statsPath);
    std::optional<media::OutputFile> compareFile;
    if (options.compareFrame) compareFile.emplace(options.comparePath);

    std::unique_ptr<media::FrameSink> sink;
    media::RawWriter* rawOutput = nullptr;
    if (options.raw) {
        const int fd = outputFile ? outputFile->fd() : STDOUT_FILENO;
        auto writer = std::make_unique<media::RawWriter>(fd, outputFile ? options.output : "standard output", outputFile.has_value());
        rawOutput = writer.get();
        sink = std::move(writer);
    } else {
        // A range has no matching part of the other streams to copy: it is the video alone.
        const AVFormatContext* copyFrom = options.frames ? nullptr : &video->container();
        const media::VideoOutput target{options.output, outputFile->temporaryPath(), options.codec, options.encoderOptions};
        const media::TimingSource timings = [video, firstWritten](std::int64_t frame) { return video->timing(firstWritten + frame); };
        auto writer = std::make_unique<media::VideoWriter>(target, video->format(), timings, copyFrom, video->videoStream());
        media::VideoWriter* copier = writer.get();
        if (copyFrom != nullptr) video->setPacketHandler([copier](AVPacket& packet) { copier->copyPacket(packet); });
        sink = std::move(writer);
    }

    const bool countChanges = statsFile.has_value() || !options.quiet;
    const bool showProgress = !options.quiet && isatty(STDERR_FILENO) != 0;
    const std::optional<std::int64_t> inputFrames = source->expectedFrames();
    std::optional<std::int64_t> expected = inputFrames;
    if (inputFrames && options.frames) {
        const pipeline::FrameRange range = framesToWrite(options, inputFrames);
        expected = std::max<std::int64_t>(0, range.last - range.first + 1);
    }
    pipeline::Progress progress(showProgress, expected);
    pipeline::RunResult run;
    if (options.jobs > 1) {
        pipeline::ParallelRequest request;
        request.range = framesToWrite(options, inputFrames);
        request.jobs = options.jobs;
        request.chunkFrames =
            options.chunkFrames > 0 ? options.chunkFrames : pipeline::chunkFramesFor(options.raw->w, options.raw->h, options.jobs);
        request.countChanges = countChanges;
        const pipeline::InstanceMaker makeInstance = [&module, &options] { return configuredInstance(module, options); };
        run = pipeline::runInParallel(rawInput->fd(), inputName, options.raw->w, options.raw->h, makeInstance, request, *rawOutput,
                            progress);
    } else {
        pipeline::RunRequest request;
        request.compensateLag = options.compensateLag;
        request.compareFrame = options.compareFrame;
        request.countChanges = countChanges;
        std::optional<pipeline::RangeSource> range;
        media::FrameSource* fed = source.get();
        if (options.frames) {
            const pipeline::RangePlan plan = planRange(*options.frames, filter.lag());
            fed = &range.emplace(*source, plan);
            request.firstFed = plan.firstFed;
            request.keepFrom = options.frames->first;
            request.keepTo = options.frames->last;
        }
        run = pipeline::runFilter(*fed, *sink, filter, debugView ? &*debugView : nullptr, request, progress);
    }

    JobResult result;
    result.frames = run.framesOut;
    for (const std::int64_t changed : run.changedPixels) {
        result.changedPixels += changed;
        if (changed > 0) ++result.changedFrames;
    }
    result.seconds = progress.secondsSoFar();

    if (compareFile) {
        if (!run.comparison) {
            throw media::RunError(options.comparePath + ": there is no frame " + std::to_string(*options.compareFrame) +
                           " to compare; the video has " + std::to_string(result.frames) + " frames");
        }
        const std::vector<std::uint8_t> png = media::encodePng(*run.comparison);
        writeWhole(*compareFile, png.data(), png.size());
    }
    if (statsFile) {
        const std::string text = statsText(run.changedPixels, firstWritten);
        writeWhole(*statsFile, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    }

    if (outputFile) outputFile->commit();
    if (statsFile) statsFile->commit();
    if (compareFile) compareFile->commit();
    if (!options.quiet) printSummary(result, options.output);
    return result;
}

}  // namespace

// Frames too large for memory fail wherever the first buffer is wanted; the message names the input.
JobResult runJob(const Options& options) {
    try {
        return filterInput(options);
    } catch (const std::bad_alloc&) {
        throw media::RunError((options.input == "-" ? std::string("standard input") : options.input) +
                       ": out of memory for frames of this size");
    }
}

}  // namespace cli
