// Frames are counted as the decoder gives them, from the first one it shows: on streams cut
// mid-GOP (whose first packets do not decode), with B-frames in a transport stream, and in AVI,
// whose packets carry no times of their own, the --frames runs of consecutive ranges give, one
// after the other, the frames (one line each: index, hash, time) of one run over the whole input,
// which are those libav decodes of the input. Where the input's packets have times to find the
// parts' frames by, `flimmers plan` plans exactly the frames there are and `flimmers join` puts
// the parts together as that run; where they have none, plan refuses the input, as join would.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

extern "C" {
#include <libavutil/md5.h>
}

#include "flimmers_process.h"
#include "temp_dir.h"
#include "test_frames.h"
#include "test_media.h"

namespace cli_test {
namespace {

constexpr int clipFrames = 40;

// One line per frame: its index counted from `first`, the MD5 of its BGRA bytes, its time.
std::vector<std::string> frameLines(const ClipContents& clip, std::size_t first = 0) {
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < clip.frames.size(); ++i) {
        const host::Frame& frame = clip.frames[i];
        std::uint8_t digest[16];
        av_md5_sum(digest, frame.bytes.data(), frame.bytes.size());
        std::string line = std::to_string(first + i) + " ";
        for (const std::uint8_t byte : digest) {
            const char* hex = "0123456789abcdef";
            line += hex[byte >> 4];
            line += hex[byte & 15];
        }
        lines.push_back(line + " @" + std::to_string(clip.microseconds[i]) + " us");
    }
    return lines;
}

struct DecodedCase {
    const char* name;
    const char* extension;
    AVCodecID codec;
    int droppedPackets;  // of the stream as written, in file order: 0 keeps it whole
    int parts;
    bool timed = true;  // every packet has a time, so that join can find the parts' frames
};

const DecodedCase decodedCases[] = {
    {"H264TransportStreamWithBFrames", ".ts", AV_CODEC_ID_H264, 0, 4},
    {"H264TransportStreamCutMidGop", ".ts", AV_CODEC_ID_H264, 7, 4},
    {"Mpeg2TransportStreamCutMidGop", ".ts", AV_CODEC_ID_MPEG2VIDEO, 7, 4},
    {"Mpeg2ProgramStreamCutMidGop", ".mpg", AV_CODEC_ID_MPEG2VIDEO, 13, 3, false},
    {"H264AviWithoutTimes", ".avi", AV_CODEC_ID_H264, 0, 3, false},
    {"H264AviCutMidGop", ".avi", AV_CODEC_ID_H264, 7, 3, false},
};

class DecodedFrames : public ::testing::TestWithParam<DecodedCase> {
protected:
    void SetUp() override {
        const DecodedCase& c = GetParam();
        ClipRecipe clip(testScene(clipFrames, {{5, 3, 4, 2, 20}, {23, 10, 6, 3, 240}, {31, 17, 9, 2, 0}}),
                        AV_PIX_FMT_YUV420P, false);
        clip.videoCodec = c.codec;
        clip.keyFrameInterval = 10;
        input = dir / (std::string("in") + c.extension);
        if (c.droppedPackets == 0) {
            writeClip(input, clip);
        } else {
            const std::string whole = dir / (std::string("uncut") + c.extension);
            writeClip(whole, clip);
            cutVideo(whole, input, c.droppedPackets);
        }
    }

    // The plan's ranges; for an input without times, which plan refuses, equal ranges of the
    // `decoded` frames.
    std::vector<std::string> plannedRanges(std::size_t decoded) {
        const int parts = GetParam().parts;
        const ProcessResult run = runFlimmers({"plan", "--parts", std::to_string(parts), input});
        std::vector<std::string> ranges;
        if (!GetParam().timed) {
            EXPECT_EQ(run.status, 1) << run.err;
            EXPECT_NE(run.err.find("carry no distinct times"), std::string::npos) << run.err;
            const std::size_t count = static_cast<std::size_t>(parts);
            const std::size_t size = (decoded + count - 1) / count;
            for (std::size_t first = 0; first < decoded; first += size)
                ranges.push_back(std::to_string(first) + ":" +
                                 std::to_string(std::min(first + size, decoded) - 1));
            return ranges;
        }
        EXPECT_EQ(run.status, 0) << run.err;
        std::istringstream lines(run.out);
        for (std::string line; std::getline(lines, line);) ranges.push_back(line);
        return ranges;
    }

    TempDir dir;
    std::string input;
};

TEST_P(DecodedFrames, RangesJoinedAreTheWholeRunOfTheFramesDecoded) {
    const std::size_t decoded = readClip(input).frames.size();
    ASSERT_GT(decoded, 0u);
    if (GetParam().droppedPackets > 0) {
        EXPECT_LT(decoded, static_cast<std::size_t>(clipFrames));
    }

    const ProcessResult whole = runFlimmers({"-q", input, dir / "whole.mkv"});
    ASSERT_EQ(whole.status, 0) << whole.err;
    const std::vector<std::string> expected = frameLines(readClip(dir / "whole.mkv"));
    EXPECT_EQ(expected.size(), decoded);

    const std::vector<std::string> ranges = plannedRanges(decoded);
    ASSERT_EQ(ranges.size(), static_cast<std::size_t>(GetParam().parts));
    std::vector<std::string> parts{"join", input, dir / "joined.mkv"};
    std::vector<std::string> oneAfterAnother;
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        parts.push_back(dir / ("part-" + std::to_string(i) + ".mkv"));
        // Every input gets its manifest, the one of a file without a header (MPEG-PS) too.
        const ProcessResult run =
            runFlimmers({"-q", "--manifest", "--frames", ranges[i], input, parts.back()});
        ASSERT_EQ(run.status, 0) << ranges[i] << ": " << run.err;
        const std::vector<std::string> lines =
            frameLines(readClip(parts.back()), static_cast<std::size_t>(std::stoll(ranges[i])));
        oneAfterAnother.insert(oneAfterAnother.end(), lines.begin(), lines.end());
    }
    EXPECT_EQ(ranges.back().substr(ranges.back().find(':') + 1), std::to_string(decoded - 1))
        << "the plan ends at the last frame decoded";
    EXPECT_EQ(oneAfterAnother, expected);
    if (!GetParam().timed) return;
    const ProcessResult join = runFlimmers(parts);
    ASSERT_EQ(join.status, 0) << join.err;
    EXPECT_EQ(frameLines(readClip(dir / "joined.mkv")), expected);
}

INSTANTIATE_TEST_SUITE_P(Inputs, DecodedFrames, ::testing::ValuesIn(decodedCases),
                         [](const ::testing::TestParamInfo<DecodedCase>& c) { return c.param.name; });

}  // namespace
}  // namespace cli_test
