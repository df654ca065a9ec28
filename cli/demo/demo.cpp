/*
 * Runs the filter over a synthetic clip whose specks are known exactly and reports how well it
 * did. runDemo picks the directory, encodes the clip to a real file, hands that file to runJob as
 * an ordinary filter run, then decodes the result and compares it pixel by pixel with frames
 * computed afresh from the same DemoClip. Nothing but the files passes between these steps, so
 * they must run in this order. Inside specks the output is judged against the clean scene, and
 * outside them against the input.
 */
#include "cli/demo/demo.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <system_error>

#include "cli/demo/demo_clip.h"
#include "cli/job.h"
#include "engine/pixel.h"
#include "media/av/errors.h"
#include "media/files/output_file.h"
#include "media/picture/bgra_converter.h"
#include "media/picture/scaler_setup.h"
#include "media/read/video_reader.h"
#include "media/write/video_writer.h"

namespace cli {
namespace {

namespace fs = std::filesystem;

// A speck counts as removed when every one of its pixels comes out within this many levels of the
// clean scene in blue, green and red: less than the jump the filter needs to see a flimmer.
constexpr int removedTolerance = 16;

// A directory named by the caller may exist already and is used as it is, with missing parents
// made. Without a name, the first free one of flimmers-demo, flimmers-demo-2, flimmers-demo-3 is
// created in the current directory.
fs::path demoDirectory(const std::string& dir) {
    std::error_code error;
    if (!dir.empty()) {
        fs::create_directories(dir, error);
        if (error) throw media::RunError(dir + ": " + error.message());
        return dir;
    }
    for (int n = 1;; ++n) {
        const fs::path candidate = n == 1 ? "flimmers-demo" : "flimmers-demo-" + std::to_string(n);
        // create_directory returns false without an error when the directory is already there,
        // which moves on to the next number. A real error has to end the loop, or a read-only
        // directory would keep it counting for ever.
        if (fs::create_directory(candidate, error)) return candidate;
        if (error) throw media::RunError(candidate.string() + ": " + error.message());
    }
}

// The file is declared before the writer, so it outlives it. The clip's pixels are blue, green,
// red and an unused byte, hence BGR0.
void writeClip(const DemoClip& clip, const std::string& path) {
    media::OutputFile file(path);
    media::VideoFormat format;
    format.w = DemoClip::width;
    format.h = DemoClip::height;
    format.timeBase = AVRational{1, DemoClip::framesPerSecond};
    format.frameRate = AVRational{DemoClip::framesPerSecond, 1};
    format.sourcePixelFormat = AV_PIX_FMT_BGR0;
    media::VideoWriter writer(media::VideoOutput{path, file.writePath(), nullptr, "", {}, 0, {}, false},
                              format, nullptr, -1);
    media::MuxAtOnce muxing(writer);
    // With a time base of 1/25 second, frame i starts at tick i and lasts one tick, so frame 25
    // starts at one second.
    for (std::int64_t i = 0; i < DemoClip::frameCount; ++i) writer.write(clip.frame(i), {i, 1}, muxing);
    // The order matters: finish ends the stream, close lets go of the file at writePath, and only
    // then is the file committed. An exception before that leaves it uncommitted.
    writer.finish(muxing);
    writer.close();
    file.commit();
}

// The largest difference over blue, green and red; the fourth byte carries no colour and is
// ignored. The bytes widen to int before the subtraction, so 10 against 250 gives 240 and does not
// wrap.
int channelDifference(const std::uint8_t* a, const std::uint8_t* b) {
    return std::max({std::abs(a[0] - b[0]), std::abs(a[1] - b[1]), std::abs(a[2] - b[2])});
}

// A repair blends three pixels either side of the repaired one in its row, and the row above
// and below.
bool withinReach(const Speck& speck, std::int32_t x, std::int32_t y) {
    // A box, not a disc: a speck of radius 3 at (100, 50) reaches columns 94 to 106 and rows 46 to
    // 54.
    return std::abs(x - speck.x) <= speck.radius + 3 && std::abs(y - speck.y) <= speck.radius + 1;
}

// The filter's own luma of the pixel at p.
int lumaAt(const std::uint8_t* p) { return luma(loadPixel(p)); }

// Sums over all the frames read; printMeasurement turns them into percentages. The dark counts are
// part of the totals, and the bright ones are found by subtraction.
struct Measurement {
    int specksRemoved = 0;
    int darkRemoved = 0;
    int darkSpecks = 0;
    double contrastKept = 0;       // sum over specks of the share of contrast left
    std::int64_t changedNear = 0;  // outside the specks, within the reach of their repairs
    std::int64_t changedElsewhere = 0;
    std::int64_t pixelsOutside = 0;
    int largestChangeElsewhere = 0;
    std::int64_t framesRead = 0;
};

Measurement measure(const DemoClip& clip, const std::string& outputPath) {
    Measurement m;
    // Several specks share a frame, hence a multimap. It points into the clip's own vector, so the
    // clip must outlive it.
    std::multimap<std::int64_t, const Speck*> byFrame;
    for (const Speck& speck : clip.specks()) byFrame.emplace(speck.frame, &speck);

    media::VideoReader output(outputPath);
    media::ToBgra toBgra(output.width(), output.height(), media::pictureThreads());
    media::FrameRecord read;
    host::Frame filtered;
    while (output.read(read, nullptr)) {
        toBgra.convert(*read.decoded, filtered);
        // Frames are matched by counting them as they are read, not by their times, so the output
        // must hold the clip's frames in order from the first.
        const std::int64_t index = m.framesRead++;
        const host::Frame input = clip.frame(index);
        const host::Frame clean = clip.cleanFrame(index);
        const auto [first, last] = byFrame.equal_range(index);
        for (auto it = first; it != last; ++it) {
            const Speck& speck = *it->second;
            bool removed = true;
            double kept = 0;
            int pixels = 0;
            // No bounds check is needed: centres lie at least 16 pixels inside the picture and the
            // radius is at most 3.
            for (std::int32_t y = speck.y - speck.radius; y <= speck.y + speck.radius; ++y) {
                for (std::int32_t x = speck.x - speck.radius; x <= speck.x + speck.radius; ++x) {
                    if (!DemoClip::covers(speck, x, y)) continue;
                    const std::uint8_t* c = clean.pictureRow(y) + 4 * x;
                    const std::uint8_t* o = filtered.pictureRow(y) + 4 * x;
                    const std::uint8_t* i = input.pictureRow(y) + 4 * x;
                    removed = removed && channelDifference(o, c) <= removedTolerance;
                    // The share of the speck's contrast that is left at this pixel. With a clean
                    // luma of 120, a speck of 30 and an output of 111, it is 9 / 90 = 0.1. The
                    // floor of 1 avoids dividing by zero where speck and scene have the same luma.
                    kept += static_cast<double>(std::abs(lumaAt(o) - lumaAt(c))) /
                            std::max(1, std::abs(lumaAt(i) - lumaAt(c)));
                    ++pixels;
                }
            }
            // Dark specks have greys of 20 to 45 and bright ones 215 to 245, so any threshold
            // between tells them apart.
            const bool dark = speck.grey < 128;
            m.darkSpecks += dark ? 1 : 0;
            if (removed) {
                ++m.specksRemoved;
                m.darkRemoved += dark ? 1 : 0;
            }
            // The mean over the speck's pixels, so a large speck weighs no more than a small one.
            // Even radius 1 covers 9 pixels, so the divisor is not zero.
            m.contrastKept += kept / pixels;
        }
        for (std::int32_t y = 0; y < DemoClip::height; ++y) {
            for (std::int32_t x = 0; x < DemoClip::width; ++x) {
                const bool inSpeck = std::any_of(
                    first, last, [x, y](const auto& entry) { return DemoClip::covers(*entry.second, x, y); });
                if (inSpeck) continue;
                // Counted before the unchanged pixels are skipped, because this is the denominator
                // of the printed percentage.
                ++m.pixelsOutside;
                const int change =
                    channelDifference(filtered.pictureRow(y) + 4 * x, input.pictureRow(y) + 4 * x);
                if (change == 0) continue;
                // Only specks of this same frame are considered; a change beside a speck of a
                // neighbouring frame counts as elsewhere.
                const bool near = std::any_of(
                    first, last, [x, y](const auto& entry) { return withinReach(*entry.second, x, y); });
                if (near) {
                    ++m.changedNear;
                } else {
                    ++m.changedElsewhere;
                    m.largestChangeElsewhere = std::max(m.largestChangeElsewhere, change);
                }
            }
        }
    }
    return m;
}

void printMeasurement(const DemoClip& clip, const Measurement& m, const SettingsSnapshot& settings) {
    // The total comes from the clip, not from the frames read, so specks on frames missing from
    // the output count as not removed. The constructor places two specks on each of 28 frames, so
    // it is 56 and can be divided by.
    const auto total = static_cast<int>(clip.specks().size());
    const int bright = total - m.darkSpecks;
    char line[256];
    std::printf("frames read back from the output: %lld of %lld\n", static_cast<long long>(m.framesRead),
                static_cast<long long>(DemoClip::frameCount));
    std::snprintf(line, sizeof line, "specks removed: %d of %d (%.0f%%): dark %d of %d, bright %d of %d",
                  m.specksRemoved, total, 100.0 * m.specksRemoved / total, m.darkRemoved, m.darkSpecks,
                  m.specksRemoved - m.darkRemoved, bright);
    std::printf("%s\n", line);
    std::printf("  (removed: every pixel of the speck within %d levels of the clean scene)\n",
                removedTolerance);
    std::printf("speck contrast left on average: %.1f%%\n", 100.0 * m.contrastKept / total);
    const std::int64_t changed = m.changedNear + m.changedElsewhere;
    std::snprintf(line, sizeof line, "pixels changed outside the specks: %lld of %lld (%.2f%%)",
                  static_cast<long long>(changed), static_cast<long long>(m.pixelsOutside),
                  100.0 * static_cast<double>(changed) / static_cast<double>(m.pixelsOutside));
    std::printf("%s\n", line);
    std::printf("  next to the specks, where their repairs blend: %lld\n",
                static_cast<long long>(m.changedNear));
    std::printf("  elsewhere: %lld, by at most %d levels%s\n", static_cast<long long>(m.changedElsewhere),
                m.largestChangeElsewhere,
                settings.denoise ? " (denoise is on: steady pixels are averaged over two frames)" : "");
}

}  // namespace

int runDemo(const DemoCommand& command) {
    const fs::path dir = demoDirectory(command.dir);
    const DemoClip clip;
    const std::string input = (dir / "input.mkv").string();
    const std::string output = (dir / "output.mkv").string();
    // The first speck's frame, 12, so that the comparison picture has something to show; its name
    // becomes compare-frame-012.png.
    const std::int64_t shown = clip.specks().front().frame;
    char name[64];
    std::snprintf(name, sizeof name, "compare-frame-%03lld.png", static_cast<long long>(shown));
    const std::string comparison = (dir / name).string();

    std::printf("flimmers demo: %lld frames of %dx%d at %d fps, %zu specks, one frame each\n",
                static_cast<long long>(DemoClip::frameCount), DemoClip::width, DemoClip::height,
                DemoClip::framesPerSecond, clip.specks().size());
    writeClip(clip, input);
    // Brings the heading out before the filter run starts, even where standard output is buffered.
    std::fflush(stdout);

    // A copy of the caller's filter options, so the settings and module asked for apply. Input,
    // output and comparison are replaced with the demo's own paths, and no statistics file is
    // requested.
    FilterCommand job = command.run;
    job.input = input;
    job.output = output;
    job.compare = CompareRequest{shown, comparison};
    job.statsPath.clear();
    runJob(job);

    std::printf("input:      %s\noutput:     %s\ncomparison: %s (input, output, debug view of frame %lld)\n",
                input.c_str(), output.c_str(), comparison.c_str(), static_cast<long long>(shown));
    printMeasurement(clip, measure(clip, output), command.run.settings);
    return 0;
}

}  // namespace cli
