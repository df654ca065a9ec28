// The picture built for a filtered frame, on decoded pictures of many layouts and depths: a frame
// the filter left alone is the decoded picture itself; otherwise every sample away from the
// changed pixels is the decoded one, and the samples of changed pixels move by the BGRA change
// carried to their own depth, so the decoded picture's low bits stay. A decoded picture that the
// builder alone refers to takes the change in its own buffers; one held elsewhere too is left as
// it was.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

extern "C" {
#include <libavutil/pixdesc.h>
}

#include "media/picture/output_picture.h"

namespace media {
namespace {

constexpr std::int32_t width = 7;
constexpr std::int32_t height = 5;

// Two changed pixels, in picture coordinates: one by +10 in blue, green and red, one by +20 in red.
struct Change {
    int x;
    int y;
    int blue;
    int green;
    int red;
};
const Change changes[] = {{1, 1, 10, 10, 10}, {5, 3, 0, 0, 20}};

const AVPixFmtDescriptor& descOf(AVPixelFormat format) { return *av_pix_fmt_desc_get(format); }

bool isChroma(const AVPixFmtDescriptor& desc, int c) {
    return (desc.flags & AV_PIX_FMT_FLAG_RGB) == 0 && desc.nb_components >= 3 && (c == 1 || c == 2);
}

int shiftX(const AVPixFmtDescriptor& desc, int c) { return isChroma(desc, c) ? desc.log2_chroma_w : 0; }
int shiftY(const AVPixFmtDescriptor& desc, int c) { return isChroma(desc, c) ? desc.log2_chroma_h : 0; }

// A picture whose every sample is a pattern of its place over the component's whole depth.
FramePtr patternedPicture(AVPixelFormat format) {
    FramePtr picture = allocateFrame();
    picture->format = format;
    picture->width = width;
    picture->height = height;
    EXPECT_GE(av_frame_get_buffer(picture.get(), 0), 0);
    // FFmpeg's line writer adds a sample's bits to those already there.
    for (AVBufferRef* buffer : picture->buf) {
        if (buffer != nullptr) std::memset(buffer->data, 0, buffer->size);
    }
    const AVPixFmtDescriptor& desc = descOf(format);
    for (int c = 0; c < desc.nb_components; ++c) {
        const int w = AV_CEIL_RSHIFT(width, shiftX(desc, c));
        const int maximum = (1 << desc.comp[c].depth) - 1;
        for (int y = 0; y < AV_CEIL_RSHIFT(height, shiftY(desc, c)); ++y) {
            std::vector<std::uint16_t> line;
            // Away from both ends, so that a change up or down is not clipped.
            for (int x = 0; x < w; ++x)
                line.push_back(static_cast<std::uint16_t>(maximum / 4 +
                                                          (x * 7919 + y * 104729 + c * 31) % (maximum / 2)));
            av_write_image_line2(line.data(), picture->data, picture->linesize, &desc, 0, y, c, w, 2);
        }
    }
    return picture;
}

int sampleOf(const AVFrame& picture, int c, int x, int y) {
    std::uint16_t value = 0;
    av_read_image_line2(&value, const_cast<const std::uint8_t**>(picture.data), picture.linesize,
                        &descOf(static_cast<AVPixelFormat>(picture.format)), x, y, c, 1, 0, 2);
    return value;
}

host::Frame greyFrame() {
    host::Frame frame = host::Frame::blank(width, height);
    for (std::uint8_t& byte : frame.bytes) byte = 100;
    return frame;
}

// What component c of a pixel changes by for a change of blue, green and red, in its own levels:
// limited-range BT.601 for YUV (the matrix of a stream that names none), full range for RGB.
double componentChange(const AVPixFmtDescriptor& desc, int c, const Change& change) {
    const double depthScale = std::ldexp(1.0, desc.comp[c].depth - 8);
    if ((desc.flags & AV_PIX_FMT_FLAG_RGB) != 0) {
        const int channel = c == 0 ? change.red : c == 1 ? change.green : change.blue;
        return channel * ((1 << desc.comp[c].depth) - 1) / 255.0;
    }
    const double kr = 0.299;
    const double kb = 0.114;
    const double luma = kr * change.red + (1 - kr - kb) * change.green + kb * change.blue;
    if (c == 0) return luma * 219 / 255 * depthScale;
    const double difference =
        c == 1 ? (change.blue - luma) / (2 * (1 - kb)) : (change.red - luma) / (2 * (1 - kr));
    return difference * 224 / 255 * depthScale;
}

class Picture : public ::testing::TestWithParam<AVPixelFormat> {};

TEST_P(Picture, OfAFrameLeftAloneIsTheDecodedOne) {
    const host::Frame given = greyFrame();
    FramePtr decoded = patternedPicture(GetParam());
    const AVFrame* passed = decoded.get();
    OutputPicture builder(width, height, GetParam(), AVCOL_SPC_UNSPECIFIED, AVCOL_RANGE_UNSPECIFIED, 1);
    EXPECT_EQ(builder.build(given, given, std::move(decoded)).get(), passed);
}

TEST_P(Picture, KeepsTheSamplesLeftAloneAndMovesTheChangedOnesAtTheirDepth) {
    const AVPixelFormat format = GetParam();
    const AVPixFmtDescriptor& desc = descOf(format);
    const host::Frame given = greyFrame();
    host::Frame filtered = given;
    for (const Change& change : changes) {
        std::uint8_t* pixel = filtered.pictureRow(change.y) + 4 * change.x;
        pixel[0] = static_cast<std::uint8_t>(pixel[0] + change.blue);
        pixel[1] = static_cast<std::uint8_t>(pixel[1] + change.green);
        pixel[2] = static_cast<std::uint8_t>(pixel[2] + change.red);
        pixel[3] = 7;  // the spare byte: never the output's alpha
    }
    const FramePtr original = patternedPicture(format);
    OutputPicture builder(width, height, format, AVCOL_SPC_UNSPECIFIED, AVCOL_RANGE_UNSPECIFIED, 1);
    for (const bool onlyReference : {false, true}) {
        SCOPED_TRACE(onlyReference ? "the only reference" : "a shared picture");
        FramePtr decoded = patternedPicture(format);
        FramePtr passed = onlyReference ? std::move(decoded) : referenceTo(*decoded);
        const std::uint8_t* passedSamples = passed->data[0];
        const FramePtr built = builder.build(filtered, given, std::move(passed));
        ASSERT_EQ(built->format, format);
        EXPECT_EQ(built->data[0] == passedSamples, onlyReference) << "changed in place";

        const bool alpha = (desc.flags & AV_PIX_FMT_FLAG_ALPHA) != 0;
        for (int c = 0; c < desc.nb_components; ++c) {
            const bool alphaComponent = alpha && c == desc.nb_components - 1;
            for (int y = 0; y < AV_CEIL_RSHIFT(height, shiftY(desc, c)); ++y) {
                for (int x = 0; x < AV_CEIL_RSHIFT(width, shiftX(desc, c)); ++x) {
                    const int left = x << shiftX(desc, c);
                    const int right = std::min(width, (x + 1) << shiftX(desc, c));
                    const int top = y << shiftY(desc, c);
                    const int bottom = std::min(height, (y + 1) << shiftY(desc, c));
                    double moved = 0;
                    for (const Change& change : changes) {
                        if (alphaComponent || change.x < left || change.x >= right || change.y < top ||
                            change.y >= bottom)
                            continue;
                        moved += componentChange(desc, c, change) / ((right - left) * (bottom - top));
                    }
                    EXPECT_EQ(sampleOf(*built, c, x, y), sampleOf(*original, c, x, y) + std::lround(moved))
                        << "component " << c << " at " << x << "," << y;
                    if (decoded) {
                        EXPECT_EQ(sampleOf(*decoded, c, x, y), sampleOf(*original, c, x, y))
                            << "the shared picture, component " << c << " at " << x << "," << y;
                    }
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, Picture,
                         ::testing::Values(AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUV422P10LE, AV_PIX_FMT_YUV444P12LE,
                                           AV_PIX_FMT_GRAY16LE, AV_PIX_FMT_GBRP10LE, AV_PIX_FMT_RGBA,
                                           AV_PIX_FMT_YUVA420P, AV_PIX_FMT_NV12, AV_PIX_FMT_P010LE,
                                           AV_PIX_FMT_YUYV422, AV_PIX_FMT_RGB48BE, AV_PIX_FMT_GRAY16BE,
                                           AV_PIX_FMT_RGB565LE, AV_PIX_FMT_RGB565BE, AV_PIX_FMT_BGR444BE,
                                           AV_PIX_FMT_GRAY8, AV_PIX_FMT_BGR24),
                         [](const ::testing::TestParamInfo<AVPixelFormat>& param) {
                             return std::string(av_get_pix_fmt_name(param.param));
                         });

}  // namespace
}  // namespace media
