// The samples of real video files of many pixel formats and depths through the command line: an
// idle filter gives every sample back, a working one every sample it left alone, and an output
// that cannot hold what the input has says so.
#include <gtest/gtest.h>

#include <algorithm>

extern "C" {
#include <libavutil/pixdesc.h>
}

#include "flimmers_process.h"
#include "temp_dir.h"
#include "test_frames.h"
#include "test_media.h"

namespace cli_test {
namespace {

struct FormatCase {
    AVPixelFormat input;
    AVPixelFormat written;  // into a .mkv, by FFV1
    const char* inputFile;  // FFV1 in Matroska, or what holds a format FFV1 does not take
    AVCodecID inputCodec;
};

const FormatCase formatCases[] = {
    {AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUV420P, "in.mkv", AV_CODEC_ID_FFV1},
    {AV_PIX_FMT_YUV422P10LE, AV_PIX_FMT_YUV422P10LE, "in.mkv", AV_CODEC_ID_FFV1},
    {AV_PIX_FMT_YUV444P12LE, AV_PIX_FMT_YUV444P12LE, "in.mkv", AV_CODEC_ID_FFV1},
    {AV_PIX_FMT_GRAY16LE, AV_PIX_FMT_GRAY16LE, "in.mkv", AV_CODEC_ID_FFV1},
    {AV_PIX_FMT_GBRP10LE, AV_PIX_FMT_GBRP10LE, "in.mkv", AV_CODEC_ID_FFV1},
    {AV_PIX_FMT_RGBA, AV_PIX_FMT_BGRA, "in.nut", AV_CODEC_ID_RAWVIDEO},
};

class KeptPixels : public ::testing::TestWithParam<FormatCase> {
protected:
    // The speckly scene in the case's format, with detail below 8 bits and in alpha.
    std::string writeInput() {
        const FormatCase& c = GetParam();
        ClipRecipe recipe(specklyScene(), c.input);
        recipe.videoCodec = c.inputCodec;
        recipe.deepDetail = true;
        writeClip(dir / c.inputFile, recipe);
        return dir / c.inputFile;
    }

    TempDir dir;
};

TEST_P(KeptPixels, AnIdleFilterGivesEverySampleBack) {
    const std::string input = writeInput();
    const ProcessResult run = runFlimmers({"-q", "--threshold", "0", "--no-denoise", input, dir / "out.mkv"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err.find("warning"), std::string::npos) << run.err;

    const ClipContents in = readClip(input);
    const ClipContents out = readClip(dir / "out.mkv");
    EXPECT_EQ(out.pixelFormat, GetParam().written);
    ASSERT_EQ(out.pictures.size(), in.pictures.size());
    for (std::size_t f = 0; f < in.pictures.size(); ++f) {
        EXPECT_EQ(out.pictures[f].components, in.pictures[f].components) << "frame " << f;
    }
}

// Whether pixels left ... right - 1 of picture rows top ... bottom - 1 (counted from the top) of
// frame `frame` come near a speck: a repair blends up to three pixels either side of the repaired
// one and the rows next to it. The specks' rows are a frame's memory rows, the bottom one first.
bool nearASpeck(int frame, int left, int right, int top, int bottom) {
    const int lowest = testHeight - bottom;
    const int highest = testHeight - 1 - top;
    return std::any_of(specklySpecks().begin(), specklySpecks().end(), [&](const TestSpeck& s) {
        return s.frame == frame && left < s.x + s.size + 3 && right > s.x - 3 && lowest < s.y + s.size + 1 &&
               highest > s.y - 2;
    });
}

TEST_P(KeptPixels, SamplesTheFilterLeftAloneAreTheInputsAndTheSpecksAreGone) {
    const std::string input = writeInput();
    const ProcessResult run = runFlimmers({"-q", "--no-denoise", input, dir / "out.mkv"});
    ASSERT_EQ(run.status, 0) << run.err;

    const ClipContents in = readClip(input);
    const ClipContents out = readClip(dir / "out.mkv");
    ASSERT_EQ(out.pictures.size(), in.pictures.size());
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(GetParam().input);
    const bool alpha = (desc->flags & AV_PIX_FMT_FLAG_ALPHA) != 0;
    for (int f = 0; f < static_cast<int>(in.pictures.size()); ++f) {
        const PictureSamples& before = in.pictures[static_cast<std::size_t>(f)];
        const PictureSamples& after = out.pictures[static_cast<std::size_t>(f)];
        for (int c = 0; c < desc->nb_components; ++c) {
            const int spanX = testWidth / before.widths[static_cast<std::size_t>(c)];
            const int rows = static_cast<int>(before.components[static_cast<std::size_t>(c)].size()) /
                             before.widths[static_cast<std::size_t>(c)];
            const int spanY = testHeight / rows;
            const bool alphaComponent = alpha && c == desc->nb_components - 1;
            int moved = 0;
            for (int y = 0; y < rows; ++y) {
                for (int x = 0; x < before.widths[static_cast<std::size_t>(c)]; ++x) {
                    const bool mayMove = !alphaComponent && nearASpeck(f, x * spanX, (x + 1) * spanX,
                                                                       y * spanY, (y + 1) * spanY);
                    if (!mayMove && after.at(c, x, y) != before.at(c, x, y)) ++moved;
                }
            }
            EXPECT_EQ(moved, 0) << "samples of component " << c << " of frame " << f
                                << " away from the specks";
        }
    }
    for (const TestSpeck& s : specklySpecks()) {
        const host::Frame& frame = out.frames[static_cast<std::size_t>(s.frame)];
        const int x = s.x + s.size / 2;
        const int y = s.y + s.size / 2;
        EXPECT_NEAR(frame.row(y)[4 * x + 1], cleanLevel(x, y), 25) << "speck of frame " << s.frame;
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, KeptPixels, ::testing::ValuesIn(formatCases),
                         [](const ::testing::TestParamInfo<FormatCase>& param) {
                             return std::string(av_get_pix_fmt_name(param.param.input));
                         });

struct LossCase {
    AVPixelFormat input;
    std::vector<std::string> args;  // before INPUT and OUTPUT
    const char* output;
    const char* lost;  // what the warning names; empty for none
};

TEST(KeptPixelsWarnings, NameWhatTheOutputCannotHold) {
    const LossCase cases[] = {
        {AV_PIX_FMT_YUV444P12LE, {}, "out.mp4", "12-bit depth"},
        {AV_PIX_FMT_YUV422P10LE, {"--codec", "mpeg4"}, "out.avi", "10-bit depth, chroma resolution"},
        {AV_PIX_FMT_GBRP10LE, {}, "out.mp4", "RGB samples"},
        {AV_PIX_FMT_YUVA420P, {}, "out.mp4", "alpha"},
        {AV_PIX_FMT_GBRP10LE, {}, "out.mkv", ""},
        {AV_PIX_FMT_YUV420P, {}, "out.mp4", ""},
    };
    for (const LossCase& c : cases) {
        SCOPED_TRACE(std::string(av_get_pix_fmt_name(c.input)) + " into " + c.output);
        TempDir dir;
        writeClip(dir / "in.mkv", ClipRecipe(specklyScene(), c.input));
        std::vector<std::string> args{"-q"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back(dir / "in.mkv");
        args.push_back(dir / c.output);
        const ProcessResult run = runFlimmers(args);
        ASSERT_EQ(run.status, 0) << run.err;
        if (std::string(c.lost).empty()) {
            EXPECT_EQ(run.err.find("warning"), std::string::npos) << run.err;
        } else {
            EXPECT_NE(run.err.find(std::string("input's pixel format ") + av_get_pix_fmt_name(c.input)),
                      std::string::npos)
                << run.err;
            EXPECT_NE(run.err.find(std::string("loses its ") + c.lost), std::string::npos) << run.err;
        }
    }
}

}  // namespace
}  // namespace cli_test
