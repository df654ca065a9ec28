// Everything a video file holds besides the frames the filter changes comes out as it went in,
// read back with FFmpeg's libraries: chapters, attachments (fonts), a QuickTime timecode track,
// the video stream's rotation, HDR mastering display and light levels, field order, and the
// interlaced flags of its frames. A stream the output's container cannot hold is left out with a
// warning naming it, its codec and the container's reason, and the run goes on.
#include <gtest/gtest.h>

#include <algorithm>

#include "flimmers_process.h"
#include "temp_dir.h"
#include "test_frames.h"
#include "test_media.h"

namespace cli_test {
namespace {

// Values each container stores exactly: primaries and white point in 1/50000, luminance in 1/10000.
ClipRecipe richClip(AVFieldOrder fieldOrder, bool withAttachment, bool withTimecode) {
    ClipRecipe clip(specklyScene(), AV_PIX_FMT_YUV420P);
    clip.chapters = {{0, 200, "Opening"}, {200, 560, "The rest"}};
    if (withAttachment)
        clip.attachments = {{"title.ttf", "application/x-truetype-font", std::string(700, '\x5A') + "font"}};
    if (withTimecode) clip.timecode = "01:02:03:04";
    clip.facts.rotation = 90;
    clip.facts.mastering =
        std::array<double, 10>{0.68, 0.32, 0.265, 0.69, 0.15, 0.06, 0.3127, 0.329, 0.005, 1000};
    clip.facts.lightLevel = std::array<unsigned, 2>{800, 400};
    clip.facts.fieldOrder = fieldOrder;
    return clip;
}

struct KeepCase {
    const char* name;
    std::string input;  // a file name; its extension picks the container
    AVFieldOrder fieldOrder;
    bool attachment;  // the input holds a font
    bool timecode;    // the input's video declares a timecode (a track in QuickTime)
    std::string output;
    std::vector<std::string> options;
    bool declaresFields;                // the output says its field order where FFmpeg reads it back: an FFV1
                                        // stream (an H.264 stream's order is read from its frames, below)
    bool rotates;                       // both containers store a display matrix (FFmpeg's Matroska does not)
    std::vector<std::string> warnings;  // parts of standard error; none: it stays empty
};

class KeptProperties : public ::testing::TestWithParam<KeepCase> {};

void expectSameFacts(const PictureFacts& out, const PictureFacts& in, bool declaresFields, bool rotates) {
    if (declaresFields) {
        EXPECT_EQ(out.fieldOrder, in.fieldOrder);
    }
    ASSERT_EQ(out.rotation.has_value(), rotates);
    if (rotates) {
        EXPECT_NEAR(*out.rotation, *in.rotation, 1e-6);
    }
    ASSERT_TRUE(out.mastering.has_value());
    for (std::size_t i = 0; i < in.mastering->size(); ++i)
        EXPECT_NEAR((*out.mastering)[i], (*in.mastering)[i], 1e-4) << i;
    EXPECT_EQ(out.lightLevel, in.lightLevel);
}

TEST_P(KeptProperties, ComeOutAsTheyWentIn) {
    const KeepCase& c = GetParam();
    TempDir dir;
    writeClip(dir / c.input, richClip(c.fieldOrder, c.attachment, c.timecode));
    const ClipContents in = readClip(dir / c.input);
    // The input holds everything the case is about.
    ASSERT_EQ(in.chapters.size(), 2u);
    ASSERT_TRUE(in.facts.rotation.has_value() || !c.rotates);
    ASSERT_TRUE(in.facts.mastering.has_value());
    ASSERT_TRUE(in.facts.lightLevel.has_value());
    ASSERT_EQ(in.attachments.size(), c.attachment ? 1u : 0u);
    ASSERT_EQ(in.timecode, c.timecode ? "01:02:03:04" : "");

    std::vector<std::string> args{"-q"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.insert(args.end(), {dir / c.input, dir / c.output});
    const ProcessResult run = runFlimmers(args);
    ASSERT_EQ(run.status, 0) << run.err;
    for (const std::string& warning : c.warnings)
        EXPECT_NE(run.err.find(warning), std::string::npos) << run.err;
    if (c.warnings.empty()) {
        EXPECT_EQ(run.err, "");
    }

    const ClipContents out = readClip(dir / c.output);
    EXPECT_EQ(out.frames.size(), in.frames.size());
    EXPECT_EQ(out.chapters, in.chapters);
    expectSameFacts(out.facts, in.facts, c.declaresFields, c.rotates);
    const bool fontKept = c.attachment && c.warnings.empty();
    EXPECT_EQ(out.attachments, fontKept ? in.attachments : std::vector<Attachment>{});
    const bool trackKept = c.timecode && c.warnings.empty();
    EXPECT_EQ(std::count(out.dataStreamTags.begin(), out.dataStreamTags.end(), "tmcd"),
              std::count(in.dataStreamTags.begin(), in.dataStreamTags.end(), "tmcd") * (trackKept ? 1 : 0));
    if (trackKept) {
        EXPECT_EQ(out.timecode, in.timecode);
    }
}

// The frames of an interlaced input are coded as fields by an encoder that can (H.264), in the
// input's order.
TEST_P(KeptProperties, InterlacedFramesStayInterlaced) {
    const KeepCase& c = GetParam();
    TempDir dir;
    writeClip(dir / c.input, richClip(c.fieldOrder, c.attachment, c.timecode));
    ASSERT_EQ(runFlimmers({"-q", "--codec", "libx264", dir / c.input, dir / ("x264-" + c.output)}).status, 0);
    const ClipContents out = readClip(dir / ("x264-" + c.output));
    const int frames = static_cast<int>(out.frames.size());
    EXPECT_EQ(out.interlacedFrames, frames);
    const bool topFirst = c.fieldOrder == AV_FIELD_TT || c.fieldOrder == AV_FIELD_TB;
    EXPECT_EQ(out.topFieldFirstFrames, topFirst ? frames : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Containers, KeptProperties,
    ::testing::Values(
        KeepCase{"MatroskaToMatroska", "in.mkv", AV_FIELD_TT, true, false, "out.mkv", {}, true, false, {}},
        KeepCase{"QuickTimeToQuickTime",
                 "in.mov",
                 AV_FIELD_BB,
                 false,
                 true,
                 "out.mov",
                 {"--codec", "ffv1"},
                 true,
                 true,
                 {}},
        KeepCase{"QuickTimeToMp4", "in.mov", AV_FIELD_TB, false, false, "out.mp4", {}, false, true, {}},
        KeepCase{"MatroskaToMp4",
                 "in.mkv",
                 AV_FIELD_TT,
                 true,
                 false,
                 "out.mp4",
                 {},
                 false,
                 false,
                 {"out.mp4: leaving out stream 1 (attachment ttf) of the input, which the mp4 format cannot "
                  "hold: ",
                  "codec not currently supported in container"}},
        // QuickTime keeps its chapters in a text track too, which Matroska cannot hold either.
        KeepCase{"QuickTimeToMatroska",
                 "in.mov",
                 AV_FIELD_BB,
                 false,
                 true,
                 "out.mkv",
                 {},
                 true,
                 false,
                 {"out.mkv: leaving out stream 1 (subtitle mov_text) of the input, which the matroska format "
                  "cannot hold",
                  "out.mkv: leaving out stream 2 (data tmcd) of the input, which the matroska format cannot "
                  "hold: ",
                  "Only audio, video, and subtitles are supported for Matroska"}}),
    [](const ::testing::TestParamInfo<KeepCase>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace cli_test
