// The encoder an output file gets: by its extension from the table, whatever its case and its
// directory's name; the container's default for any other; a named encoder over both; the options
// each starts from, and the HDR metadata joined to them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "media/av/errors.h"
#include "media/write/encoder_choice.h"
#include "media/write/hdr_params.h"

extern "C" {
#include <libavutil/mastering_display_metadata.h>
}

namespace media {
namespace {

// Takes the path's output format first and then the encoder, so a RunError from either step
// reaches the caller, which the Refusal tests rely on. An empty codec leaves the choice to the
// path.
std::string encoderNameFor(const std::string& path, const std::string& codec = {}) {
    return encoderFor(path, outputFormatFor(path), codec).name;
}

TEST(ExtensionEncoders, EveryExtensionOfARowGetsItsEncoderAndItsOptions) {
    // With an empty table the loops below would check nothing and still pass.
    ASSERT_FALSE(extensionEncoders().empty());
    for (const ExtensionEncoder& row : extensionEncoders()) {
        for (const std::string& extension : row.extensions) {
            SCOPED_TRACE(extension);
            const AVCodec& encoder = encoderFor("out." + extension, outputFormatFor("out." + extension), "");
            EXPECT_EQ(encoder.name, row.encoder);
            // The defaults are looked up from the encoder that was chosen, not from the row, so
            // this also shows that the two lookups agree on the same row.
            EXPECT_EQ(defaultEncoderOptions(encoder), row.defaults);
        }
    }
}

// One output path with an optional named encoder, and the encoder name expected for them.
struct ChoiceCase {
    const char* path;
    const char* codec;    // --codec, "" for none
    const char* encoder;  // "" for the container's default encoder
};

class Choice : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(Choice, PicksTheEncoder) {
    const ChoiceCase& c = GetParam();
    SCOPED_TRACE(c.path);
    const AVOutputFormat& format = outputFormatFor(c.path);
    // The container's default is asked of the linked FFmpeg, not written out, because which
    // encoder serves a codec such as webm's depends on how the library was built.
    const std::string expected = *c.encoder != '\0'
                                     ? std::string(c.encoder)
                                     : std::string(avcodec_find_encoder(format.video_codec)->name);
    EXPECT_EQ(encoderNameFor(c.path, c.codec), expected);
}

// "dir/.mkv" is nothing but an extension and still counts as one, and the "takes" rows show that a
// dot in a directory's name decides nothing. "h264" names a codec, not an encoder, and must still
// lead to libx264. The image rows spell out their encoder because the image muxer's own default
// codec is MJPEG whatever the extension, so the container's default would be the wrong
// expectation.
INSTANTIATE_TEST_SUITE_P(
    Encoders, Choice,
    ::testing::Values(ChoiceCase{"out.mkv", "", "ffv1"}, ChoiceCase{"out.avi", "", "ffv1"},
                      ChoiceCase{"out.nut", "", "ffv1"}, ChoiceCase{"out.mp4", "", "libx264"},
                      ChoiceCase{"out.mov", "", "libx264"}, ChoiceCase{"OUT.MKV", "", "ffv1"},
                      ChoiceCase{"Out.Mp4", "", "libx264"}, ChoiceCase{"dir/.mkv", "", "ffv1"},
                      ChoiceCase{"takes.mp4/out.mkv", "", "ffv1"},
                      ChoiceCase{"takes.mkv/out.mp4", "", "libx264"}, ChoiceCase{"out.webm", "", ""},
                      ChoiceCase{"out.mpg", "", ""}, ChoiceCase{"out.mkv", "libx264", "libx264"},
                      ChoiceCase{"out.mkv", "h264", "libx264"}, ChoiceCase{"out.mp4", "ffv1", "ffv1"},
                      ChoiceCase{"frames/%04d.png", "", "png"}, ChoiceCase{"frames/%04d.bmp", "", "bmp"},
                      ChoiceCase{"still.tif", "", "tiff"}));

TEST(ExtensionEncoders, AnEncoderOfNoRowStartsFromNoOptions) {
    // PNG's encoder has no row in the table, so its options must come back empty, not borrowed
    // from some other row.
    const AVCodec* png = avcodec_find_encoder(AV_CODEC_ID_PNG);
    ASSERT_NE(png, nullptr);
    EXPECT_TRUE(defaultEncoderOptions(*png).empty());
}

// The message is compared whole, so a change of wording in the error must be made here too.
struct RefusalCase {
    const char* path;
    const char* codec;
    const char* message;
};

class Refusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(Refusal, IsATypedErrorNamingTheFault) {
    const RefusalCase& c = GetParam();
    try {
        encoderNameFor(c.path, c.codec);
        // Reached only when nothing was thrown. An exception of another type passes the handler
        // below and fails the test through GoogleTest.
        ADD_FAILURE() << "no error for " << c.path << " " << c.codec;
    } catch (const RunError& e) {
        EXPECT_EQ(std::string(e.what()), c.message);
    }
}

// The first two rows fail for the path: an unknown extension, then a known format without video.
// The last two have a good path and fail for the codec: a name that doesn't exist, then an encoder
// that exists but makes audio.
INSTANTIATE_TEST_SUITE_P(
    Encoders, Refusal,
    ::testing::Values(
        RefusalCase{"out.unknown", "", "out.unknown: no known video file format has this name's extension"},
        RefusalCase{"out.wav", "", "out.wav: this file format holds no video"},
        RefusalCase{"out.mkv", "no-such-codec", "no-such-codec: no such encoder in this FFmpeg"},
        RefusalCase{"out.mkv", "aac", "aac: not a video encoder"}));

TEST(EncoderOptions, SplitsKeyAndValueAtTheFirstEqualsSign) {
    // Only the first sign splits, so "x264-params=keyint=1:bframes=0" keeps "keyint=1:bframes=0"
    // as its value. An empty value is allowed, as in "tune=".
    EXPECT_EQ(parseOptionItems({"crf=18", "x264-params=keyint=1:bframes=0", "tune="}, OptionOwner::encoder),
              (EncoderOptions{{"crf", "18"}, {"x264-params", "keyint=1:bframes=0"}, {"tune", ""}}));
    // No sign at all, a sign without a key before it, and an empty item: each lacks a key with a
    // sign after it.
    for (const char* bad : {"crf", "=18", ""}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(parseOptionItems({bad}, OptionOwner::muxer), MalformedOption);
    }
}

// The mastering display of BT.2020 primaries and D65 at 1000 and 0.005 cd/m2, light levels 800/400.
VideoFormat hdrSource() {
    AVMasteringDisplayMetadata display{};
    const int primaries[3][2] = {{35400, 14600}, {8500, 39850}, {6550, 2300}};  // r, g, b in 1/50000
    // The outer index follows FFmpeg's order of red, green, blue; the inner one is x, then y.
    // Red's x is 35400/50000 = 0.708.
    for (int c = 0; c < 3; ++c) {
        display.display_primaries[c][0] = AVRational{primaries[c][0], 50000};
        display.display_primaries[c][1] = AVRational{primaries[c][1], 50000};
    }
    display.white_point[0] = AVRational{15635, 50000};
    display.white_point[1] = AVRational{16450, 50000};
    // 10000000/10000 is 1000 cd/m2, and 50/10000 below is 0.005.
    display.max_luminance = AVRational{10000000, 10000};
    display.min_luminance = AVRational{50, 10000};
    // This flag covers the white point as well as the primaries; the next one covers both
    // luminances.
    display.has_primaries = 1;
    display.has_luminance = 1;
    const AVContentLightMetadata light{800, 400};
    VideoFormat source;
    // Side data is held as plain bytes, so each struct is copied out whole and the locals may go
    // when the function returns.
    const auto bytes = [](const auto& item) {
        std::vector<std::uint8_t> raw(sizeof item);
        std::memcpy(raw.data(), &item, sizeof item);
        return raw;
    };
    source.sideData = {{AV_PKT_DATA_MASTERING_DISPLAY_METADATA, bytes(display)},
                       {AV_PKT_DATA_CONTENT_LIGHT_LEVEL, bytes(light)}};
    return source;
}

// The options are the expected result, not an input. For libx264 they are its defaults alone,
// although the source carries HDR metadata.
struct HdrCase {
    const char* encoder;
    EncoderOptions options;  // joined to the encoder's defaults
};

// Each encoder's own order (green, blue, red) and units: x265 counts chromaticity in 1/50000 and
// luminance in 1/10000 cd/m2, SVT-AV1 takes both as they are.
const HdrCase hdrCases[] = {
    {"libx265",
     {{"x265-params",
       "log-level=error:master-display=G(8500,39850)B(6550,2300)R(35400,14600)WP(15635,16450)"
       "L(10000000,50):max-cll=800,400"}}},
    {"libsvtav1",
     {{"svtav1-params",
       "mastering-display=G(0.17,0.797)B(0.131,0.046)R(0.708,0.292)WP(0.3127,0.329)"
       "L(1000,0.005):content-light=800,400"}}},
    {"libx264", {{"crf", "16"}, {"preset", "slow"}}},
};

class HdrOptionsOf : public ::testing::TestWithParam<HdrCase> {};

TEST_P(HdrOptionsOf, CarryTheMasteringDisplayAndLightLevelsInTheEncodersOwnUnits) {
    const HdrCase& c = GetParam();
    const AVCodec* encoder = avcodec_find_encoder_by_name(c.encoder);
    if (encoder == nullptr) GTEST_SKIP() << "this FFmpeg has no " << c.encoder << " encoder";
    // Both sides may set the same key, and the expected map has one entry for it: for x265,
    // "log-level=error" and the HDR parameters stand in a single colon-separated list.
    EXPECT_EQ(joinParameterLists(defaultEncoderOptions(*encoder), hdrOptions(*encoder, hdrSource())),
              c.options);
    EXPECT_TRUE(hdrOptions(*encoder, VideoFormat{}).empty()) << "a source without HDR metadata";
}

INSTANTIATE_TEST_SUITE_P(Encoders, HdrOptionsOf, ::testing::ValuesIn(hdrCases),
                         [](const ::testing::TestParamInfo<HdrCase>& c) {
                             // GoogleTest accepts only letters, digits and underscores in a
                             // parameter's name, so hyphens are dropped from the encoder's name.
                             std::string name = c.param.encoder;
                             name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
                             return name;
                         });

}  // namespace
}  // namespace media
