// Every output the command line accepts either works or is refused clearly: MPEG transport streams
// and the MPEG encoders, whose streams count in frames; image sequences, one whole file per frame
// under its real name; single images; and encoders that refuse their input, whose own reason is
// passed on. A failed or interrupted run leaves the files that were there as they were.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <thread>

#include "flimmers_process.h"
#include "temp_dir.h"
#include "test_frames.h"
#include "test_media.h"

namespace cli_test {
namespace {

constexpr const char* defaultLine = "Config(12,64,192,12,48,7,1)";
const std::string precious = "a file from an earlier run\n";

std::vector<std::string> sortedEntries(const TempDir& dir, const std::string& sub) {
    std::vector<std::string> names = dir.entriesOf(sub);
    std::sort(names.begin(), names.end());
    return names;
}

struct StreamCase {
    const char* name;
    std::vector<std::string> options;
    const char* output;
    const char* codec;
};

// The input counts in a 90 kHz time base, finer than an MPEG-4 part 2 stream can hold and no frame
// rate of MPEG-2's table: the encoders must count in frames.
TEST(OutputKinds, MpegStreamsAndEncodersKeepEveryFrameAtItsTime) {
    const StreamCase cases[] = {
        {"transport stream", {}, "out.ts", "mpeg2video"},
        {"Blu-ray transport stream", {}, "out.m2ts", "mpeg2video"},
        {"MPEG-2 in Matroska", {"--codec", "mpeg2video"}, "out.mkv", "mpeg2video"},
        {"MPEG-4 in MP4", {"--codec", "mpeg4"}, "out.mp4", "mpeg4"},
        {"MPEG-4 in Matroska", {"--codec", "mpeg4"}, "out.mkv", "mpeg4"},
    };
    TempDir dir;
    ClipRecipe clip(specklyScene(), AV_PIX_FMT_YUV420P);
    clip.ptsPerSecond = 90000;
    for (std::size_t i = 0; i < clip.frames.size(); ++i)
        clip.pts.push_back(3600 * static_cast<std::int64_t>(i));
    writeClip(dir / "in.nut", clip);

    for (const StreamCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args{"-q"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.insert(args.end(), {dir / "in.nut", dir / c.output});
        const ProcessResult run = runFlimmers(args);
        ASSERT_EQ(run.status, 0) << run.err;
        const ClipContents out = readClip(dir / c.output);
        EXPECT_EQ(out.videoCodec, c.codec);
        ASSERT_EQ(out.frames.size(), clip.frames.size());
        for (std::size_t i = 1; i < out.microseconds.size(); ++i) {
            EXPECT_EQ(out.microseconds[i] - out.microseconds[i - 1], 40000) << "frame " << i;
        }
    }
}

// Whether every line of a run's standard error is the command line's own (a warning of what the
// output cannot hold, say): nothing of FFmpeg's or its libraries' logs.
bool onlyOwnLines(const std::string& err) {
    std::istringstream lines(err);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("flimmers: ", 0) != 0) return false;
    }
    return true;
}

// The file formats FFmpeg writes by extension, each with its default encoder: every frame comes
// out, and FFmpeg's log says nothing; an encoder that cannot take the pictures fails the run with
// its own reason and leaves no file.
TEST(OutputKinds, EveryFileFormatKeepsEveryFrameOrIsRefusedWithItsReason) {
    TempDir dir;
    const std::vector<host::Frame> scene = specklyScene();
    writeClip(dir / "in.mkv", ClipRecipe(scene, AV_PIX_FMT_YUV420P));
    for (const char* extension : {"mkv",  "avi",  "nut", "mp4", "mov",  "ts",  "m2ts", "mpg", "m2v", "h264",
                                  "hevc", "webm", "flv", "gif", "apng", "y4m", "wmv",  "mxf", "swf", "vob"}) {
        SCOPED_TRACE(extension);
        const std::string output = dir / (std::string("out.") + extension);
        const ProcessResult run = runFlimmers({"-q", dir / "in.mkv", output});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(onlyOwnLines(run.err)) << run.err;
        EXPECT_EQ(readClip(output).frames.size(), scene.size());
    }
    const std::pair<const char*, const char*> refused[] = {
        {"3gp",
         "the h263 encoder cannot start (FFmpeg: The specified picture size of 24x16 is not valid for the "
         "H.263 codec."},
        {"rm", "the rv10 encoder cannot start (FFmpeg: width and height must be a multiple of 16)\n"},
        {"dv", "the dvvideo encoder cannot start (FFmpeg: "},
    };
    for (const auto& [extension, reason] : refused) {
        SCOPED_TRACE(extension);
        const std::string output = dir / (std::string("refused.") + extension);
        const ProcessResult run = runFlimmers({"-q", dir / "in.mkv", output});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err.rfind("flimmers: " + output + ": " + reason, 0), 0U) << run.err;
        EXPECT_FALSE(std::filesystem::exists(output));
    }
    EXPECT_FALSE(holdsTemporaryOutputs(dir));
}

class ImageOutputs : public ::testing::Test {
protected:
    void SetUp() override {
        writeClip(dir / "in.mkv", ClipRecipe(scene));
        std::filesystem::create_directory(dir / "images");
    }

    ProcessResult run(std::vector<std::string> options, const std::string& output) {
        options.insert(options.begin(), "-q");
        options.insert(options.end(), {dir / "in.mkv", dir / output});
        return runFlimmers(options);
    }

    TempDir dir;
    std::vector<host::Frame> scene = specklyScene();
    std::vector<host::Frame> filtered = filterDirectly(scene, defaultLine, false, true);
};

// One PNG per frame, numbered from 1 as FFmpeg's image writer does (a range's files by their
// frames' place in the whole run), each the filter's frame exactly; nothing else is left in the
// directory.
TEST_F(ImageOutputs, ASequenceIsOneWholeFilePerFrameUnderItsRealName) {
    struct Case {
        std::vector<std::string> options;
        const char* pattern;
        std::size_t first;
        std::size_t last;
    };
    const Case cases[] = {
        {{}, "images/%04d.png", 0, 13},
        {{"--frames", "3:7"}, "images/part-%03d.png", 3, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        const ProcessResult result = run(c.options, c.pattern);
        ASSERT_EQ(result.status, 0) << result.err;
        std::vector<std::string> expected;
        for (std::size_t i = c.first; i <= c.last; ++i) {
            char name[64];
            std::snprintf(name, sizeof name, std::strrchr(c.pattern, '/') + 1, static_cast<int>(i + 1));
            expected.push_back(name);
            const ClipContents image = readClip(dir / "images/" + name);
            EXPECT_EQ(image.videoCodec, "png");
            ASSERT_EQ(image.frames.size(), 1U);
            EXPECT_TRUE(sameBgr(image.frames.front(), filtered[i])) << name;
        }
        EXPECT_EQ(sortedEntries(dir, "images"), expected);
        std::filesystem::remove_all(dir / "images");
        std::filesystem::create_directory(dir / "images");
    }
}

// The input's sound is no picture: a sequence from a file with audio is its frames alone, and the
// audio left out is named.
TEST_F(ImageOutputs, ASequenceFromAFileWithSoundHoldsItsFramesAloneAndSaysSo) {
    ClipRecipe withSound(scene);
    withSound.audio = true;
    writeClip(dir / "sound.mkv", withSound);
    const ProcessResult result = runFlimmers({"-q", dir / "sound.mkv", dir / "images/%04d.png"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(sortedEntries(dir, "images").size(), scene.size());
    EXPECT_NE(result.err.find("leaving out stream 1 (audio pcm_s16le) of the input, which the image2 format "
                              "cannot hold: an image file holds one picture"),
              std::string::npos)
        << result.err;
}

// A file of the sequence that replaces an existing one keeps that one's permissions (and, for
// root, its owner), as a single output does; a new one gets the umask's.
TEST_F(ImageOutputs, ASequenceKeepsWhatTheFilesItReplacesHad) {
    constexpr uid_t foreignOwner = 4321;
    const bool root = geteuid() == 0;
    const std::filesystem::path replaced = dir / "images/0002.png";
    writeFile(replaced, precious);
    ASSERT_EQ(chmod(replaced.c_str(), 0604), 0);
    if (root) {
        ASSERT_EQ(chown(replaced.c_str(), foreignOwner, foreignOwner), 0);
    }

    const mode_t previousMask = umask(027);
    const ProcessResult result = run({}, "images/%04d.png");
    umask(previousMask);
    ASSERT_EQ(result.status, 0) << result.err;

    struct stat kept {};
    ASSERT_EQ(stat(replaced.c_str(), &kept), 0);
    EXPECT_NE(readFile(replaced), precious);
    EXPECT_EQ(kept.st_mode & 07777, 0604U);
    EXPECT_EQ(kept.st_uid, root ? foreignOwner : geteuid());
    struct stat made {};
    ASSERT_EQ(stat((dir / "images/0003.png").c_str(), &made), 0);
    EXPECT_EQ(made.st_mode & 07777, 0640U);
    EXPECT_EQ(made.st_uid, geteuid());
}

TEST_F(ImageOutputs, EachImageFormatGetsItsOwnEncoder) {
    const std::pair<std::string, std::string> formats[] = {{"jpg", "mjpeg"}, {"bmp", "bmp"}, {"tif", "tiff"}};
    for (const auto& [extension, codec] : formats) {
        SCOPED_TRACE(extension);
        const ProcessResult result = run({}, "images/%02d." + extension);
        ASSERT_EQ(result.status, 0) << result.err;
        const ClipContents image = readClip(dir / "images/05." + extension);
        EXPECT_EQ(image.videoCodec, codec);
        EXPECT_EQ(image.frames.size(), 1U);
        EXPECT_EQ(sortedEntries(dir, "images").size(), scene.size());
        std::filesystem::remove_all(dir / "images");
        std::filesystem::create_directory(dir / "images");
    }
}

TEST_F(ImageOutputs, ASingleImageTakesOneFrameOrIsRefused) {
    const ProcessResult one = run({"--frames", "5:5"}, "one.png");
    ASSERT_EQ(one.status, 0) << one.err;
    const host::Frame image = readPng(dir / "one.png");
    EXPECT_TRUE(sameBgr(image, filtered[5]));

    writeFile(dir / "all.png", precious);
    for (const std::vector<std::string>& options : {std::vector<std::string>{}, {"--frames", "5:6"}}) {
        const ProcessResult refused = run(options, "all.png");
        EXPECT_EQ(refused.status, 2);
        EXPECT_NE(refused.err.find("all.png: an image file holds one frame"), std::string::npos)
            << refused.err;
        EXPECT_EQ(readFile(dir / "all.png"), precious);
    }
    EXPECT_FALSE(holdsTemporaryOutputs(dir));
}

TEST_F(ImageOutputs, AFailedSequenceLeavesTheFilesThatWereThere) {
    const std::string clip = readFile(dir / "in.mkv");
    writeFile(dir / "half.mkv", clip.substr(0, clip.size() / 2));
    writeFile(dir / "images/0003.png", precious);

    const ProcessResult result = runFlimmers({"-q", dir / "half.mkv", dir / "images/%04d.png"});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("damaged video data"), std::string::npos) << result.err;
    EXPECT_EQ(sortedEntries(dir, "images"), std::vector<std::string>{"0003.png"});
    EXPECT_EQ(readFile(dir / "images/0003.png"), precious);
}

// Standard input stays open, so the run is under way, its frames in the hidden directory, when the
// signal comes.
TEST_F(ImageOutputs, AnInterruptedSequenceLeavesTheFilesThatWereThere) {
    writeClip(dir / "long.mkv", ClipRecipe(testScene(300, {})));
    const std::string clip = readFile(dir / "long.mkv");
    writeFile(dir / "images/0003.png", precious);

    RunningFlimmers running({"-q", "-", dir / "images/%04d.png"}, {});
    running.feed(clip.substr(0, clip.size() / 3));
    const auto framesWritten = [&] {
        for (const std::string& name : dir.entriesOf("images")) {
            if (name.find(".tmp-") != std::string::npos && !dir.entriesOf("images/" + name).empty())
                return true;
        }
        return false;
    };
    for (int i = 0; i < 1000 && !framesWritten(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(framesWritten());

    running.signal(SIGTERM);
    EXPECT_EQ(running.wait(), 128 + SIGTERM);
    EXPECT_EQ(sortedEntries(dir, "images"), std::vector<std::string>{"0003.png"});
    EXPECT_EQ(readFile(dir / "images/0003.png"), precious);
}

// libx264 takes 4:2:0 pictures of even sizes only and says so in its log: the message carries its
// reason, the log nothing else, and the existing output is left alone.
TEST(OutputKinds, AnEncoderThatRefusesTheInputGivesItsOwnReason) {
    TempDir dir;
    std::vector<host::Frame> odd;
    for (int f = 0; f < 4; ++f) {
        host::Frame frame = host::Frame::blank(25, 15);
        for (std::int32_t y = 0; y < frame.h; ++y) {
            for (std::int32_t x = 0; x < 4 * frame.w; ++x)
                frame.row(y)[x] = static_cast<std::uint8_t>(x + 7 * y + f);
        }
        odd.push_back(std::move(frame));
    }
    writeClip(dir / "odd.mkv", ClipRecipe(odd, AV_PIX_FMT_YUV420P));
    writeFile(dir / "out.mp4", precious);

    const ProcessResult run = runFlimmers({"-q", dir / "odd.mkv", dir / "out.mp4"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "flimmers: " + dir / "out.mp4" +
                           ": the libx264 encoder cannot start (FFmpeg: width not divisible by 2 (25x15))\n");
    EXPECT_EQ(readFile(dir / "out.mp4"), precious);
    EXPECT_FALSE(holdsTemporaryOutputs(dir));
}

}  // namespace
}  // namespace cli_test
