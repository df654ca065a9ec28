// Pictures: where each pixel format keeps its samples (and which formats have no such layout);
// conversions between pictures and BGRA frames, exact for RGB both ways and in the right row
// order, and the known BGRA of pure colours from YUV of either range; the change of a sample for a
// change of BGRA; and the pool of threads that runs every band of a picture once.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <mutex>
#include <ostream>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/pixdesc.h>
}

#include "media/av/av_error.h"
#include "media/picture/band_pool.h"
#include "media/picture/bgra_converter.h"
#include "media/picture/colour_change.h"
#include "media/picture/pixel_layout.h"

namespace media {
namespace {

std::string formatName(AVPixelFormat format) {
    const char* name = av_get_pix_fmt_name(format);
    return name != nullptr ? name : "none";
}

// --- Pixel layouts -------------------------------------------------------------------------------

struct Sample {
    int plane;
    int step;
    int offset;
    int shift;
    int depth;
    bool wide;
    bool bigEndian;
};

struct LayoutCase {
    AVPixelFormat format;
    bool rgb;
    std::vector<Sample> colour;  // red, green, blue or Y, U, V
    int chromaShiftX = 0;
    int chromaShiftY = 0;
};

void PrintTo(const LayoutCase& layout, std::ostream* out) { *out << formatName(layout.format); }

const LayoutCase layouts[] = {
    {AV_PIX_FMT_YUV420P,
     false,
     {{0, 1, 0, 0, 8, false, false}, {1, 1, 0, 0, 8, false, false}, {2, 1, 0, 0, 8, false, false}},
     1,
     1},
    {AV_PIX_FMT_YUV422P10LE,
     false,
     {{0, 2, 0, 0, 10, true, false}, {1, 2, 0, 0, 10, true, false}, {2, 2, 0, 0, 10, true, false}},
     1,
     0},
    {AV_PIX_FMT_YUV422P10BE,
     false,
     {{0, 2, 0, 0, 10, true, true}, {1, 2, 0, 0, 10, true, true}, {2, 2, 0, 0, 10, true, true}},
     1,
     0},
    {AV_PIX_FMT_YUV444P16LE,
     false,
     {{0, 2, 0, 0, 16, true, false}, {1, 2, 0, 0, 16, true, false}, {2, 2, 0, 0, 16, true, false}},
     0,
     0},
    // Chroma interleaved in one plane, and 10 bits at the top of 16.
    {AV_PIX_FMT_NV12,
     false,
     {{0, 1, 0, 0, 8, false, false}, {1, 2, 0, 0, 8, false, false}, {1, 2, 1, 0, 8, false, false}},
     1,
     1},
    {AV_PIX_FMT_P010LE,
     false,
     {{0, 2, 0, 6, 10, true, false}, {1, 4, 0, 6, 10, true, false}, {1, 4, 2, 6, 10, true, false}},
     1,
     1},
    // Packed 4:2:2: Y U Y V.
    {AV_PIX_FMT_YUYV422,
     false,
     {{0, 2, 0, 0, 8, false, false}, {0, 4, 1, 0, 8, false, false}, {0, 4, 3, 0, 8, false, false}},
     1,
     0},
    // Alpha is no colour component.
    {AV_PIX_FMT_YUVA420P,
     false,
     {{0, 1, 0, 0, 8, false, false}, {1, 1, 0, 0, 8, false, false}, {2, 1, 0, 0, 8, false, false}},
     1,
     1},
    {AV_PIX_FMT_RGB24,
     true,
     {{0, 3, 0, 0, 8, false, false}, {0, 3, 1, 0, 8, false, false}, {0, 3, 2, 0, 8, false, false}}},
    {AV_PIX_FMT_BGRA,
     true,
     {{0, 4, 2, 0, 8, false, false}, {0, 4, 1, 0, 8, false, false}, {0, 4, 0, 0, 8, false, false}}},
    {AV_PIX_FMT_ARGB,
     true,
     {{0, 4, 1, 0, 8, false, false}, {0, 4, 2, 0, 8, false, false}, {0, 4, 3, 0, 8, false, false}}},
    {AV_PIX_FMT_RGB48BE,
     true,
     {{0, 6, 0, 0, 16, true, true}, {0, 6, 2, 0, 16, true, true}, {0, 6, 4, 0, 16, true, true}}},
    // Planar RGB keeps green first: planes G, B, R.
    {AV_PIX_FMT_GBRP,
     true,
     {{2, 1, 0, 0, 8, false, false}, {0, 1, 0, 0, 8, false, false}, {1, 1, 0, 0, 8, false, false}}},
    {AV_PIX_FMT_GBRP10LE,
     true,
     {{2, 2, 0, 0, 10, true, false}, {0, 2, 0, 0, 10, true, false}, {1, 2, 0, 0, 10, true, false}}},
    // Five, six and five bits of a little-endian 16-bit unit.
    {AV_PIX_FMT_RGB565LE,
     true,
     {{0, 2, 1, 3, 5, false, false}, {0, 2, 0, 5, 6, true, false}, {0, 2, 0, 0, 5, false, false}}},
    // Big-endian: the first byte holds red and the top of green, the second the rest of green and blue.
    {AV_PIX_FMT_RGB565BE,
     true,
     {{0, 2, 0, 3, 5, false, true}, {0, 2, 0, 5, 6, true, true}, {0, 2, 1, 0, 5, false, true}}},
    {AV_PIX_FMT_BGR444BE,
     true,
     {{0, 2, 1, 0, 4, false, true}, {0, 2, 1, 4, 4, false, true}, {0, 2, 0, 0, 4, false, true}}},
    {AV_PIX_FMT_GRAY8, false, {{0, 1, 0, 0, 8, false, false}}},
    {AV_PIX_FMT_GRAY10BE, false, {{0, 2, 0, 0, 10, true, true}}},
    {AV_PIX_FMT_YA8, false, {{0, 2, 0, 0, 8, false, false}}},
};

class Layout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(Layout, PlacesEverySample) {
    const LayoutCase& expected = GetParam();
    const std::optional<PixelLayout> layout = pixelLayout(expected.format);
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->rgb, expected.rgb);
    ASSERT_EQ(layout->colours, static_cast<int>(expected.colour.size()));
    for (std::size_t c = 0; c < expected.colour.size(); ++c) {
        SCOPED_TRACE("component " + std::to_string(c));
        const SampleLayout& got = layout->colour[c];
        const Sample& want = expected.colour[c];
        EXPECT_EQ(got.plane, want.plane);
        EXPECT_EQ(got.step, want.step);
        EXPECT_EQ(got.offset, want.offset);
        EXPECT_EQ(got.shift, want.shift);
        EXPECT_EQ(got.depth, want.depth);
        EXPECT_EQ(got.wide, want.wide);
        EXPECT_EQ(got.bigEndian, want.bigEndian);
    }
    EXPECT_EQ(layout->chromaShiftX, expected.chromaShiftX);
    EXPECT_EQ(layout->chromaShiftY, expected.chromaShiftY);
}

INSTANTIATE_TEST_SUITE_P(Formats, Layout, ::testing::ValuesIn(layouts),
                         [](const ::testing::TestParamInfo<LayoutCase>& param) {
                             return formatName(param.param.format);
                         });

// Palettes, bit streams, Bayer patterns, floats, XYZ colours and hardware frames: no sample of
// these can be written on its own.
TEST(Layout, NoneForFormatsWithoutSamplesOfTheirOwn) {
    for (const AVPixelFormat format :
         {AV_PIX_FMT_PAL8, AV_PIX_FMT_MONOWHITE, AV_PIX_FMT_MONOBLACK, AV_PIX_FMT_RGB4,
          AV_PIX_FMT_BAYER_BGGR8, AV_PIX_FMT_GRAYF32LE, AV_PIX_FMT_GBRPF32LE, AV_PIX_FMT_XYZ12LE,
          AV_PIX_FMT_XYZ12BE, AV_PIX_FMT_VAAPI, AV_PIX_FMT_NONE}) {
        EXPECT_FALSE(pixelLayout(format)) << formatName(format);
    }
}

// A sample written in place holds the value FFmpeg's own reader then finds, and every other
// sample keeps its value, also those that share its bytes (packed bits, units across bytes).
TEST(Layout, ASampleIsWrittenWithoutTouchingTheOthers) {
    for (const AVPixelFormat format :
         {AV_PIX_FMT_RGB565LE, AV_PIX_FMT_RGB565BE, AV_PIX_FMT_RGB555BE, AV_PIX_FMT_BGR444BE,
          AV_PIX_FMT_X2RGB10LE, AV_PIX_FMT_RGB8, AV_PIX_FMT_P010BE, AV_PIX_FMT_YUV422P10BE,
          AV_PIX_FMT_RGB48BE, AV_PIX_FMT_NV21, AV_PIX_FMT_YUYV422, AV_PIX_FMT_GRAY10LE}) {
        SCOPED_TRACE(formatName(format));
        const AVPixFmtDescriptor& desc = *av_pix_fmt_desc_get(format);
        const PixelLayout layout = *pixelLayout(format);
        FramePtr picture = allocateFrame();
        picture->format = format;
        picture->width = 2;
        picture->height = 2;
        ASSERT_GE(av_frame_get_buffer(picture.get(), 0), 0);
        for (AVBufferRef* buffer : picture->buf) {
            if (buffer != nullptr) std::memset(buffer->data, 0xA5, buffer->size);
        }
        const auto samples = [&] {
            std::vector<int> all;
            for (int c = 0; c < desc.nb_components; ++c) {
                std::uint16_t value = 0;
                av_read_image_line2(&value, const_cast<const std::uint8_t**>(picture->data),
                                    picture->linesize, &desc, 0, 0, c, 1, 0, 2);
                all.push_back(value);
            }
            return all;
        };
        for (int c = 0; c < layout.colours; ++c) {
            const SampleLayout& sample = layout.colour[static_cast<std::size_t>(c)];
            std::uint8_t* at = picture->data[sample.plane] + sample.offset;
            for (const int value : {0, sample.maximum(), sample.maximum() / 3}) {
                std::vector<int> expected = samples();
                expected[static_cast<std::size_t>(c)] = value;
                writeSample(sample, at, value);
                EXPECT_EQ(samples(), expected) << "component " << c << " set to " << value;
                EXPECT_EQ(readSample(sample, at), value) << "component " << c;
            }
        }
    }
}

TEST(FormatKind, RgbAndAlpha) {
    struct Kind {
        AVPixelFormat format;
        bool rgb;
        bool alpha;
    };
    const Kind kinds[] = {
        {AV_PIX_FMT_RGB24, true, false},    {AV_PIX_FMT_BGR0, true, false},
        {AV_PIX_FMT_BGRA, true, true},      {AV_PIX_FMT_GBRAP, true, true},
        {AV_PIX_FMT_GBRP12LE, true, false}, {AV_PIX_FMT_RGB565LE, true, false},
        {AV_PIX_FMT_YUV420P, false, false}, {AV_PIX_FMT_YUVA444P10LE, false, true},
        {AV_PIX_FMT_NV12, false, false},    {AV_PIX_FMT_GRAY8, false, false},
        {AV_PIX_FMT_YA16LE, false, true},   {AV_PIX_FMT_NONE, false, false},
    };
    for (const Kind& kind : kinds) {
        EXPECT_EQ(isRgbFormat(kind.format), kind.rgb) << formatName(kind.format);
        EXPECT_EQ(hasAlpha(kind.format), kind.alpha) << formatName(kind.format);
    }
}

// --- Conversions to and from BGRA ----------------------------------------------------------------

constexpr std::int32_t width = 13;  // rows of BGRA frames padded
constexpr std::int32_t height = 6;

FramePtr blankPicture(AVPixelFormat format, std::int32_t w, std::int32_t h) {
    FramePtr picture = allocateFrame();
    picture->format = format;
    picture->width = w;
    picture->height = h;
    if (const int ret = av_frame_get_buffer(picture.get(), 0); ret < 0) throwAvError("a picture", ret);
    return picture;
}

host::Frame noisyFrame(unsigned seed) {
    host::Frame frame = host::Frame::blank(width, height);
    std::mt19937 random(seed);
    for (std::uint8_t& byte : frame.bytes) byte = static_cast<std::uint8_t>(random());
    return frame;
}

// Blue, green and red of the picture's pixel (x, y), counted from the top.
std::array<int, 3> colourAt(const host::Frame& frame, std::int32_t x, std::int32_t y) {
    const std::uint8_t* pixel = frame.pictureRow(y) + 4 * x;
    return {pixel[0], pixel[1], pixel[2]};
}

class RgbRoundTrip : public ::testing::TestWithParam<AVPixelFormat> {};

TEST_P(RgbRoundTrip, GivesBackEveryColourExactly) {
    const host::Frame frame = noisyFrame(3);
    FramePtr picture = blankPicture(GetParam(), width, height);
    FromBgra(width, height, GetParam(), AVCOL_SPC_UNSPECIFIED, AVCOL_RANGE_UNSPECIFIED, 1)
        .convert(frame, *picture);
    host::Frame back;
    ToBgra(width, height, 1).convert(*picture, back);
    ASSERT_EQ(back.w, width);
    ASSERT_EQ(back.h, height);
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            EXPECT_EQ(colourAt(back, x, y), colourAt(frame, x, y)) << x << "," << y;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, RgbRoundTrip,
                         ::testing::Values(AV_PIX_FMT_RGB24, AV_PIX_FMT_BGR24, AV_PIX_FMT_BGRA,
                                           AV_PIX_FMT_RGBA, AV_PIX_FMT_ARGB, AV_PIX_FMT_BGR0,
                                           AV_PIX_FMT_GBRP),
                         [](const ::testing::TestParamInfo<AVPixelFormat>& param) {
                             return formatName(param.param);
                         });

// A picture's top row is the frame's last row in memory (host::Frame), both ways.
TEST(BgraRowOrder, APicturesTopRowIsTheFramesTopRow) {
    host::Frame frame = host::Frame::blank(width, height);
    std::uint8_t* top = frame.pictureRow(0);
    for (std::int32_t x = 0; x < width; ++x) top[4 * x + 2] = 255;  // red
    FramePtr picture = blankPicture(AV_PIX_FMT_RGB24, width, height);
    FromBgra(width, height, AV_PIX_FMT_RGB24, AVCOL_SPC_UNSPECIFIED, AVCOL_RANGE_UNSPECIFIED, 1)
        .convert(frame, *picture);
    for (std::int32_t y = 0; y < height; ++y) {
        const std::uint8_t* row = picture->data[0] + y * picture->linesize[0];
        EXPECT_EQ(row[0], y == 0 ? 255 : 0) << "red of picture row " << y;
    }

    FramePtr bottomBlue = blankPicture(AV_PIX_FMT_RGB24, width, height);
    for (std::int32_t y = 0; y < height; ++y) {
        std::uint8_t* row = bottomBlue->data[0] + y * bottomBlue->linesize[0];
        for (std::int32_t x = 0; x < width; ++x) {
            row[3 * x] = 0;
            row[3 * x + 1] = 0;
            row[3 * x + 2] = y == height - 1 ? 255 : 0;
        }
    }
    host::Frame back;
    ToBgra(width, height, 1).convert(*bottomBlue, back);
    EXPECT_EQ(back.row(0)[0], 255) << "the picture's bottom row is the frame's first";
    EXPECT_EQ(back.row(height - 1)[0], 0);
}

struct PureColour {
    std::string name;
    AVPixelFormat format;
    AVColorSpace space;
    AVColorRange range;
    std::array<int, 3> yuv;   // 8-bit levels, shifted to the format's depth
    std::array<int, 3> bgra;  // blue, green, red
};

void PrintTo(const PureColour& colour, std::ostream* out) { *out << colour.name; }

// Levels from the matrices' definitions: limited range puts black at 16 and white at 235 (chroma
// centred at 128, 224 levels wide), full range spans 0 ... 255; BT.601 red is Y 81, Cb 90, Cr 240
// and BT.709 red Y 63, Cb 102, Cr 240.
const PureColour pureColours[] = {
    {"BlackLimited", AV_PIX_FMT_YUV420P, AVCOL_SPC_BT470BG, AVCOL_RANGE_MPEG, {16, 128, 128}, {0, 0, 0}},
    {"WhiteLimited",
     AV_PIX_FMT_YUV420P,
     AVCOL_SPC_BT470BG,
     AVCOL_RANGE_MPEG,
     {235, 128, 128},
     {255, 255, 255}},
    {"GreyLimited",
     AV_PIX_FMT_YUV420P,
     AVCOL_SPC_BT470BG,
     AVCOL_RANGE_MPEG,
     {126, 128, 128},
     {128, 128, 128}},
    {"BlackFull", AV_PIX_FMT_YUV420P, AVCOL_SPC_BT470BG, AVCOL_RANGE_JPEG, {0, 128, 128}, {0, 0, 0}},
    {"WhiteFull", AV_PIX_FMT_YUV420P, AVCOL_SPC_BT470BG, AVCOL_RANGE_JPEG, {255, 128, 128}, {255, 255, 255}},
    {"GreyFull", AV_PIX_FMT_YUV420P, AVCOL_SPC_BT470BG, AVCOL_RANGE_JPEG, {128, 128, 128}, {128, 128, 128}},
    {"WhiteFullFormat",
     AV_PIX_FMT_YUVJ420P,
     AVCOL_SPC_BT470BG,
     AVCOL_RANGE_UNSPECIFIED,
     {255, 128, 128},
     {255, 255, 255}},
    {"WhiteLimitedTenBit",
     AV_PIX_FMT_YUV422P10LE,
     AVCOL_SPC_BT709,
     AVCOL_RANGE_MPEG,
     {235, 128, 128},
     {255, 255, 255}},
    {"BlackLimitedTenBit",
     AV_PIX_FMT_YUV422P10LE,
     AVCOL_SPC_BT709,
     AVCOL_RANGE_MPEG,
     {16, 128, 128},
     {0, 0, 0}},
    {"RedBt601", AV_PIX_FMT_YUV444P, AVCOL_SPC_BT470BG, AVCOL_RANGE_MPEG, {81, 90, 240}, {0, 0, 255}},
    {"RedBt709", AV_PIX_FMT_YUV444P, AVCOL_SPC_BT709, AVCOL_RANGE_MPEG, {63, 102, 240}, {0, 0, 255}},
    {"WhiteGrey", AV_PIX_FMT_GRAY8, AVCOL_SPC_UNSPECIFIED, AVCOL_RANGE_JPEG, {255, 0, 0}, {255, 255, 255}},
};

FramePtr flatPicture(const PureColour& colour) {
    FramePtr picture = blankPicture(colour.format, width, height);
    const AVPixFmtDescriptor& desc = *av_pix_fmt_desc_get(colour.format);
    for (AVBufferRef* buffer : picture->buf) {
        if (buffer != nullptr) std::memset(buffer->data, 0, buffer->size);
    }
    for (int c = 0; c < desc.nb_components; ++c) {
        const bool chroma = c > 0;
        const int w = chroma ? AV_CEIL_RSHIFT(width, desc.log2_chroma_w) : width;
        const int h = chroma ? AV_CEIL_RSHIFT(height, desc.log2_chroma_h) : height;
        const std::vector<std::uint16_t> line(
            static_cast<std::size_t>(w),
            static_cast<std::uint16_t>(colour.yuv[static_cast<std::size_t>(c)] << (desc.comp[c].depth - 8)));
        for (int y = 0; y < h; ++y)
            av_write_image_line2(line.data(), picture->data, picture->linesize, &desc, 0, y, c, w, 2);
    }
    picture->colorspace = colour.space;
    picture->color_range = colour.range;
    return picture;
}

class PureColours : public ::testing::TestWithParam<PureColour> {};

// Within one level: the definitions' levels are themselves rounded.
TEST_P(PureColours, ConvertToTheirBgra) {
    const PureColour& colour = GetParam();
    host::Frame frame;
    ToBgra(width, height, 1).convert(*flatPicture(colour), frame);
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            const std::array<int, 3> got = colourAt(frame, x, y);
            for (std::size_t b = 0; b < 3; ++b)
                ASSERT_NEAR(got[b], colour.bgra[b], 1) << "byte " << b << " at " << x << "," << y;
        }
    }
}

// And back: BGRA of the colour gives the colour's levels.
TEST_P(PureColours, ComeFromTheirBgra) {
    const PureColour& colour = GetParam();
    host::Frame frame = host::Frame::blank(width, height);
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            for (std::size_t b = 0; b < 3; ++b)
                frame.row(y)[4 * x + static_cast<std::int32_t>(b)] =
                    static_cast<std::uint8_t>(colour.bgra[b]);
        }
    }
    FramePtr picture = blankPicture(colour.format, width, height);
    FromBgra(width, height, colour.format, colour.space, colour.range, 1).convert(frame, *picture);
    const FramePtr expected = flatPicture(colour);
    const AVPixFmtDescriptor& desc = *av_pix_fmt_desc_get(colour.format);
    for (int c = 0; c < desc.nb_components; ++c) {
        std::uint16_t got = 0;
        std::uint16_t want = 0;
        av_read_image_line2(&got, const_cast<const std::uint8_t**>(picture->data), picture->linesize, &desc,
                            1, 1, c, 1, 0, 2);
        av_read_image_line2(&want, const_cast<const std::uint8_t**>(expected->data), expected->linesize,
                            &desc, 1, 1, c, 1, 0, 2);
        EXPECT_NEAR(got, want, 1 << (desc.comp[c].depth - 8)) << "component " << c;
    }
}

INSTANTIATE_TEST_SUITE_P(Colours, PureColours, ::testing::ValuesIn(pureColours),
                         [](const ::testing::TestParamInfo<PureColour>& param) { return param.param.name; });

// --- The change of a sample for a change of BGRA -------------------------------------------------

struct ChangeCase {
    std::string name;
    AVPixelFormat format;
    AVColorSpace space;
    bool fullRange;
    std::array<int, 3> bgr;       // the change of blue, green and red
    std::array<int, 3> expected;  // of red, green, blue or Y, U, V (grey: Y alone)
};

void PrintTo(const ChangeCase& change, std::ostream* out) { *out << change.name; }

// Expected values from the definitions: RGB scales each component to its depth (x 1023/255 for 10
// bits); limited-range YUV spans 219 luma and 224 chroma levels per 255 (4 times that at 10 bits),
// full range 255; BT.601 has Kr 0.299 and Kb 0.114, BT.709 0.2126 and 0.0722.
const ChangeCase changeCases[] = {
    {"RgbEachComponentItsOwn", AV_PIX_FMT_RGB24, AVCOL_SPC_UNSPECIFIED, true, {10, -20, 30}, {30, -20, 10}},
    {"RgbTenBit", AV_PIX_FMT_GBRP10LE, AVCOL_SPC_UNSPECIFIED, true, {10, 0, -100}, {-401, 0, 40}},
    {"RgbSixteenBit", AV_PIX_FMT_RGB48LE, AVCOL_SPC_UNSPECIFIED, true, {1, 2, 3}, {771, 514, 257}},
    {"Rgb565", AV_PIX_FMT_RGB565LE, AVCOL_SPC_UNSPECIFIED, true, {255, 100, 0}, {0, 25, 31}},
    {"GreyUpLimited", AV_PIX_FMT_YUV420P, AVCOL_SPC_BT470BG, false, {255, 255, 255}, {219, 0, 0}},
    {"GreyDownFull", AV_PIX_FMT_YUV420P, AVCOL_SPC_BT470BG, true, {-255, -255, -255}, {-255, 0, 0}},
    {"GreyTenBitLimited", AV_PIX_FMT_YUV420P10LE, AVCOL_SPC_BT709, false, {255, 255, 255}, {876, 0, 0}},
    {"GreySmallStep", AV_PIX_FMT_YUV444P, AVCOL_SPC_BT470BG, false, {10, 10, 10}, {9, 0, 0}},
    // Y 0.299 * 100 * 219/255; U (0 - 29.9) / 1.772 * 224/255; V (100 - 29.9) / 1.402 * 224/255.
    {"RedBt601", AV_PIX_FMT_YUV444P, AVCOL_SPC_BT470BG, false, {0, 0, 100}, {26, -15, 44}},
    // Y 0.2126 * 100 * 219/255; U (0 - 21.26) / 1.8556 * 224/255; V (100 - 21.26) / 1.5748 * 224/255.
    {"RedBt709", AV_PIX_FMT_YUV444P, AVCOL_SPC_BT709, false, {0, 0, 100}, {18, -10, 44}},
    // Y 0.114 * 100; U 100 / 2; V -11.4 / 1.402.
    {"BlueBt601Full", AV_PIX_FMT_YUV444P, AVCOL_SPC_BT470BG, true, {100, 0, 0}, {11, 50, -8}},
    {"GreyLuma", AV_PIX_FMT_GRAY8, AVCOL_SPC_BT470BG, false, {255, 255, 255}, {219, 0, 0}},
};

class Change : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(Change, OfOnePixelIsTheDefinitionsRounded) {
    const ChangeCase& change = GetParam();
    const PixelLayout layout = *pixelLayout(change.format);
    const ColourChange colours(layout, change.space, change.fullRange);
    for (int c = 0; c < layout.colours; ++c) {
        EXPECT_EQ(colours.of(c, change.bgr[0], change.bgr[1], change.bgr[2], 1),
                  change.expected[static_cast<std::size_t>(c)])
            << "component " << c;
    }
}

// The change of a footprint is the average of its pixels' changes: the sums of 4 (a power of two)
// or 3 pixels that each changed alike give one pixel's change.
TEST_P(Change, OfAFootprintIsTheAverageChange) {
    const ChangeCase& change = GetParam();
    const PixelLayout layout = *pixelLayout(change.format);
    const ColourChange colours(layout, change.space, change.fullRange);
    for (const int pixels : {2, 3, 4, 6}) {
        for (int c = 0; c < layout.colours; ++c) {
            EXPECT_EQ(
                colours.of(c, pixels * change.bgr[0], pixels * change.bgr[1], pixels * change.bgr[2], pixels),
                colours.of(c, change.bgr[0], change.bgr[1], change.bgr[2], 1))
                << pixels << " pixels, component " << c;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, Change, ::testing::ValuesIn(changeCases),
                         [](const ::testing::TestParamInfo<ChangeCase>& param) { return param.param.name; });

// Halves round away from zero, so a change up and the same change down move a sample alike: half a
// level of red over 2 pixels (a shift) or over 6 (a division).
TEST(Change, HalvesRoundAwayFromZero) {
    const ColourChange rgb(*pixelLayout(AV_PIX_FMT_RGB24), AVCOL_SPC_UNSPECIFIED, true);
    EXPECT_EQ(rgb.of(0, 0, 0, 1, 2), 1);
    EXPECT_EQ(rgb.of(0, 0, 0, -1, 2), -1);
    EXPECT_EQ(rgb.of(0, 0, 0, 3, 6), 1);
    EXPECT_EQ(rgb.of(0, 0, 0, -3, 6), -1);
    EXPECT_EQ(rgb.of(0, 0, 0, 1, 4), 0) << "a quarter";
    EXPECT_EQ(rgb.of(0, 0, 0, -2, 6), 0) << "a third";
}

// --- The band pool -------------------------------------------------------------------------------

TEST(BandPool, RunsEveryBandExactlyOnceForAnyNumberOfThreads) {
    for (const int threads : {0, 1, 2, 3, 8}) {
        BandPool pool(threads);
        for (const int bands : {0, 1, 2, 5, 37}) {
            for (int round = 0; round < 3; ++round) {
                std::vector<std::atomic<int>> runs(static_cast<std::size_t>(bands));
                pool.run(bands, [&](int band) { runs.at(static_cast<std::size_t>(band)).fetch_add(1); });
                for (int band = 0; band < bands; ++band) {
                    EXPECT_EQ(runs[static_cast<std::size_t>(band)].load(), 1)
                        << threads << " threads, " << bands << " bands, round " << round << ", band " << band;
                }
            }
        }
    }
}

TEST(BandPool, SharesTheBandsAmongItsThreads) {
    BandPool pool(3);
    std::mutex lock;
    std::vector<std::thread::id> seen;
    std::atomic<int> waiting{0};
    // Each of three bands waits until all three are under way, which only three threads can do.
    pool.run(3, [&](int) {
        {
            const std::lock_guard guard(lock);
            seen.push_back(std::this_thread::get_id());
        }
        ++waiting;
        while (waiting.load() < 3) std::this_thread::yield();
    });
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(std::unique(seen.begin(), seen.end()) - seen.begin(), 3);
}

TEST(BandPool, RethrowsABandsErrorOnceEveryBandHasEnded) {
    for (const int threads : {1, 4}) {
        BandPool pool(threads);
        std::vector<std::atomic<int>> runs(20);
        EXPECT_THROW(pool.run(20,
                              [&](int band) {
                                  runs[static_cast<std::size_t>(band)].fetch_add(1);
                                  if (band == 7) throw std::runtime_error("band 7");
                              }),
                     std::runtime_error);
        for (std::size_t band = 0; band < runs.size(); ++band)
            EXPECT_EQ(runs[band].load(), 1) << threads << " threads, band " << band;
        // The pool goes on working after an error.
        std::atomic<int> after{0};
        pool.run(5, [&](int) { ++after; });
        EXPECT_EQ(after.load(), 5);
    }
}

}  // namespace
}  // namespace media
