// Raw streams of packed BGRA frames: host frames of any width (padded rows or not) written as
// rows back to back and read back into host frames, on a regular file or a pipe, in order or
// in place by index; an input that ends inside a frame is an error naming that frame.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>
#include <string>
#include <vector>

#include "media/av/errors.h"
#include "media/raw/raw_io.h"
#include "tests/cli/temp_dir.h"
#include "tests/media/test_descriptors.h"

namespace media {
namespace {

using cli_test::readFile;
using cli_test::TempDir;
using cli_test::writeFile;

// A frame whose pixel bytes count up from `seed` and whose row padding is 0xEE, which no packed
// stream may carry.
host::Frame patterned(std::int32_t w, std::int32_t h, int seed) {
    host::Frame frame = host::Frame::blank(w, h);
    std::fill(frame.bytes.begin(), frame.bytes.end(), std::uint8_t{0xEE});
    int value = seed;
    for (std::int32_t y = 0; y < h; ++y) {
        for (std::int32_t i = 0; i < 4 * w; ++i) frame.row(y)[i] = static_cast<std::uint8_t>(value++ % 0xE0);
    }
    return frame;
}

// The frame's rows back to back, as a raw stream holds them: the picture's top row, which is the
// host frame's last, first.
std::string rowsOf(const host::Frame& frame) {
    std::string bytes;
    for (std::int32_t y = frame.h - 1; y >= 0; --y) {
        bytes.append(reinterpret_cast<const char*>(frame.row(y)), 4 * static_cast<std::size_t>(frame.w));
    }
    return bytes;
}

struct Size {
    std::int32_t w;
    std::int32_t h;
};

// Widths whose rows need padding in a host frame (all but 4) and one whose rows need none.
class RawFrames : public ::testing::TestWithParam<Size> {};

TEST_P(RawFrames, AreWrittenAsTheirRowsBackToBackAndReadBackTheSame) {
    const Size size = GetParam();
    const std::vector<host::Frame> frames{patterned(size.w, size.h, 1), patterned(size.w, size.h, 50)};
    TempDir dir;
    {
        const FileDescriptor out = media_test::openFile(dir / "frames.raw", O_WRONLY | O_CREAT);
        RawWriter writer(out.fd(), "frames.raw");
        for (const host::Frame& frame : frames) writer.write(frame);
    }
    ASSERT_EQ(readFile(dir / "frames.raw"), rowsOf(frames[0]) + rowsOf(frames[1]));

    const FileDescriptor in = media_test::openFile(dir / "frames.raw", O_RDONLY);
    RawReader reader(in.fd(), "frames.raw", size.w, size.h);
    EXPECT_EQ(reader.expectedFrames(), 2);
    FrameRecord got;
    got.bgra = host::Frame::blank(3, 2);  // of another size: replaced
    for (const host::Frame& frame : frames) {
        ASSERT_TRUE(reader.read(got, nullptr));
        EXPECT_EQ(got.bgra.w, size.w);
        EXPECT_EQ(got.bgra.h, size.h);
        EXPECT_EQ(got.bgra.pitch, host::Frame::pitchFor(size.w));
        EXPECT_EQ(rowsOf(got.bgra), rowsOf(frame));
        EXPECT_EQ(got.decoded, nullptr);  // a raw stream has no other form
    }
    EXPECT_FALSE(reader.read(got, nullptr));
}

TEST_P(RawFrames, WrittenInPlaceByIndexLandWhereTheirIndexSays) {
    const Size size = GetParam();
    TempDir dir;
    const FileDescriptor out = media_test::openFile(dir / "frames.raw", O_WRONLY | O_CREAT | O_EXCL);
    const RawWriter writer(out.fd(), "frames.raw", true);
    ASSERT_TRUE(writer.seekable());
    std::string expected;
    for (int index : {2, 0, 1}) writer.writeAt(index, patterned(size.w, size.h, 10 * index));
    for (int index : {0, 1, 2}) expected += rowsOf(patterned(size.w, size.h, 10 * index));
    EXPECT_EQ(readFile(dir / "frames.raw"), expected);
}

INSTANTIATE_TEST_SUITE_P(Widths, RawFrames,
                         ::testing::Values(Size{1, 1}, Size{3, 2}, Size{4, 3}, Size{5, 3}, Size{7, 1}),
                         [](const ::testing::TestParamInfo<Size>& param) {
                             return std::to_string(param.param.w) + "x" + std::to_string(param.param.h);
                         });

TEST(RawReader, AnInputEndingInsideAFrameNamesTheFrame) {
    TempDir dir;
    writeFile(dir / "cut.raw", rowsOf(patterned(3, 1, 0)) + "12345");
    const FileDescriptor in = media_test::openFile(dir / "cut.raw", O_RDONLY);
    RawReader reader(in.fd(), "cut.raw", 3, 1);
    FrameRecord frame;
    ASSERT_TRUE(reader.read(frame, nullptr));
    try {
        reader.read(frame, nullptr);
        ADD_FAILURE() << "no error for a cut frame";
    } catch (const RunError& e) {
        EXPECT_EQ(std::string(e.what()), "cut.raw: the input ends inside frame 1 (5 of its 12 bytes)");
    }
}

// A pipe is read and dropped through, a regular file skipped by its offset; either way the next
// frame read is the one after the skipped ones.
TEST(RawReader, SkipsFramesOnAFileAndOnAPipe) {
    const std::vector<host::Frame> frames{patterned(5, 2, 0), patterned(5, 2, 40), patterned(5, 2, 80)};
    const std::string stream = rowsOf(frames[0]) + rowsOf(frames[1]) + rowsOf(frames[2]);
    TempDir dir;
    writeFile(dir / "frames.raw", stream);
    const FileDescriptor file = media_test::openFile(dir / "frames.raw", O_RDONLY);
    media_test::Pipe pipe;
    ASSERT_EQ(write(pipe.write.fd(), stream.data(), stream.size()), static_cast<ssize_t>(stream.size()));
    ASSERT_TRUE(pipe.write.close());

    for (const bool onFile : {true, false}) {
        SCOPED_TRACE(onFile ? "file" : "pipe");
        RawReader reader(onFile ? file.fd() : pipe.read.fd(), "frames", 5, 2);
        EXPECT_EQ(reader.seekable(), onFile);
        EXPECT_EQ(reader.expectedFrames(), onFile ? std::optional<std::int64_t>(3) : std::nullopt);
        reader.skip(2);
        FrameRecord frame;
        ASSERT_TRUE(reader.read(frame, nullptr));
        EXPECT_EQ(rowsOf(frame.bgra), rowsOf(frames[2]));
        EXPECT_FALSE(reader.read(frame, nullptr));
    }
}

}  // namespace
}  // namespace media
