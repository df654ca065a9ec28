// The rows the filter sees: a host hands it every frame bottom row first, and so does the command
// line, from a video file and from a raw stream (whose rows run top row first, as FFmpeg's
// rawvideo has them). The filter is not symmetric in y, so the scene gives other frames when it
// is handed over upside down.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "flimmers_process.h"
#include "temp_dir.h"
#include "test_frames.h"
#include "test_media.h"

namespace cli_test {
namespace {

// Feeds the same scenes to the program by pipe, raw file, raw file in ranges and video file, and
// expects from each the frames filterDirectly gives. Each feed is a named function from a scene to
// output frames, so one loop tests them all. Before that loop the test proves that turning a scene
// over changes the result; otherwise a feed with the wrong row order would pass unnoticed. A
// second test compares a raw run with a video run of the same clip.
constexpr const char* defaultLine = "Config(12,64,192,12,48,7,1)";

// Takes the size from the first frame, so the scene must not be empty and its frames must share
// one size. The odd-sized scene gives "321x239".
std::string rawSizeOf(const std::vector<host::Frame>& scene) {
    return std::to_string(scene.front().w) + "x" + std::to_string(scene.front().h);
}

// Frames of an odd size, larger than a pipe's buffer, whose rows need padding in a host frame: a
// shaded picture with grain and a scattering of one-frame specks.
std::vector<host::Frame> oddSizedScene() {
    // A row holds 321 * 4 = 1284 bytes of pixels, not a multiple of 8, and a packed frame 1284 *
    // 239 = 306876 bytes.
    constexpr std::int32_t w = 321;
    constexpr std::int32_t h = 239;
    std::vector<host::Frame> scene;
    for (int f = 0; f < 12; ++f) {
        host::Frame frame = host::Frame::blank(w, h);
        for (std::int32_t y = 0; y < h; ++y) {
            for (std::int32_t x = 0; x < w; ++x) {
                // A slanted ramp of 0 to 29 plus grain of 0 to 2 that shifts from frame to frame,
                // so levels run from 60 to 91. At x = 10, y = 20, f = 1 the ramp is 50 / 3 = 16
                // and the grain 335 % 3 = 2, which gives 78.
                const int level = 60 + (x + 2 * y) % 90 / 3 + (x * 7 + y * 13 + f * 5) % 3;
                // Specks are 3 wide and 2 high, repeat every 29 columns and 23 rows, and exist in
                // frame 8 alone. At 230 they stand far above the brightest background level, 91.
                const bool speck = f == 8 && x % 29 < 3 && y % 23 < 2;
                std::uint8_t* p = frame.row(y) + 4 * x;
                p[0] = p[1] = p[2] = static_cast<std::uint8_t>(speck ? 230 : level);
            }
        }
        scene.push_back(std::move(frame));
    }
    return scene;
}

// Works on its own copy, so the caller's scene keeps its order. Whole rows are swapped, padding
// included, and only down to the middle: with 239 rows, 118 is the last to be swapped, with 120,
// and row 119 stays where it is.
std::vector<host::Frame> upsideDown(std::vector<host::Frame> frames) {
    for (host::Frame& f : frames) {
        for (std::int32_t y = 0; y < f.h / 2; ++y)
            std::swap_ranges(f.row(y), f.row(y) + f.pitch, f.row(f.h - 1 - y));
    }
    return frames;
}

struct Feed {
    const char* name;
    // The directory is for feeds that go through files; the pipe ignores it.
    std::function<std::vector<host::Frame>(const TempDir& dir, const std::vector<host::Frame>& scene)> run;
};

// Uses fixed file names, so two runs in one directory would overwrite each other. The status check
// is an EXPECT because a gtest ASSERT cannot stand in a function that returns a value.
std::vector<host::Frame> rawFileRun(const TempDir& dir, const std::vector<host::Frame>& scene,
                                    std::vector<std::string> extra) {
    writeFile(dir / "in.raw", packed(scene));
    std::vector<std::string> args{"-q", "--raw", rawSizeOf(scene)};
    args.insert(args.end(), extra.begin(), extra.end());
    args.insert(args.end(), {dir / "in.raw", dir / "out.raw"});
    const ProcessResult run = runFlimmers(args);
    EXPECT_EQ(run.status, 0) << run.err;
    return unpacked(readFile(dir / "out.raw"), scene.front().w, scene.front().h);
}

const std::vector<Feed>& feeds() {
    static const std::vector<Feed> all{
        {"raw pipe",
         [](const TempDir&, const std::vector<host::Frame>& scene) {
             const ProcessResult run =
                 runFlimmers({"-q", "--raw", rawSizeOf(scene), "-", "-"}, packed(scene));
             EXPECT_EQ(run.status, 0) << run.err;
             return unpacked(run.out, scene.front().w, scene.front().h);
         }},
        {"raw file", [](const TempDir& dir,
                        const std::vector<host::Frame>& scene) { return rawFileRun(dir, scene, {}); }},
        {"raw file in ranges",
         [](const TempDir& dir, const std::vector<host::Frame>& scene) {
             // These options must not show in the result: the expected frames are those of the
             // plain raw file run.
             return rawFileRun(dir, scene, {"--jobs", "2", "--chunk", "5"});
         }},
        {"video file",
         [](const TempDir& dir, const std::vector<host::Frame>& scene) {
             // The frames are compared exactly afterwards, so both the clip and the output must
             // keep the pixels unchanged.
             writeClip(dir / "in.mkv", ClipRecipe(scene));
             const ProcessResult run = runFlimmers({"-q", dir / "in.mkv", dir / "out.mkv"});
             EXPECT_EQ(run.status, 0) << run.err;
             return readClip(dir / "out.mkv").frames;
         }},
    };
    return all;
}

TEST(RowOrder, EveryInputReachesTheFilterBottomRowFirst) {
    for (const std::vector<host::Frame>& scene : {specklyScene(), oddSizedScene()}) {
        SCOPED_TRACE(rawSizeOf(scene));
        const std::vector<host::Frame> bottomRowFirst = filterDirectly(scene, defaultLine, false, true);
        // The result is turned back over, so a difference from bottomRowFirst comes from the
        // filter and not from the picture's orientation.
        const std::vector<host::Frame> topRowFirst =
            upsideDown(filterDirectly(upsideDown(scene), defaultLine, false, true));
        std::int64_t flipChanges = 0;
        for (std::size_t i = 0; i < scene.size(); ++i)
            flipChanges += changedBgr(bottomRowFirst[i], topRowFirst[i]);
        ASSERT_GT(flipChanges, 0) << "the scene must give other frames upside down";

        for (const Feed& feed : feeds()) {
            SCOPED_TRACE(feed.name);
            // A new directory for each feed, so that none can read the output another left under
            // the same name.
            TempDir dir;
            const std::vector<host::Frame> out = feed.run(dir, scene);
            ASSERT_EQ(out.size(), scene.size());
            for (std::size_t i = 0; i < out.size(); ++i)
                EXPECT_TRUE(sameBgr(out[i], bottomRowFirst[i])) << "frame " << i;
        }
    }
}

// FFmpeg's rawvideo of a video through --raw gives FFmpeg's rawvideo of the video's output.
TEST(RowOrder, ARawStreamOfAVideoGivesThePicturesOfTheVideosOutput) {
    TempDir dir;
    writeClip(dir / "in.mkv", ClipRecipe(specklyScene()));
    const std::string rawvideo = readClip(dir / "in.mkv").rawvideo;

    const ProcessResult raw = runFlimmers({"-q", "--raw", rawSizeOf(specklyScene()), "-", "-"}, rawvideo);
    ASSERT_EQ(raw.status, 0) << raw.err;
    const ProcessResult video = runFlimmers({"-q", dir / "in.mkv", dir / "out.mkv"});
    ASSERT_EQ(video.status, 0) << video.err;

    const std::vector<host::Frame> fromRaw = unpacked(raw.out, testWidth, testHeight);
    const std::vector<host::Frame> fromVideo =
        unpacked(readClip(dir / "out.mkv").rawvideo, testWidth, testHeight);
    // Unpacked in the same way as the two outputs, so the row order is alike in all three and they
    // can be compared directly.
    const std::vector<host::Frame> input = unpacked(rawvideo, testWidth, testHeight);
    ASSERT_EQ(fromRaw.size(), input.size());
    ASSERT_EQ(fromVideo.size(), input.size());
    std::int64_t filtered = 0;
    for (std::size_t i = 0; i < input.size(); ++i) {
        EXPECT_TRUE(sameBgr(fromRaw[i], fromVideo[i])) << "frame " << i;
        filtered += changedBgr(fromRaw[i], input[i]);
    }
    // Two runs that both passed the input through untouched would agree as well, so some pixels
    // must have changed.
    EXPECT_GT(filtered, 0);
}

}  // namespace
}  // namespace cli_test
