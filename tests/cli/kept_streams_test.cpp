// What each output keeps of inputs from professional and archive work, one row per behaviour, on
// small files FFmpeg's own command makes: the streams a container takes (MXF's PCM, covers as
// Matroska attachments or attached pictures), the facts that some files keep only in their frames
// (DV's field order, HDR metadata in H.265 SEI), times as the input had them, alpha, ProRes and
// DNx profiles with their tags, the tags of the old encoding left behind, and the muxer's options
// and experimental formats. Every output is read back with FFmpeg's libraries; whatever is not
// kept is named on standard error, or the run is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/version.h>
#include <libavutil/log.h>
#include <libavutil/pixdesc.h>
}

#include "flimmers_process.h"
#include "temp_dir.h"
#include "test_frames.h"
#include "test_media.h"

namespace cli_test {
namespace {

// What a row compares between the input and the output it read back.
enum class Check {
    sameFrames,       // the frames of a lossless run into Matroska (FFV1), pixel for pixel
    sameTimes,        // every frame's time, two of the same time too
    timesButMoved,    // every frame's time but those not later than the one before, moved 1 ms at most
    sameAudio,        // the audio packets, byte for byte
    sameCover,        // the cover picture, byte for byte, beside one video stream
    profileAndTag,    // the video's codec profile and tag
    sameBitRate,      // the video's bit rate (a constant one, DNxHD's flavour)
    fieldsOfFrames,   // the stream's field order is the one the input's frames carry
    chromaLocation,   // the video's chroma location
    hdrInStream,      // the stream carries the mastering display and light levels of the input's frames
    hdrInFrames,      // and so do the encoded frames themselves
    rotationKept,     // the display matrix's rotation
    rotationLeftOut,  // no display matrix (the warning names it)
    alpha,            // the first picture's alpha, within the row's tolerance
    pixelFormat,      // the decoded pictures' format
    freshTags,        // our encoder tag; none of the old encoding's or its statistics
    moovFirst,        // the MP4 index before the media data (fast start)
    nothingWritten,   // the refused output does not exist
};

struct KeptCase {
    const char* name;
    std::vector<const char*> encoders;  // FFmpeg encoders the row needs: skipped where one is missing
    std::string input;                  // made in the row's folder by `ffmpegArgs` (which name it)
    std::string ffmpegArgs;             // empty: a clip of ours rotated by 90 degrees (a display matrix,
                                        // which FFmpeg 5.1's command cannot write)
    std::string output;
    std::vector<std::string> options;
    int status = 0;
    std::vector<std::string> said;  // parts of standard error, each said once
    std::string streams;            // the output's streams by kind, in order
    std::vector<Check> checks;
    double alphaTolerance = 0;  // mean difference of alpha samples, as a fraction of full scale
    bool quiet = true;          // nothing else on standard error (SVT-AV1 logs on its own)
};

void PrintTo(const KeptCase& c, std::ostream* out) { *out << c.name; }

const std::string video = "-f lavfi -i testsrc=size=64x48:rate=25:duration=0.4 ";
const std::string tone = "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=0.4 ";
const std::string cover =
    "-f lavfi -i testsrc=size=32x24 -frames:v 1 cover.jpg && ffmpeg -nostdin -v error -y " + video +
    "-c:v ffv1 -attach cover.jpg -metadata:s:t mimetype=image/jpeg " +
    "-metadata:s:t filename=cover.jpg in.mkv";
const std::string hdr =
    "-c:v libx265 -pix_fmt yuv420p10le -x265-params log-level=error:master-display="
    "'G(13250,34500)B(7500,3000)R(34000,16000)WP(15635,16450)L(10000000,1)':max-cll=1000,400 in.mkv";
// Alpha that varies across the picture, the filter graph quoted for the shell.
const std::string alphaSource =
    "-f lavfi -i \"testsrc=size=64x48:rate=25:duration=0.4,format=yuva444p,"
    "geq=lum='lum(X,Y)':cb='cb(X,Y)':cr='cr(X,Y)':a='4*X+Y'\" ";
const std::string alphaVideo = alphaSource + "-c:v libvpx-vp9 -pix_fmt yuva420p in.webm";
const std::string duplicateTimes =
    video + "-vf \"setpts='if(eq(N,3),2,N)*0.04/TB'\" -fps_mode passthrough -c:v ffv1 in.mkv";
const std::string deep = video + tone + "-pix_fmt yuv444p12le -c:v ffv1 -c:a flac in.mkv";

// ProRes of a profile (FFmpeg's number, 0 proxy to 5 4444 XQ) through the same encoder: 4:2:2, or
// 4:4:4 with alpha from profile 4 on, which FFmpeg decodes at 12 bits and encodes only at 10.
KeptCase proresRow(const char* name, int profile) {
    const bool alpha = profile >= 4;
    KeptCase row{name,
                 {"prores_ks"},
                 "in.mov",
                 alphaSource + "-c:v prores_ks -profile:v " + std::to_string(profile) + " -pix_fmt " +
                     (alpha ? "yuva444p10le" : "yuv422p10le") + " in.mov",
                 "out.mov",
                 {"--codec", "prores_ks"},
                 0,
                 {},
                 "video",
                 {Check::profileAndTag, Check::pixelFormat}};
    if (alpha) {
        row.said = {"writing yuva444p10le loses its 12-bit depth"};
        row.checks = {Check::profileAndTag, Check::alpha};
        row.alphaTolerance = 0.002;
    }
    return row;
}

const KeptCase keptCases[] = {
    {"ImageSequenceTakesTheVideoAlone",
     {"png"},
     "in.mov",
     video + tone + "-c:v ffv1 -c:a pcm_s16le in.mov",
     "f%04d.png",
     {},
     0,
     {"leaving out stream 1 (audio pcm_s16le) of the input"},
     "video",
     {Check::sameFrames}},
    {"MxfKeepsItsPcm",
     {"mpeg2video"},
     "in.mxf",
     "-f lavfi -i testsrc=size=720x576:rate=25:duration=0.2 " + tone +
         "-t 0.2 -c:v mpeg2video -c:a pcm_s16le in.mxf",
     "out.mxf",
     {},
     0,
     {},
     "video audio",
     {Check::sameAudio, Check::sameTimes}},
    {"CoverStaysAMatroskaAttachment",
     {"mjpeg"},
     "in.mkv",
     cover,
     "out.mkv",
     {},
     0,
     {},
     "video cover",
     {Check::sameCover, Check::sameFrames}},
    {"CoverBecomesAnMp4AttachedPicture",
     {"mjpeg", "libx264"},
     "in.mkv",
     cover,
     "out.mp4",
     {"--encoder-option", "qp=0"},
     0,
     {"loses its RGB samples"},
     "video cover",
     {Check::sameCover}},
    {"CoverLeftOutOfWebMIsNamed",
     {"mjpeg", "libvpx-vp9"},
     "in.mkv",
     cover,
     "out.webm",
     {},
     0,
     {"leaving out stream 1 (video mjpeg) of the input, which the webm format cannot hold: the webm muxer "
      "writes no attachments"},
     "video",
     {}},
    {"TagsOfTheOldEncodingLeftBehind",
     {},
     "in.mkv",
     video + "-c:v ffv1 -metadata:s:v encoder='Camera 1.0' -metadata:s:v BPS=9000 -metadata:s:v "
             "NUMBER_OF_FRAMES=99 -metadata:s:v _STATISTICS_TAGS='BPS NUMBER_OF_FRAMES' in.mkv",
     "out.mkv",
     {},
     0,
     {},
     "video",
     {Check::freshTags, Check::sameFrames}},
    {"DvFieldOrderAndChromaFromItsFrames",
     {"dvvideo"},
     "in.dv",
     "-f lavfi -i testsrc=size=720x576:rate=25:duration=0.12 -c:v dvvideo -pix_fmt yuv420p in.dv",
     "out.mkv",
     {},
     0,
     {},
     "video",
     {Check::fieldsOfFrames, Check::chromaLocation, Check::sameFrames}},
    {"HdrFromSeiIntoMatroska",
     {"libx265"},
     "in.mkv",
     video + hdr,
     "out.mkv",
     {},
     0,
     {},
     "video",
     {Check::hdrInStream, Check::sameTimes}},
    {"HdrFromSeiIntoX265",
     {"libx265"},
     "in.mkv",
     video + hdr,
     "out.mkv",
     {"--codec", "libx265"},
     0,
     {},
     "video",
     {Check::hdrInStream, Check::hdrInFrames}},
    {"HdrFromSeiIntoSvtAv1",
     {"libx265", "libsvtav1"},
     "in.mkv",
     "-f lavfi -i testsrc=size=64x64:rate=25:duration=0.2 " + hdr,
     "out.mkv",
     {"--codec", "libsvtav1"},
     0,
     {},
     "video",
     {Check::hdrInStream, Check::hdrInFrames},
     0,
     false},
    {"RotationKeptInMp4", {"libx264"}, "in.mov", "", "out.mp4", {}, 0, {}, "video", {Check::rotationKept}},
    {"RotationLeftOutOfMatroskaIsNamed",
     {},
     "in.mov",
     "",
     "out.mkv",
     {},
     0,
     {"leaving out the input's rotation (display matrix), which the matroska format cannot hold"},
     "video",
     {Check::rotationLeftOut}},
    {"DuplicateTimesKeptInMatroska",
     {},
     "in.mkv",
     duplicateTimes,
     "out.mkv",
     {},
     0,
     {},
     "video",
     {Check::sameTimes, Check::sameFrames}},
    {"DuplicateTimesMovedInMp4AreNamed",
     {"libx264"},
     "in.mkv",
     duplicateTimes,
     "out.mp4",
     {"--codec", "libx264"},
     0,
     {"frame 3 of the output has the time 0.080 s, not later than the frame before, which the mp4 format "
      "cannot hold"},
     "video",
     {Check::timesButMoved},
     0,
     true},
    proresRow("ProResProxyProfileAndTag", 0),
    proresRow("ProResLtProfileAndTag", 1),
    proresRow("ProResStandardProfileAndTag", 2),
    proresRow("ProResHqProfileAndTag", 3),
    proresRow("ProRes4444ProfileTagAndAlpha", 4),
    proresRow("ProRes4444XqProfileTagAndAlpha", 5),
    {"DnxhrProfileAndTag",
     {"dnxhd"},
     "in.mov",
     "-f lavfi -i testsrc=size=256x144:rate=25:duration=0.12 -c:v dnxhd -profile:v dnxhr_lb -pix_fmt yuv422p "
     "in.mov",
     "out.mov",
     {"--codec", "dnxhd"},
     0,
     {},
     "video",
     {Check::profileAndTag, Check::pixelFormat}},
    // DNxHD's flavour is its bit rate: 36 Mbit/s of 1080p at 24 fps (and the same frames at 25).
    {"DnxhdProfileAndFlavour",
     {"dnxhd"},
     "in.mov",
     "-f lavfi -i testsrc=size=1920x1080:rate=25:duration=0.08 -c:v dnxhd -b:v 36M -pix_fmt yuv422p in.mov",
     "out.mov",
     {"--codec", "dnxhd"},
     0,
     {},
     "video",
     {Check::profileAndTag, Check::sameBitRate, Check::pixelFormat}},
    {"Vp9AlphaKeptInWebM",
     {"libvpx-vp9"},
     "in.webm",
     alphaVideo,
     "out.webm",
     {},
     0,
     {},
     "video",
     {Check::alpha, Check::pixelFormat, Check::freshTags},
     0.01},
    {"Vp9AlphaKeptInFfv1",
     {"libvpx-vp9"},
     "in.webm",
     alphaVideo,
     "out.mkv",
     {},
     0,
     {},
     "video",
     {Check::alpha, Check::pixelFormat, Check::sameFrames}},
    {"Vp9AlphaKeptInPng",
     {"libvpx-vp9", "png"},
     "in.webm",
     alphaVideo,
     "f%04d.png",
     {},
     0,
     {"writing rgba loses its YUV samples"},
     "video",
     {Check::alpha}},
    {"Vp9AlphaLostInH264IsNamed",
     {"libvpx-vp9", "libx264"},
     "in.webm",
     alphaVideo,
     "out.mp4",
     {},
     0,
     {"writing yuv420p loses its alpha"},
     "video",
     {Check::freshTags}},
    {"MuxerOptionMovesTheIndexFirst",
     {"libx264"},
     "in.mkv",
     video + "-c:v ffv1 in.mkv",
     "out.mp4",
     {"--muxer-option", "movflags=+faststart"},
     0,
     {"loses its RGB samples"},
     "video",
     {Check::moovFirst}},
    {"UnknownMuxerOptionRefused",
     {"libx264"},
     "in.mkv",
     video + "-c:v ffv1 in.mkv",
     "out.mp4",
     {"--muxer-option", "movflag=+faststart"},
     2,
     {"--muxer-option movflag: not an option of the mp4 muxer"},
     "",
     {Check::nothingWritten}},
    {"DeepY4mRefusedAsExperimental",
     {"flac"},
     "in.mkv",
     deep,
     "out.y4m",
     {},
     1,
     {"'yuv444p12le' is not an official yuv4mpegpipe pixel format; --allow-experimental allows it"},
     "",
     {Check::nothingWritten},
     0,
     false},
    {"DeepY4mAllowedAsExperimental",
     {"flac"},
     "in.mkv",
     deep,
     "out.y4m",
     {"--allow-experimental"},
     0,
     {"leaving out stream 1 (audio flac)"},
     "video",
     {Check::pixelFormat, Check::sameFrames}},
    {"FlacInMp4NamedAsExperimental",
     {"flac", "libx264"},
     "in.mkv",
     deep,
     "out.mp4",
     {},
     0,
     {"leaving out stream 1 (audio flac) of the input, which the mp4 format cannot hold: flac in MP4 support "
      "is experimental; --allow-experimental allows it"},
     "video",
     {},
     0,
     false},
    {"FlacInMp4AllowedAsExperimental",
     {"flac", "libx264"},
     "in.mkv",
     deep,
     "out.mp4",
     {"--allow-experimental"},
     0,
     {},
     "video audio",
     {Check::sameAudio},
     0,
     false},
};

class KeptStreams : public ::testing::TestWithParam<KeptCase> {};

std::string kindsOf(const ClipContents& clip) {
    std::string kinds;
    for (const std::string& kind : clip.streamKinds) kinds += (kinds.empty() ? "" : " ") + kind;
    return kinds;
}

std::string tagOf(const ClipContents& clip, const std::string& key) {
    for (const auto& [name, value] : clip.videoTags) {
        if (std::equal(name.begin(), name.end(), key.begin(), key.end(),
                       [](char a, char b) { return std::tolower(a) == std::tolower(b); })) {
            return value;
        }
    }
    return {};
}

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// The field order the first frames of a clip were decoded with: what interlaced frames carry.
AVFieldOrder frameFieldOrder(const ClipContents& clip) {
    if (clip.interlacedFrames == 0) return AV_FIELD_PROGRESSIVE;
    return clip.topFieldFirstFrames > 0 ? AV_FIELD_TT : AV_FIELD_BB;
}

void expectSameHdr(const PictureFacts& out, const PictureFacts& in) {
    ASSERT_TRUE(in.mastering.has_value());
    ASSERT_TRUE(out.mastering.has_value());
    for (std::size_t i = 0; i < in.mastering->size(); ++i)
        EXPECT_NEAR((*out.mastering)[i], (*in.mastering)[i], 1e-4) << i;
    EXPECT_EQ(out.lightLevel, in.lightLevel);
}

// The first picture's alpha samples as fractions of full scale.
std::vector<double> alphaOf(const ClipContents& clip) {
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(clip.decodedFormat);
    if (desc == nullptr || (desc->flags & AV_PIX_FMT_FLAG_ALPHA) == 0 || clip.pictures.empty()) return {};
    const int component = desc->nb_components - 1;
    const double full = (1 << desc->comp[component].depth) - 1;
    std::vector<double> alpha;
    for (const std::uint16_t sample : clip.pictures.front().components[static_cast<std::size_t>(component)])
        alpha.push_back(sample / full);
    return alpha;
}

void expectSameAlpha(const ClipContents& out, const ClipContents& in, double tolerance) {
    const std::vector<double> was = alphaOf(in);
    const std::vector<double> is = alphaOf(out);
    ASSERT_FALSE(was.empty()) << "the input has alpha";
    ASSERT_NE(*std::min_element(was.begin(), was.end()), *std::max_element(was.begin(), was.end()))
        << "the input's alpha varies";
    ASSERT_EQ(is.size(), was.size()) << "the output has alpha: " << av_get_pix_fmt_name(out.decodedFormat);
    double difference = 0;
    for (std::size_t i = 0; i < is.size(); ++i) difference += std::abs(is[i] - was[i]);
    EXPECT_LE(difference / static_cast<double>(is.size()), tolerance);
}

void expectMovedTimes(const ClipContents& out, const ClipContents& in) {
    ASSERT_EQ(out.microseconds.size(), in.microseconds.size());
    int moved = 0;
    for (std::size_t i = 0; i < in.microseconds.size(); ++i) {
        if (i > 0 && in.microseconds[i] <= in.microseconds[i - 1]) {
            ++moved;
            EXPECT_GT(out.microseconds[i], out.microseconds[i - 1]) << i;
            EXPECT_LE(out.microseconds[i] - in.microseconds[i], 1000) << i;
        } else {
            EXPECT_EQ(out.microseconds[i], in.microseconds[i]) << i;
        }
    }
    EXPECT_GT(moved, 0) << "the input has a frame that is not later than the one before";
}

void check(Check kind, const KeptCase& c, const TempDir& dir, const ClipContents& in) {
    const std::string outPath = dir / c.output;
    if (kind == Check::nothingWritten) {
        EXPECT_FALSE(std::filesystem::exists(outPath));
        EXPECT_FALSE(std::filesystem::exists(dir / "f0001.png"));
        return;
    }
    if (kind == Check::moovFirst) {
        const std::string bytes = readFile(outPath);
        ASSERT_NE(bytes.find("mdat"), std::string::npos);
        EXPECT_LT(bytes.find("moov"), bytes.find("mdat"));
        return;
    }
    const ClipContents out = readClip(outPath);
    switch (kind) {
        case Check::sameFrames: {
            ASSERT_EQ(runFlimmers({"-q", dir / c.input, dir / "reference.mkv"}).status, 0);
            const ClipContents reference = readClip(dir / "reference.mkv");
            ASSERT_EQ(out.frames.size(), in.frames.size());
            EXPECT_TRUE(out.rawvideo == reference.rawvideo) << "the frames of a lossless run";
            break;
        }
        case Check::sameTimes: EXPECT_EQ(out.microseconds, in.microseconds); break;
        case Check::timesButMoved: expectMovedTimes(out, in); break;
        case Check::sameAudio:
            ASSERT_FALSE(in.audioPackets.empty());
            EXPECT_EQ(out.audioPackets, in.audioPackets);
            break;
        case Check::sameCover:
            ASSERT_EQ(in.covers.size(), 1u);
            EXPECT_EQ(out.covers, in.covers);
            EXPECT_EQ(std::count(out.streamKinds.begin(), out.streamKinds.end(), "video"), 1);
            break;
        case Check::sameBitRate:
            ASSERT_GT(in.bitRate, 0);
            EXPECT_EQ(out.bitRate, in.bitRate);
            break;
        case Check::profileAndTag:
            EXPECT_EQ(out.profile, in.profile);
            EXPECT_EQ(out.codecTag, in.codecTag);
            break;
        case Check::fieldsOfFrames:
            ASSERT_EQ(in.facts.fieldOrder, AV_FIELD_UNKNOWN) << "the input's stream does not say it";
            ASSERT_NE(frameFieldOrder(in), AV_FIELD_PROGRESSIVE);
            EXPECT_EQ(out.facts.fieldOrder, frameFieldOrder(in));
            break;
        case Check::chromaLocation:
            ASSERT_NE(in.chromaLocation, AVCHROMA_LOC_UNSPECIFIED);
            EXPECT_EQ(out.chromaLocation, in.chromaLocation);
            break;
        case Check::hdrInStream:
            ASSERT_FALSE(in.facts.mastering.has_value()) << "the input's stream does not say it";
            expectSameHdr(out.facts, in.firstFrameFacts);
            break;
        case Check::hdrInFrames: expectSameHdr(out.firstFrameFacts, in.firstFrameFacts); break;
        case Check::rotationKept:
            ASSERT_TRUE(in.facts.rotation.has_value());
            EXPECT_EQ(out.facts.rotation, in.facts.rotation);
            break;
        case Check::rotationLeftOut:
            ASSERT_TRUE(in.facts.rotation.has_value());
            EXPECT_FALSE(out.facts.rotation.has_value());
            break;
        case Check::alpha: expectSameAlpha(out, in, c.alphaTolerance); break;
        case Check::pixelFormat: EXPECT_EQ(out.decodedFormat, in.decodedFormat); break;
        case Check::freshTags: {
            const std::string ownTag = tagOf(out, "encoder");
            EXPECT_TRUE(ownTag.rfind(LIBAVCODEC_IDENT " ", 0) == 0) << ownTag;
            for (const char* stale : {"BPS", "NUMBER_OF_FRAMES", "_STATISTICS_TAGS"})
                EXPECT_EQ(tagOf(out, stale), "") << stale;
            if (tagOf(in, "alpha_mode") == "1" && alphaOf(out).empty()) {
                EXPECT_EQ(tagOf(out, "alpha_mode"), "") << "an alpha mode of no alpha";
            }
            break;
        }
        case Check::moovFirst:
        case Check::nothingWritten: break;
    }
}

TEST_P(KeptStreams, KeepsWhatTheOutputCanHoldAndNamesTheRest) {
    const KeptCase& c = GetParam();
    for (const char* encoder : c.encoders) {
        if (avcodec_find_encoder_by_name(encoder) == nullptr)
            GTEST_SKIP() << "this FFmpeg has no " << encoder << " encoder";
    }
    av_log_set_level(AV_LOG_ERROR);
    TempDir dir;
    if (c.ffmpegArgs.empty()) {
        ClipRecipe rotated(specklyScene(), AV_PIX_FMT_YUV420P);
        rotated.facts.rotation = 90;
        writeClip(dir / c.input, rotated);
    } else {
        const ProcessResult made =
            runShell("cd \"$0\" && ffmpeg -nostdin -v error -y " + c.ffmpegArgs, {dir.str()});
        ASSERT_EQ(made.status, 0) << made.err;
    }
    const ClipContents in = readClip(dir / c.input);

    std::vector<std::string> args{"-q"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.insert(args.end(), {dir / c.input, dir / c.output});
    const ProcessResult run = runFlimmers(args);
    ASSERT_EQ(run.status, c.status) << run.err;
    for (const std::string& part : c.said) EXPECT_EQ(occurrences(run.err, part), 1u) << run.err;
    if (c.said.empty() && c.quiet) {
        EXPECT_EQ(run.err, "");
    }
    if (c.status == 0) {
        EXPECT_EQ(kindsOf(readClip(dir / c.output)), c.streams);
    }
    for (const Check kind : c.checks) check(kind, c, dir, in);
}

INSTANTIATE_TEST_SUITE_P(Inputs, KeptStreams, ::testing::ValuesIn(keptCases),
                         [](const ::testing::TestParamInfo<KeptCase>& param) {
                             return std::string(param.param.name);
                         });

}  // namespace
}  // namespace cli_test
