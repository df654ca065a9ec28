/*
 * Runs one filtering job from the parsed options, or prints the filter's settings without
 * processing frames. runJob wraps filterInput, which configures the filter, opens the input,
 * creates the outputs and hands source and sink to runFilter. What comes back feeds the totals,
 * the statistics and the comparison image. Files are committed only after everything has been
 * written, so an exception on the way leaves before the first commit.
 */
#include "cli/filter_job.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <memory>
#include <new>
#include <unistd.h>

#include "cli/errors.h"
#include "cli/filter_run.h"
#include "cli/filter_setup.h"
#include "cli/output_file.h"
#include "cli/png_writer.h"
#include "cli/raw_io.h"
#include "cli/video_reader.h"
#include "cli/video_writer.h"
#include "cli/warnings.h"
#include "cli/write_all.h"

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
            // owned_ stays false here, so the destructor leaves standard input open.
            return;
        }
        fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0) throw RunError(path + ": " + std::strerror(errno));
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

// One line per output frame, its index from 0 and its changed pixels: {0, 12} gives "0,0" and then
// "1,12". An empty vector gives empty text.
std::string statsText(const std::vector<std::int64_t>& changed) {
    std::string text;
    for (std::size_t i = 0; i < changed.size(); ++i) {
        text += std::to_string(i);
        text += ',';
        text += std::to_string(changed[i]);
        text += '\n';
    }
    return text;
}

void writeWhole(OutputFile& file, const std::uint8_t* data, std::size_t size) {
    writeAll(file.fd(), file.path(), data, size);
}

void printSummary(const JobResult& result, const std::string& output) {
    // Zero measured seconds report 0.0 instead of dividing by zero; 100 frames in 4 s give 25.0.
    const double fps = result.seconds > 0 ? static_cast<double>(result.frames) / result.seconds : 0.0;
    char text[256];
    std::snprintf(text, sizeof text, "%lld frames in %.1f s (%.1f fps); %lld pixels changed in %lld frames",
                  static_cast<long long>(result.frames), result.seconds, fps,
                  static_cast<long long>(result.changedPixels), static_cast<long long>(result.changedFrames));
    // Goes to standard error because standard output may be carrying the frames.
    std::cerr << "flimmers: " << text << "; wrote " << (output == "-" ? "standard output" : output) << '\n';
}

}  // namespace

void printSettings(const Options& options) {
    host::Module module(modulePathOf(options));
    host::Instance filter(module);
    for (const std::string& warning : applySettings(filter, options.settings)) warn(warning);
    if (options.printConfig) std::cout << filter.scriptLine() << '\n';
    if (options.describe) std::cout << filter.description() << '\n';
}

namespace {

JobResult filterInput(const Options& options) {
    host::Module module(modulePathOf(options));
    host::Instance filter(module);
    for (const std::string& warning : applySettings(filter, options.settings)) warn(warning);
    requestCpuLevel(filter, options.cpuRequest);
    std::optional<host::Instance> debugView;
    // The second instance shares the module and the settings, with debug switched on. Its warnings
    // are dropped because the first instance was given the same settings and has already reported
    // them.
    if (options.compareFrame) {
        debugView.emplace(module);
        FilterSettings debugSettings = options.settings;
        debugSettings.debug = true;
        applySettings(*debugView, debugSettings);
        requestCpuLevel(*debugView, options.cpuRequest);
    }

    // The input first, so that a missing input is reported before any output is made.
    std::optional<InputDescriptor> rawInput;
    // Declared after rawInput, so it is destroyed first, while the descriptor given to the raw
    // reader is still open.
    std::unique_ptr<FrameSource> source;
    // Borrowed from source; it stays null for raw input and is used only on the video path.
    VideoReader* video = nullptr;
    if (options.raw) {
        rawInput.emplace(options.input);
        source = std::make_unique<RawReader>(rawInput->fd(), options.input == "-" ? "standard input" : options.input,
                                             options.raw->w, options.raw->h);
    } else {
        auto reader = std::make_unique<VideoReader>(options.input);
        video = reader.get();
        source = std::move(reader);
    }

    std::optional<OutputFile> outputFile;
    if (options.output != "-") outputFile.emplace(options.output);
    std::optional<OutputFile> statsFile;
    if (!options.statsPath.empty()) statsFile.emplace(options.statsPath);
    std::optional<OutputFile> compareFile;
    if (options.compareFrame) compareFile.emplace(options.comparePath);

    std::unique_ptr<FrameSink> sink;
    if (options.raw) {
        const int fd = outputFile ? outputFile->fd() : STDOUT_FILENO;
        sink = std::make_unique<RawWriter>(fd, outputFile ? options.output : "standard output");
    } else {
        const VideoOutput target{options.output, outputFile->temporaryPath(), options.codec, options.encoderOptions};
        auto writer = std::make_unique<VideoWriter>(target, video->format(), video->timings(), &video->container(),
                                                    video->videoStream());
        VideoWriter* copier = writer.get();
        // Packets the reader hands over go straight to the writer. The captured pointer does not
        // own the writer, so sink has to keep it alive for as long as the source is read.
        video->setPacketHandler([copier](AVPacket& packet) { copier->copyPacket(packet); });
        sink = std::move(writer);
    }

    // The first argument is true only when standard error is a terminal and quiet was not asked
    // for.
    Progress progress(!options.quiet && isatty(STDERR_FILENO) != 0, source->expectedFrames());
    const RunRequest request{options.compensateLag, options.compareFrame};
    RunResult run = runFilter(*source, *sink, filter, debugView ? &*debugView : nullptr, request, progress);

    // Counts per frame become totals: {0, 5, 7} gives 3 frames, 12 changed pixels and 2 changed
    // frames.
    JobResult result;
    result.frames = static_cast<std::int64_t>(run.changedPixels.size());
    for (const std::int64_t changed : run.changedPixels) {
        result.changedPixels += changed;
        if (changed > 0) ++result.changedFrames;
    }
    result.seconds = progress.secondsSoFar();

    if (compareFile) {
        // Output frames count from 0, so asking for frame 100 of a 100-frame video ends here,
        // before any file is committed.
        if (!run.comparison) {
            throw RunError(options.comparePath + ": there is no frame " + std::to_string(*options.compareFrame) +
                           " to compare; the video has " + std::to_string(result.frames) + " frames");
        }
        const std::vector<std::uint8_t> png = encodePng(*run.comparison);
        writeWhole(*compareFile, png.data(), png.size());
    }
    if (statsFile) {
        const std::string text = statsText(run.changedPixels);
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
    // Only a failed allocation is translated; other exceptions pass through unchanged. Unwinding
    // has destroyed filterInput's locals by the time the message is built.
    try {
        return filterInput(options);
    } catch (const std::bad_alloc&) {
        throw RunError((options.input == "-" ? std::string("standard input") : options.input) +
                       ": out of memory for frames of this size");
    }
}

}  // namespace cli
