// The encoder an output file gets: by its extension from the table, whatever its case and its
// directory's name; the container's default for any other; a named encoder over both; and the options
// each starts from.
#include <gtest/gtest.h>

#include <string>

#include "media/av/errors.h"
#include "media/write/encoder_choice.h"

namespace media {
namespace {

std::string encoderNameFor(const std::string& path, const std::string& codec = {}) {
    return encoderFor(path, outputFormatFor(path), codec).name;
}

TEST(ExtensionEncoders, EveryExtensionOfARowGetsItsEncoderAndItsOptions) {
    ASSERT_FALSE(extensionEncoders().empty());
    for (const ExtensionEncoder& row : extensionEncoders()) {
        for (const std::string& extension : row.extensions) {
            SCOPED_TRACE(extension);
            const AVCodec& encoder = encoderFor("out." + extension, outputFormatFor("out." + extension), "");
            EXPECT_EQ(encoder.name, row.encoder);
            EXPECT_EQ(defaultEncoderOptions(encoder), row.defaults);
        }
    }
}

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
    const std::string expected = *c.encoder != '\0'
                                     ? std::string(c.encoder)
                                     : std::string(avcodec_find_encoder(format.video_codec)->name);
    EXPECT_EQ(encoderNameFor(c.path, c.codec), expected);
}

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
    const AVCodec* png = avcodec_find_encoder(AV_CODEC_ID_PNG);
    ASSERT_NE(png, nullptr);
    EXPECT_TRUE(defaultEncoderOptions(*png).empty());
}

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
        ADD_FAILURE() << "no error for " << c.path << " " << c.codec;
    } catch (const RunError& e) {
        EXPECT_EQ(std::string(e.what()), c.message);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Encoders, Refusal,
    ::testing::Values(
        RefusalCase{"out.unknown", "", "out.unknown: no known video file format has this name's extension"},
        RefusalCase{"out.wav", "", "out.wav: this file format holds no video"},
        RefusalCase{"out.mkv", "no-such-codec", "no-such-codec: no such encoder in this FFmpeg"},
        RefusalCase{"out.mkv", "aac", "aac: not a video encoder"}));

TEST(EncoderOptions, SplitsKeyAndValueAtTheFirstEqualsSign) {
    EXPECT_EQ(parseEncoderOptions({"crf=18", "x264-params=keyint=1:bframes=0", "tune="}),
              (EncoderOptions{{"crf", "18"}, {"x264-params", "keyint=1:bframes=0"}, {"tune", ""}}));
    for (const char* bad : {"crf", "=18", ""}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(parseEncoderOptions({bad}), MalformedEncoderOption);
    }
}

}  // namespace
}  // namespace media
