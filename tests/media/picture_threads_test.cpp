// The work on a picture that is shared out among threads, in bands of rows, gives the same bytes
// for any number of threads: the conversions to BGRA (from pictures of many formats, matrices and
// ranges, and of another size), from BGRA to an encoder's format, and the output picture built
// from a decoded picture and a frame the filter changed in every band.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

#include "media/picture/bgra_converter.h"
#include "media/picture/output_picture.h"
#include "media/picture/scaler_setup.h"

namespace media {
namespace {

// Odd sizes, high enough for several bands of rows and every thread count below.
constexpr std::int32_t width = 67;
constexpr std::int32_t height = 83;
const int threadCounts[] = {2, 3, 8};

host::Frame noisyFrame(std::int32_t w, std::int32_t h, unsigned seed) {
    host::Frame frame = host::Frame::blank(w, h);
    std::mt19937 random(seed);
    for (std::uint8_t& byte : frame.bytes) byte = static_cast<std::uint8_t>(random());
    return frame;
}

// A picture of `format` showing noise, described by `space` and `range`.
FramePtr noisyPicture(AVPixelFormat format, std::int32_t w, std::int32_t h, AVColorSpace space,
                      AVColorRange range) {
    FromBgra converter(w, h, format, space, range, 1);
    FramePtr picture = allocatePicture(format, w, h);
    converter.convert(noisyFrame(w, h, 5), *picture);
    picture->colorspace = space;
    picture->color_range = range;
    return picture;
}

// The picture's samples: every plane's rows without their padding.
std::string samplesOf(const AVFrame& picture) {
    const auto format = static_cast<AVPixelFormat>(picture.format);
    const AVPixFmtDescriptor& desc = *av_pix_fmt_desc_get(format);
    std::string samples;
    for (int p = 0; p < av_pix_fmt_count_planes(format); ++p) {
        const int rows =
            p == 1 || p == 2 ? AV_CEIL_RSHIFT(picture.height, desc.log2_chroma_h) : picture.height;
        const auto bytes = static_cast<std::size_t>(av_image_get_linesize(format, picture.width, p));
        for (int y = 0; y < rows; ++y) {
            samples.append(reinterpret_cast<const char*>(picture.data[p] + y * picture.linesize[p]), bytes);
        }
    }
    return samples;
}

struct Source {
    AVPixelFormat format;
    AVColorSpace space;
    AVColorRange range;
    std::int32_t w;  // the stream's frames are width x height: another size is scaled
    std::int32_t h;
};

std::string nameOf(const Source& source) {
    return std::string(av_get_pix_fmt_name(source.format)) + "_" + av_color_space_name(source.space) + "_" +
           av_color_range_name(source.range) + "_" + std::to_string(source.w) + "x" +
           std::to_string(source.h);
}

const Source sources[] = {
    {AV_PIX_FMT_YUV420P, AVCOL_SPC_BT709, AVCOL_RANGE_MPEG, width, height},
    {AV_PIX_FMT_YUV422P10LE, AVCOL_SPC_BT709, AVCOL_RANGE_JPEG, width, height},
    {AV_PIX_FMT_YUV444P, AVCOL_SPC_BT470BG, AVCOL_RANGE_MPEG, width, height},
    {AV_PIX_FMT_NV12, AVCOL_SPC_BT2020_NCL, AVCOL_RANGE_MPEG, width, height},
    {AV_PIX_FMT_GBRP10LE, AVCOL_SPC_RGB, AVCOL_RANGE_JPEG, width, height},
    {AV_PIX_FMT_YUV420P, AVCOL_SPC_BT709, AVCOL_RANGE_MPEG, 40, 30},
};

class ThreadedToBgra : public ::testing::TestWithParam<Source> {};

TEST_P(ThreadedToBgra, GivesTheFramesOfOneThread) {
    const Source& source = GetParam();
    const FramePtr picture = noisyPicture(source.format, source.w, source.h, source.space, source.range);
    host::Frame alone;
    ToBgra(width, height, 1).convert(*picture, alone);
    for (const int threads : threadCounts) {
        host::Frame shared;
        ToBgra(width, height, threads).convert(*picture, shared);
        EXPECT_EQ(shared.bytes, alone.bytes) << threads << " threads";
    }
}

// A run converts a picture once to feed the filter and again, after other pictures, for the
// output that shows it: one converter gives the same frame both times, also when a picture of
// another format and size (which needs a scaler of its own) came between.
TEST_P(ThreadedToBgra, GivesThePictureAgainAfterOthers) {
    const Source& source = GetParam();
    const FramePtr picture = noisyPicture(source.format, source.w, source.h, source.space, source.range);
    const FramePtr other =
        noisyPicture(AV_PIX_FMT_YUV444P12LE, 50, 20, AVCOL_SPC_BT2020_NCL, AVCOL_RANGE_JPEG);
    ToBgra converter(width, height, threadCounts[1]);
    host::Frame first;
    converter.convert(*picture, first);
    host::Frame between;
    converter.convert(*other, between);
    host::Frame again = between;
    converter.convert(*picture, again);
    EXPECT_NE(between.bytes, first.bytes);
    EXPECT_EQ(again.bytes, first.bytes);
}

INSTANTIATE_TEST_SUITE_P(Sources, ThreadedToBgra, ::testing::ValuesIn(sources),
                         [](const ::testing::TestParamInfo<Source>& param) { return nameOf(param.param); });

// The matrix and range reach every thread's part: a YUV picture read with another matrix or range
// gives another frame.
class ThreadedYuvToBgra : public ::testing::TestWithParam<Source> {};

TEST_P(ThreadedYuvToBgra, ReadsThePicturesMatrixAndRange) {
    const Source& source = GetParam();
    FramePtr picture = noisyPicture(source.format, source.w, source.h, source.space, source.range);
    ToBgra converter(width, height, threadCounts[2]);
    host::Frame described;
    converter.convert(*picture, described);
    picture->colorspace = source.space == AVCOL_SPC_BT709 ? AVCOL_SPC_BT470BG : AVCOL_SPC_BT709;
    host::Frame otherMatrix;
    converter.convert(*picture, otherMatrix);
    EXPECT_NE(otherMatrix.bytes, described.bytes);
    picture->colorspace = source.space;
    picture->color_range = source.range == AVCOL_RANGE_JPEG ? AVCOL_RANGE_MPEG : AVCOL_RANGE_JPEG;
    host::Frame otherRange;
    converter.convert(*picture, otherRange);
    EXPECT_NE(otherRange.bytes, described.bytes);
}

INSTANTIATE_TEST_SUITE_P(Sources, ThreadedYuvToBgra, ::testing::Values(sources[0], sources[1], sources[3]),
                         [](const ::testing::TestParamInfo<Source>& param) { return nameOf(param.param); });

class ThreadedPictures : public ::testing::TestWithParam<Source> {};

TEST_P(ThreadedPictures, FromBgraGivesThePicturesOfOneThread) {
    const Source& target = GetParam();
    const host::Frame frame = noisyFrame(width, height, 9);
    const auto convert = [&](int threads) {
        FramePtr picture = allocatePicture(target.format, width, height);
        FromBgra(width, height, target.format, target.space, target.range, threads).convert(frame, *picture);
        return samplesOf(*picture);
    };
    const std::string alone = convert(1);
    for (const int threads : threadCounts) EXPECT_EQ(convert(threads), alone) << threads << " threads";
}

// The decoded picture (of the target's shape, or of another size that is converted first) and a
// filtered frame changed in scattered pixels of every band of rows; the builder gets either a
// second reference to the picture, which it leaves alone, or the only one, whose samples of the
// target's shape it may change in place.
TEST_P(ThreadedPictures, OutputPictureGivesThePicturesOfOneThread) {
    const Source& target = GetParam();
    const host::Frame given = noisyFrame(width, height, 11);
    const auto decoded = [&] {
        return noisyPicture(target.format, target.w, target.h, target.space, target.range);
    };
    host::Frame filtered = given;
    std::mt19937 random(13);
    for (std::size_t i = 0; i < filtered.bytes.size(); i += 4 * 7) {
        for (std::size_t b = 0; b < 3; ++b) filtered.bytes[i + b] = static_cast<std::uint8_t>(random());
    }
    const FramePtr kept = decoded();
    const std::string keptSamples = samplesOf(*kept);
    const auto build = [&](int threads, FramePtr picture) {
        OutputPicture builder(width, height, target.format, target.space, target.range, threads);
        return samplesOf(*builder.build(filtered, given, std::move(picture)));
    };
    const std::string alone = build(1, referenceTo(*kept));
    EXPECT_NE(alone, keptSamples) << "the change is applied";
    EXPECT_EQ(samplesOf(*kept), keptSamples) << "a picture held elsewhere too is left alone";
    for (const int threads : threadCounts) {
        EXPECT_EQ(build(threads, referenceTo(*kept)), alone) << threads << " threads, a shared picture";
        EXPECT_EQ(build(threads, decoded()), alone) << threads << " threads, the only reference";
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, ThreadedPictures, ::testing::ValuesIn(sources),
                         [](const ::testing::TestParamInfo<Source>& param) { return nameOf(param.param); });

}  // namespace
}  // namespace media
