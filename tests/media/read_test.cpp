// Reading video files: the reader gives every frame once, in display order, at its time and with
// the stream's size and pixel format, also past B-frames; a skip lands on the frame asked for, and
// so does a seek of an open reader from the file's index, back or forth;
// the frame index and the seek point agree with what the encoder wrote; a file that is no video,
// is damaged or is cut short is an error naming it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "media/av/errors.h"
#include "media/read/frame_index.h"
#include "media/read/key_frame_seek.h"
#include "media/read/video_reader.h"
#include "tests/cli/temp_dir.h"
#include "tests/media/media_fixture.h"
#include "tests/media/test_descriptors.h"

namespace media {
namespace {

using cli_test::readFile;
using cli_test::TempDir;
using cli_test::writeFile;
using media_test::ClipRecipe;
using media_test::frameShown;
using media_test::writeClip;
using media_test::WrittenClip;

struct FileCase {
    std::string name;
    std::string extension;
    ClipRecipe recipe;
};

void PrintTo(const FileCase& file, std::ostream* out) { *out << file.name; }

ClipRecipe recipe(AVCodecID codec, AVPixelFormat format, int frames, int keyFrameInterval, int bFrames) {
    ClipRecipe made;
    made.codec = codec;
    made.pixelFormat = format;
    made.frames = frames;
    made.keyFrameInterval = keyFrameInterval;
    made.bFrames = bFrames;
    return made;
}

// The time of frame `frame` in the time base of the reader's stream: frames are 1/25 s apart from 0.
std::int64_t frameTime(std::int64_t frame, AVRational timeBase) {
    return av_rescale_q(frame, AVRational{1, 25}, timeBase);
}

std::string nameOf(const ::testing::TestParamInfo<FileCase>& param) { return param.param.name; }

// Three frames each, in several containers and codecs.
const FileCase shortFiles[] = {
    {"Ffv1Matroska", ".mkv", recipe(AV_CODEC_ID_FFV1, AV_PIX_FMT_YUV420P, 3, 12, 0)},
    {"Ffv1TenBitNut", ".nut", recipe(AV_CODEC_ID_FFV1, AV_PIX_FMT_YUV422P10LE, 3, 12, 0)},
    {"Mpeg4Mp4", ".mp4", recipe(AV_CODEC_ID_MPEG4, AV_PIX_FMT_YUV420P, 3, 12, 0)},
    {"Mpeg4BFramesMatroska", ".mkv", recipe(AV_CODEC_ID_MPEG4, AV_PIX_FMT_YUV420P, 3, 12, 2)},
    {"Mpeg4BFramesMp4", ".mp4", recipe(AV_CODEC_ID_MPEG4, AV_PIX_FMT_YUV420P, 3, 12, 2)},
};

class ReadFile : public ::testing::TestWithParam<FileCase> {};

TEST_P(ReadFile, GivesEveryFrameInDisplayOrderWithItsTimeSizeAndFormat) {
    const FileCase& file = GetParam();
    TempDir dir;
    const std::string path = dir / ("clip" + file.extension);
    writeClip(path, file.recipe);

    VideoReader reader(path);
    EXPECT_EQ(reader.width(), file.recipe.w);
    EXPECT_EQ(reader.height(), file.recipe.h);
    EXPECT_EQ(reader.format().sourcePixelFormat, file.recipe.pixelFormat);
    FrameRecord frame;
    int count = 0;
    while (reader.read(frame, nullptr)) {
        SCOPED_TRACE("frame " + std::to_string(count));
        ASSERT_TRUE(frame.decoded);
        EXPECT_EQ(frame.decoded->pts, frameTime(count, reader.format().timeBase));
        EXPECT_EQ(frame.timing.pts, frame.decoded->pts);
        EXPECT_EQ(frame.timing.duration, frameTime(count + 1, reader.format().timeBase) -
                                             frameTime(count, reader.format().timeBase));
        EXPECT_EQ(frame.decoded->width, file.recipe.w);
        EXPECT_EQ(frame.decoded->height, file.recipe.h);
        EXPECT_EQ(frame.decoded->format, file.recipe.pixelFormat);
        EXPECT_EQ(frameShown(*frame.decoded), count);
        ++count;
    }
    EXPECT_EQ(count, file.recipe.frames);
    EXPECT_FALSE(reader.read(frame, nullptr)) << "the end stays the end";
}

INSTANTIATE_TEST_SUITE_P(Files, ReadFile, ::testing::ValuesIn(shortFiles), nameOf);

// Twelve frames with a key frame every four, and B-frames between where the encoder makes them.
const FileCase longFiles[] = {
    {"Mpeg4BFramesMatroska", ".mkv", recipe(AV_CODEC_ID_MPEG4, AV_PIX_FMT_YUV420P, 12, 4, 2)},
    {"Mpeg4BFramesMp4", ".mp4", recipe(AV_CODEC_ID_MPEG4, AV_PIX_FMT_YUV420P, 12, 4, 2)},
    {"Mpeg4Nut", ".nut", recipe(AV_CODEC_ID_MPEG4, AV_PIX_FMT_YUV420P, 12, 4, 0)},
    {"Ffv1Matroska", ".mkv", recipe(AV_CODEC_ID_FFV1, AV_PIX_FMT_YUV420P, 12, 4, 0)},
};

class LongFile : public ::testing::TestWithParam<FileCase> {
protected:
    void SetUp() override {
        path_ = dir_ / ("clip" + GetParam().extension);
        written_ = writeClip(path_, GetParam().recipe);
        if (GetParam().recipe.bFrames > 0) {
            ASSERT_TRUE(written_.reordered) << "the file has B-frames";
        }
        ASSERT_LT(written_.keyFrames.size(), 12u) << "frames between the key frames";
    }

    // The key frame at or before `frame`.
    std::int64_t keyFrameOf(std::int64_t frame) const {
        std::int64_t key = -1;
        for (const std::int64_t k : written_.keyFrames) {
            if (k <= frame) key = k;
        }
        return key;
    }

    TempDir dir_;
    std::string path_;
    WrittenClip written_;
};

// Without an index (the packets read again) and with the file's.
TEST_P(LongFile, ASkipGivesTheFrameAskedForAndTheRestAfterIt) {
    const auto index = std::make_shared<const FrameIndex>(indexFrames(path_));
    for (const std::int64_t skipped : {1, 3, 4, 6, 11})
        for (const bool indexed : {false, true}) {
            SCOPED_TRACE("skipping " + std::to_string(skipped) + (indexed ? " with the index" : ""));
            VideoReader reader(path_, {}, indexed ? index : nullptr);
            EXPECT_EQ(reader.skip(skipped), skipped);
            FrameRecord frame;
            for (std::int64_t next = skipped; next < 12; ++next) {
                ASSERT_TRUE(reader.read(frame, nullptr)) << "frame " << next;
                EXPECT_EQ(frameShown(*frame.decoded), next);
                EXPECT_EQ(frame.decoded->pts, frameTime(next, reader.format().timeBase)) << "frame " << next;
                EXPECT_EQ(frame.timing.pts, frame.decoded->pts) << "frame " << next;
            }
            EXPECT_FALSE(reader.read(frame, nullptr));
        }
}

// Standard input cannot be read a second time for the packets' times: a skip there reads the
// frames and drops them, and lands on the same frame.
TEST_P(LongFile, ASkipOnStandardInputReadsToTheFrame) {
    std::vector<int> shown;
    std::int64_t skipped = 0;
    {
        const media_test::Redirected input(STDIN_FILENO, path_, O_RDONLY);
        VideoReader reader("-");
        skipped = reader.skip(5);
        FrameRecord frame;
        while (reader.read(frame, nullptr)) shown.push_back(frameShown(*frame.decoded));
    }
    EXPECT_EQ(skipped, 5);
    EXPECT_EQ(shown, (std::vector<int>{5, 6, 7, 8, 9, 10, 11}));
}

TEST_P(LongFile, ASkipPastTheEndPassesTheFramesThereAre) {
    for (const std::int64_t skipped : {12, 15}) {
        VideoReader reader(path_);
        EXPECT_EQ(reader.skip(skipped), 12);
        FrameRecord frame;
        EXPECT_FALSE(reader.read(frame, nullptr));
    }
}

TEST_P(LongFile, TheIndexHoldsEveryFramesTimeAndTheKeyFrames) {
    const FrameIndex index = indexFrames(path_);
    VideoReader reader(path_);
    EXPECT_EQ(index.stream, reader.videoStream());
    EXPECT_EQ(av_cmp_q(index.timeBase, reader.format().timeBase), 0);
    EXPECT_EQ(index.frames, 12);
    std::vector<std::int64_t> times;
    for (std::int64_t i = 0; i < 12; ++i) times.push_back(frameTime(i, index.timeBase));
    EXPECT_EQ(index.pts, times);
    EXPECT_EQ(index.keyFrames, written_.keyFrames);
}

// Found from the packets up to the frame, and from the whole file's index alike; the first frame's
// point, from the index alone, has no frame before it.
TEST_P(LongFile, TheSeekPointIsTheLastKeyFrameNotAfterTheFrame) {
    const FrameIndex index = indexFrames(path_);
    const AVRational timeBase = VideoReader(path_).format().timeBase;
    for (const std::int64_t frame : {1, 3, 4, 6, 11})
        for (const bool indexed : {false, true}) {
            SCOPED_TRACE("frame " + std::to_string(frame) + (indexed ? " from the index" : ""));
            const std::optional<SeekPoint> point =
                indexed ? seekPoint(index, frame) : findSeekPoint(path_, 0, frame);
            ASSERT_TRUE(point);
            EXPECT_EQ(point->framePts, frameTime(frame, timeBase));
            EXPECT_EQ(point->key.pts, frameTime(keyFrameOf(frame), timeBase));
            EXPECT_EQ(point->keyFrame, keyFrameOf(frame));
            ASSERT_TRUE(point->before);
            EXPECT_EQ(point->before->pts, frameTime(frame - 1, timeBase)) << "the frame before";
            EXPECT_EQ(point->before->duration, frameTime(frame, timeBase) - frameTime(frame - 1, timeBase));
        }
    const std::optional<SeekPoint> first = seekPoint(index, 0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->key.pts, frameTime(0, timeBase));
    EXPECT_FALSE(first->before);
}

// Where no seek can help, the caller decodes from the start.
TEST_P(LongFile, NoSeekPointForTheFirstFrameAFrameTooFarStandardInputOrAnotherStream) {
    EXPECT_FALSE(findSeekPoint(path_, 0, 0));
    EXPECT_FALSE(findSeekPoint(path_, 0, 12));
    EXPECT_FALSE(findSeekPoint(path_, 0, 100));
    EXPECT_FALSE(findSeekPoint("-", 0, 5));
    EXPECT_FALSE(findSeekPoint(path_, 1, 5));
    EXPECT_FALSE(findSeekPoint(dir_ / "missing.mkv", 0, 5));
}

INSTANTIATE_TEST_SUITE_P(Files, LongFile, ::testing::ValuesIn(longFiles), nameOf);

// Clips of 40 noisy frames that FFmpeg's own command makes, with a key frame every 12 frames and
// B-frames between: most frames lie inside a group of pictures.
struct SeekCase {
    std::string name;
    std::string file;
    std::string codec;  // FFmpeg's encoder and its options
};

void PrintTo(const SeekCase& c, std::ostream* out) { *out << c.name; }

const SeekCase seekCases[] = {
    {"H264BFramesMp4", "clip.mp4", "-c:v libx264 -preset veryfast -g 12 -bf 2"},
    {"Mpeg2BFramesTransportStream", "clip.ts", "-c:v mpeg2video -g 12 -bf 2 -q:v 4"},
};

struct ReadFrame {
    std::int64_t pts = 0;
    std::int64_t duration = 0;
    std::string samples;  // every plane's rows, at the picture's size
};

ReadFrame readFrame(const FrameRecord& record) {
    const AVFrame& picture = *record.decoded;
    ReadFrame frame{record.timing.pts, record.timing.duration, {}};
    for (int plane = 0; plane < 3; ++plane) {
        const int rows = plane == 0 ? picture.height : (picture.height + 1) / 2;
        const int bytes = plane == 0 ? picture.width : (picture.width + 1) / 2;
        for (int y = 0; y < rows; ++y) {
            const auto* row = picture.data[plane] + static_cast<std::ptrdiff_t>(y) * picture.linesize[plane];
            frame.samples.append(reinterpret_cast<const char*>(row), static_cast<std::size_t>(bytes));
        }
    }
    return frame;
}

class SeekOnTheOpenReader : public ::testing::TestWithParam<SeekCase> {
protected:
    void SetUp() override {
        path_ = dir_ / GetParam().file;
        const std::string command =
            "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=96x64:rate=25 "
            "-frames:v 40 -vf noise=alls=30:allf=t -pix_fmt yuv420p " +
            GetParam().codec + " '" + path_ + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        VideoReader reader(path_);
        FrameRecord record;
        while (reader.read(record, nullptr)) fromStart_.push_back(readFrame(record));
        ASSERT_EQ(fromStart_.size(), 40u);
    }

    // Reads up to `count` frames on from frame `first`, each as reading from the start gives it.
    void expectFramesFrom(VideoReader& reader, std::size_t first, std::size_t count) const {
        FrameRecord record;
        for (std::size_t n = first; n < std::min(first + count, fromStart_.size()); ++n) {
            ASSERT_TRUE(reader.read(record, nullptr)) << "frame " << n;
            const ReadFrame frame = readFrame(record);
            EXPECT_EQ(frame.pts, fromStart_[n].pts) << "frame " << n;
            EXPECT_EQ(frame.duration, fromStart_[n].duration) << "frame " << n;
            EXPECT_TRUE(frame.samples == fromStart_[n].samples) << "the pixels of frame " << n;
        }
    }

    TempDir dir_;
    std::string path_;
    std::vector<ReadFrame> fromStart_;
};

// Back and forth, onto key frames, the frames just before and after them, the first and the last,
// and again after the end was read: each time the frames that follow are the file's, bit for bit.
TEST_P(SeekOnTheOpenReader, GivesTheFramesReadingFromTheStartGives) {
    const auto index = std::make_shared<const FrameIndex>(indexFrames(path_));
    ASSERT_EQ(index->frames, 40);
    ASSERT_GT(index->keyFrames.size(), 2u);
    VideoReader reader(path_, {}, index);
    expectFramesFrom(reader, 0, 2);
    for (const std::int64_t frame : {20, 5, 0, 12, 11, 13, 24, 23, 1, 30, 39}) {
        SCOPED_TRACE("seeking to frame " + std::to_string(frame));
        ASSERT_TRUE(reader.seek(frame));
        expectFramesFrom(reader, static_cast<std::size_t>(frame), 4);
    }
    FrameRecord record;
    EXPECT_FALSE(reader.read(record, nullptr)) << "frame 39 was the last";
    ASSERT_TRUE(reader.seek(7));
    expectFramesFrom(reader, 7, 40);
    EXPECT_FALSE(reader.read(record, nullptr));
}

// Where the index cannot say where a frame is (times that do not tell frames apart, a frame past
// the end), or the reader has none, the reader stays where it was.
TEST_P(SeekOnTheOpenReader, WithoutAPlaceInTheIndexLeavesTheReaderWhereItWas) {
    FrameIndex untimed = indexFrames(path_);
    untimed.pts.clear();
    untimed.durations.clear();
    const auto whole = std::make_shared<const FrameIndex>(indexFrames(path_));
    const std::pair<std::shared_ptr<const FrameIndex>, std::int64_t> cases[] = {
        {std::make_shared<const FrameIndex>(untimed), 20}, {whole, 40}, {nullptr, 20}};
    for (const auto& [index, frame] : cases) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        VideoReader reader(path_, {}, index);
        expectFramesFrom(reader, 0, 3);
        EXPECT_FALSE(reader.seek(frame));
        expectFramesFrom(reader, 3, 3);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, SeekOnTheOpenReader, ::testing::ValuesIn(seekCases),
                         [](const ::testing::TestParamInfo<SeekCase>& param) { return param.param.name; });

// Opens the file and reads it to the end; the message of the RunError this gives, or "" when none.
std::string readingError(const std::string& path) {
    try {
        VideoReader reader(path);
        FrameRecord frame;
        while (reader.read(frame, nullptr)) {
        }
    } catch (const RunError& error) {
        return error.what();
    }
    return "";
}

std::string indexingError(const std::string& path) {
    try {
        indexFrames(path);
    } catch (const RunError& error) {
        return error.what();
    }
    return "";
}

struct BadFile {
    std::string name;
    std::string file;
    // Makes the file in `dir`.
    void (*make)(const TempDir& dir);
    std::string message;  // what the error says after the file's path
};

void PrintTo(const BadFile& file, std::ostream* out) { *out << file.name; }

// A Matroska file cut halfway through its clusters: the header whole, the last frames missing.
std::string cutClip(const TempDir& dir) {
    ClipRecipe bigger;
    bigger.w = 64;
    bigger.h = 48;
    bigger.frames = 12;
    writeClip(dir / "whole.mkv", bigger);
    const std::string whole = readFile(dir / "whole.mkv");
    const std::size_t clusters = whole.find("\x1F\x43\xB6\x75");
    if (clusters == std::string::npos) throw std::runtime_error("no cluster in the clip");
    return whole.substr(0, clusters + (whole.size() - clusters) / 2);
}

const BadFile badFiles[] = {
    {"Missing", "missing.mkv", [](const TempDir&) {}, ": No such file or directory"},
    {"NotAVideo", "text.mkv", [](const TempDir& dir) { writeFile(dir / "text.mkv", "no video here\n"); },
     ": Invalid data found when processing input"},
    {"NoVideoStream", "tone.wav", [](const TempDir& dir) { media_test::writeWav(dir / "tone.wav"); },
     ": no video stream"},
    {"CutShort", "half.mkv", [](const TempDir& dir) { writeFile(dir / "half.mkv", cutClip(dir)); },
     ": damaged "},
};

class BadInput : public ::testing::TestWithParam<BadFile> {};

TEST_P(BadInput, IsAnErrorNamingTheFile) {
    TempDir dir;
    GetParam().make(dir);
    const std::string path = dir / GetParam().file;
    const std::string error = readingError(path);
    EXPECT_EQ(error.rfind(path + GetParam().message, 0), 0u) << error;
    const std::string indexing = indexingError(path);
    EXPECT_EQ(indexing.rfind(path + GetParam().message, 0), 0u) << indexing;
}

INSTANTIATE_TEST_SUITE_P(Files, BadInput, ::testing::ValuesIn(badFiles),
                         [](const ::testing::TestParamInfo<BadFile>& param) { return param.param.name; });

}  // namespace
}  // namespace media
