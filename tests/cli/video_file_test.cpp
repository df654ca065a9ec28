// Real video files through the command line: streams, timing and frame count kept, the encoder
// and pixel format that each output gets, and the filter's own result in the pictures.
#include <gtest/gtest.h>

#include <filesystem>

extern "C" {
#include <libavutil/pixdesc.h>
}

#include "flimmers_process.h"
#include "temp_dir.h"
#include "test_frames.h"
#include "test_media.h"

namespace cli_test {
namespace {

// The filter configuration that a command line without filter options has to match: filterDirectly
// gets this text, and the command's own pictures are compared with what comes out.
constexpr const char* defaultLine = "Config(12,64,192,12,48,7,1)";

// Frames 40 ms apart, but starting late and with one frame that came 10 ms late.
std::vector<std::int64_t> irregularTimes(std::size_t frames) {
    // In milliseconds, the recipe's default time base: frame 0 is at 120, frame 4 at 280, frame 5
    // at 330 instead of 320, and frame 6 back on the grid at 360. The late start and the uneven
    // gap would both be lost if times were rebuilt from a frame rate.
    std::vector<std::int64_t> pts;
    for (std::size_t i = 0; i < frames; ++i)
        pts.push_back(120 + 40 * static_cast<std::int64_t>(i) + (i == 5 ? 10 : 0));
    return pts;
}

// GoogleTest builds a new fixture for each test, so each one works in its own directory and can
// reuse names such as in.mkv.
class VideoFile : public ::testing::Test {
protected:
    TempDir dir;
};

TEST_F(VideoFile, KeepsAudioTimingAndFrameCountAndRemovesTheSpecks) {
    const std::vector<host::Frame> scene = specklyScene();
    ClipRecipe clip(scene, AV_PIX_FMT_BGR0, true);
    clip.pts = irregularTimes(scene.size());
    writeClip(dir / "in.mkv", clip);

    const ProcessResult run = runFlimmers({"-q", dir / "in.mkv", dir / "out.mkv"});
    ASSERT_EQ(run.status, 0) << run.err;

    const ClipContents in = readClip(dir / "in.mkv");
    const ClipContents out = readClip(dir / "out.mkv");
    EXPECT_EQ(out.streams, in.streams);
    ASSERT_EQ(out.frames.size(), in.frames.size());
    // Frame 5 is at 120 + 5 * 40 + 10 = 330 ms. Checking the input first shows that the container
    // kept the irregular time, so the equality below is not met by two evenly spaced clips.
    EXPECT_EQ(in.microseconds[5], 330000);
    EXPECT_EQ(out.microseconds, in.microseconds);
    // Two empty lists would be equal too, so the input must have audio packets before the
    // comparison means anything.
    ASSERT_FALSE(in.audioPackets.empty());
    EXPECT_EQ(out.audioPackets, in.audioPackets);

    // The expected pictures come from the frames in memory, not from a file. They can be compared
    // exactly because the clip is stored losslessly as BGR0 on both sides.
    const std::vector<host::Frame> expected = filterDirectly(scene, defaultLine, false, true);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_TRUE(sameBgr(out.frames[i], expected[i])) << "frame " << i;
    }
    // This check does not rest on filterDirectly, which could share a mistake with the command. In
    // each speck's square the green byte (offset 1 of the pixel's 4) must hold the speck's grey in
    // the input and lie within 25 of the clean scene in the output.
    for (const TestSpeck& s : specklySpecks()) {
        for (int y = s.y; y < s.y + s.size; ++y) {
            for (int x = s.x; x < s.x + s.size; ++x) {
                const auto f = static_cast<std::size_t>(s.frame);
                ASSERT_EQ(in.frames[f].row(y)[4 * x + 1], s.grey);
                EXPECT_NEAR(out.frames[f].row(y)[4 * x + 1], cleanLevel(x, y), 25)
                    << "speck of frame " << s.frame << " at " << x << "," << y;
            }
        }
    }
}

// With detection at threshold 0 and denoising off, any difference left would come from decoding,
// pixel conversion or encoding.
TEST_F(VideoFile, WithTheFilterIdleAnRgbClipComesBackExactly) {
    const std::vector<host::Frame> scene = specklyScene();
    writeClip(dir / "in.mkv", ClipRecipe(scene));

    const ProcessResult run =
        runFlimmers({"-q", "--threshold", "0", "--no-denoise", dir / "in.mkv", dir / "out.mkv"});
    ASSERT_EQ(run.status, 0) << run.err;

    const ClipContents out = readClip(dir / "out.mkv");
    EXPECT_EQ(out.videoCodec, "ffv1");
    EXPECT_EQ(out.pixelFormat, AV_PIX_FMT_BGR0);
    ASSERT_EQ(out.frames.size(), scene.size());
    for (std::size_t i = 0; i < scene.size(); ++i)
        EXPECT_TRUE(sameBgr(out.frames[i], scene[i])) << "frame " << i;
}

// One row of the table below: the output's name, the input's pixel format, and the codec and pixel
// format expected in the output.
struct EncoderCase {
    const char* output;
    AVPixelFormat input;
    const char* codec;
    AVPixelFormat written;
    bool keepsTimes;  // AVI holds a frame rate, not a time per frame
};

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the one from VideoFile.
class EncoderByExtension : public VideoFile, public ::testing::WithParamInterface<EncoderCase> {};

TEST_P(EncoderByExtension, PicksTheEncoderAndPixelFormat) {
    const EncoderCase& c = GetParam();
    ClipRecipe clip(specklyScene(), c.input);
    // The scene was moved into the recipe, so the frame count is taken from there; pts needs one
    // entry per frame.
    clip.pts = irregularTimes(clip.frames.size());
    writeClip(dir / "in.mkv", clip);

    const ProcessResult run = runFlimmers({"-q", dir / "in.mkv", dir / c.output});
    ASSERT_EQ(run.status, 0) << run.err;

    const ClipContents in = readClip(dir / "in.mkv");
    const ClipContents out = readClip(dir / c.output);
    EXPECT_EQ(out.videoCodec, c.codec);
    EXPECT_EQ(out.pixelFormat, c.written);
    EXPECT_EQ(out.frames.size(), in.frames.size());
    if (c.keepsTimes) {
        EXPECT_EQ(out.microseconds, in.microseconds);
    }
}

// The extension picks the codec and the input affects the pixel format: BGR0 stays BGR0 in FFV1
// but becomes YUV444P in H.264, while YUV420P is kept by both.
INSTANTIATE_TEST_SUITE_P(
    Outputs, EncoderByExtension,
    ::testing::Values(EncoderCase{"out.mkv", AV_PIX_FMT_BGR0, "ffv1", AV_PIX_FMT_BGR0, true},
                      EncoderCase{"out.avi", AV_PIX_FMT_BGR0, "ffv1", AV_PIX_FMT_BGR0, false},
                      EncoderCase{"out.nut", AV_PIX_FMT_BGR0, "ffv1", AV_PIX_FMT_BGR0, true},
                      EncoderCase{"out.mp4", AV_PIX_FMT_BGR0, "h264", AV_PIX_FMT_YUV444P, true},
                      EncoderCase{"out.mov", AV_PIX_FMT_BGR0, "h264", AV_PIX_FMT_YUV444P, true},
                      EncoderCase{"out.mkv", AV_PIX_FMT_YUV420P, "ffv1", AV_PIX_FMT_YUV420P, true},
                      EncoderCase{"out.mp4", AV_PIX_FMT_YUV420P, "h264", AV_PIX_FMT_YUV420P, true}),
    [](const ::testing::TestParamInfo<EncoderCase>& param) {
        // Dropping the 4 characters of "out." turns out.mkv with BGR0 input into mkv_from_bgr0.
        // The input format is needed because mkv and mp4 each occur twice, and test names must be
        // unique.
        std::string name =
            std::string(param.param.output).substr(4) + "_from_" + av_get_pix_fmt_name(param.param.input);
        return name;
    });

// The extension alone would give FFV1 here, so h264 shows that --codec wins. The runs differ only
// in crf, from finest (0) to coarsest (51), so the larger first file shows that the option reached
// the encoder.
TEST_F(VideoFile, CodecAndEncoderOptionsOverrideTheExtension) {
    writeClip(dir / "in.mkv", ClipRecipe(specklyScene()));

    const ProcessResult fine = runFlimmers(
        {"-q", "--codec", "libx264", "--encoder-option", "crf=0", dir / "in.mkv", dir / "fine.mkv"});
    const ProcessResult coarse = runFlimmers(
        {"-q", "--codec", "libx264", "--encoder-option", "crf=51", dir / "in.mkv", dir / "coarse.mkv"});
    ASSERT_EQ(fine.status, 0) << fine.err;
    ASSERT_EQ(coarse.status, 0) << coarse.err;

    EXPECT_EQ(readClip(dir / "fine.mkv").videoCodec, "h264");
    EXPECT_GT(std::filesystem::file_size(dir / "fine.mkv"), std::filesystem::file_size(dir / "coarse.mkv"));
}

}  // namespace
}  // namespace cli_test
