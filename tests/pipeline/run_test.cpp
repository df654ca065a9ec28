// A whole run on a tiny scene held in memory, through the shipped module: the frames and times
// that reach the sink, the packets that reach its muxer, the changed-pixel counts, and a failure
// in any stage ending the run with that stage's error.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
}

#include "host/host.h"
#include "media/av/errors.h"
#include "pipeline/run.h"

namespace pipeline {
namespace {

constexpr std::int32_t sceneW = 21;  // odd, so that rows have padding
constexpr std::int32_t sceneH = 9;
constexpr int sceneFrames = 14;

// A grey scene with a little grain that changes from frame to frame, a dark 3x3 speck on frame 6
// and a bright one on frame 9, each for one frame.
host::Frame sceneFrame(int index) {
    host::Frame frame = host::Frame::blank(sceneW, sceneH);
    for (std::int32_t y = 0; y < sceneH; ++y) {
        std::uint8_t* p = frame.pictureRow(y);
        for (std::int32_t x = 0; x < sceneW; ++x, p += 4) {
            int level = 120 + (x * 7 + y * 3 + index * 5) % 4;
            const bool inSpeck = x >= 8 && x < 11 && y >= 3 && y < 6;
            if (inSpeck && index == 6) level = 20;
            if (inSpeck && index == 9) level = 240;
            p[0] = p[1] = p[2] = static_cast<std::uint8_t>(level);
            p[3] = 255;
        }
    }
    return frame;
}

media::FrameTiming timingOf(std::int64_t index) { return {1000 + 40 * index, 40}; }

// A BGRA picture of a frame's pixels, top row first, as a decoder gives one.
media::FramePtr decodedPicture(const host::Frame& frame) {
    media::FramePtr picture = media::allocatePicture(AV_PIX_FMT_BGRA, frame.w, frame.h);
    for (std::int32_t y = 0; y < frame.h; ++y)
        std::memcpy(picture->data[0] + y * picture->linesize[0], frame.pictureRow(y),
                    4 * std::size_t(frame.w));
    return picture;
}

// Where a stage is made to fail, and when.
enum class Stage { none, read, build, write, finish, mux, close };
struct Fault {
    Stage stage = Stage::none;
    int at = 0;  // the frame (read, build, write) or packet (mux) that fails
};

void failIf(const Fault& fault, Stage stage, int count) {
    if (fault.stage == stage && fault.at == count)
        throw media::RunError("stage " + std::to_string(static_cast<int>(stage)) + " failed");
}

// The scene's frames as decoded pictures or BGRA frames, with times, and `copiesPerFrame`
// packets of another stream before each frame, numbered in order.
class SceneSource : public media::FrameSource {
public:
    SceneSource(bool decodes, int copiesPerFrame, const Fault& fault)
        : decodes_(decodes), copiesPerFrame_(copiesPerFrame), fault_(fault) {}

    const std::string& name() const override { return name_; }
    std::int32_t width() const override { return sceneW; }
    std::int32_t height() const override { return sceneH; }
    std::optional<std::int64_t> expectedFrames() const override { return sceneFrames; }
    bool decodes() const override { return decodes_; }
    bool read(media::FrameRecord& frame, media::PacketSink* copies) override {
        if (next_ == sceneFrames) return false;
        failIf(fault_, Stage::read, next_);
        sawCopies = sawCopies || copies != nullptr;
        for (int i = 0; copies != nullptr && i < copiesPerFrame_; ++i) {
            media::MuxPacket copy{media::allocatePacket(), media::MuxPacket::Kind::sourceStream};
            copy.packet->stream_index = 1;
            copy.packet->pts = copiesSent++;
            copies->put(std::move(copy));
        }
        frame.timing = timingOf(next_);
        if (decodes_) {
            frame.decoded = decodedPicture(sceneFrame(next_));
        } else {
            frame.bgra = sceneFrame(next_);
        }
        ++next_;
        return true;
    }

    bool sawCopies = false;
    int copiesSent = 0;

private:
    std::string name_ = "scene";
    bool decodes_;
    int copiesPerFrame_;
    Fault fault_;
    int next_ = 0;
};

// Keeps what reaches it: each frame's index, time and BGRA frame, and every packet its muxer
// takes. It "encodes" a frame as one video packet whose pts is the frame's index. With
// `builds`, it builds the picture as a video writer does, taking the decoded picture, and
// counts the changed pixels itself.
class MemorySink : public media::FrameSink, public media::PacketMuxer {
public:
    MemorySink(bool builds, bool copies, const Fault& fault)
        : builds_(builds), copies_(copies), fault_(fault) {}

    bool build(media::FrameRecord& frame, const host::Frame& given) override {
        if (!builds_) return false;
        failIf(fault_, Stage::build, built_++);
        givens.push_back(given);
        filtered.push_back(frame.filtered);
        frame.picture = std::move(frame.decoded);
        frame.changedPixels = 1000 + frame.index;  // marks the count as the sink's own
        return true;
    }
    void write(media::FrameRecord& frame, media::PacketSink& packets) override {
        failIf(fault_, Stage::write, static_cast<int>(indices.size()));
        indices.push_back(frame.index);
        timings.push_back(frame.timing);
        pictures.push_back(frame.picture != nullptr);
        if (!frame.filtered.bytes.empty()) filtered.push_back(frame.filtered);
        media::MuxPacket video{media::allocatePacket(), media::MuxPacket::Kind::video};
        video.packet->pts = frame.index;
        packets.put(std::move(video));
    }
    void finish(media::PacketSink&) override {
        failIf(fault_, Stage::finish, 0);
        ++finished;
    }
    media::PacketMuxer* muxer() override { return this; }
    bool copiesSourceStreams() const override { return copies_; }
    void mux(media::MuxPacket& packet) override {
        failIf(fault_, Stage::mux, static_cast<int>(muxed.size()));
        muxed.emplace_back(packet.kind, packet.packet->pts);
    }
    void close() override {
        failIf(fault_, Stage::close, 0);
        ++closed;
    }

    std::vector<std::int64_t> indices;
    std::vector<media::FrameTiming> timings;
    std::vector<bool> pictures;
    std::vector<host::Frame> filtered;
    std::vector<host::Frame> givens;
    std::vector<std::pair<media::MuxPacket::Kind, std::int64_t>> muxed;
    int finished = 0;
    int closed = 0;

private:
    bool builds_;
    bool copies_;
    Fault fault_;
    int built_ = 0;
};

struct Filter {
    host::Module module{FLIMMERS_MODULE_PATH};
    host::Instance instance{module};
};

// The filter's own answer: the scene through a fresh instance, without the pipeline.
std::vector<host::Frame> filteredDirectly(bool compensateLag) {
    Filter filter;
    filter.instance.start(sceneW, sceneH);
    host::FrameStream stream(filter.instance, compensateLag);
    std::vector<host::Frame> outputs;
    host::Frame out;
    for (int i = 0; i < sceneFrames; ++i) {
        if (stream.push(sceneFrame(i), out)) outputs.push_back(out);
    }
    while (stream.flush(out)) outputs.push_back(out);
    filter.instance.end();
    return outputs;
}

std::int64_t changedColours(const host::Frame& a, const host::Frame& b) {
    std::int64_t changed = 0;
    for (std::int32_t y = 0; y < a.h; ++y) {
        for (std::int32_t x = 0; x < a.w; ++x) {
            const std::uint8_t* p = a.row(y) + 4 * x;
            const std::uint8_t* q = b.row(y) + 4 * x;
            if (p[0] != q[0] || p[1] != q[1] || p[2] != q[2]) ++changed;
        }
    }
    return changed;
}

bool samePixels(const host::Frame& a, const host::Frame& b) {
    for (std::int32_t y = 0; y < a.h; ++y) {
        if (std::memcmp(a.row(y), b.row(y), 4 * std::size_t(a.w)) != 0) return false;
    }
    return true;
}

struct RunCase {
    const char* name;
    bool decodes;
    bool compensateLag;
    std::int64_t keepFrom;
    std::optional<std::int64_t> keepTo;
};

class WholeRun : public ::testing::TestWithParam<RunCase> {};

// Output frame N is the filter's output N, with the time of input N, and its changed pixels
// are counted against the input it shows (the sink's own count where it builds pictures).
TEST_P(WholeRun, GivesTheFiltersFramesWithTheirInputsTimes) {
    const RunCase& c = GetParam();
    const std::vector<host::Frame> expected = filteredDirectly(c.compensateLag);
    Filter filter;
    SceneSource source(c.decodes, 0, {});
    MemorySink sink(c.decodes, false, {});
    RunRequest request;
    request.compensateLag = c.compensateLag;
    request.keepFrom = c.keepFrom;
    request.keepTo = c.keepTo;
    Progress progress;
    const RunResult result = runFilter(source, sink, filter.instance, nullptr, request, progress);

    const std::int64_t last = c.keepTo.value_or(sceneFrames - 1);
    ASSERT_EQ(result.framesOut, last - c.keepFrom + 1);
    EXPECT_EQ(result.framesIn, sceneFrames);
    ASSERT_EQ(sink.indices.size(), static_cast<std::size_t>(result.framesOut));
    ASSERT_EQ(result.changedPixels.size(), sink.indices.size());
    const int lag = filter.instance.lag();
    for (std::size_t k = 0; k < sink.indices.size(); ++k) {
        const std::int64_t index = c.keepFrom + static_cast<std::int64_t>(k);
        SCOPED_TRACE("output frame " + std::to_string(index));
        EXPECT_EQ(sink.indices[k], index);
        EXPECT_EQ(sink.timings[k].pts, timingOf(index).pts);
        EXPECT_EQ(sink.timings[k].duration, timingOf(index).duration);
        EXPECT_EQ(sink.pictures[k], c.decodes);
        const auto shown = static_cast<int>(shownInput(index, c.compensateLag, lag));
        ASSERT_EQ(sink.filtered.size(), sink.indices.size());
        // A sink that builds pictures gets the filter's frame; one that writes the frame itself
        // gets the filter's blue, green and red with the fourth byte of the input shown.
        host::Frame written = expected[static_cast<std::size_t>(index)];
        if (!c.decodes) {
            const host::Frame input = sceneFrame(shown);
            for (std::int32_t y = 0; y < written.h; ++y) {
                for (std::int32_t x = 0; x < written.w; ++x)
                    written.row(y)[4 * x + 3] = input.row(y)[4 * x + 3];
            }
        }
        EXPECT_TRUE(samePixels(sink.filtered[k], written));
        if (c.decodes) {
            ASSERT_EQ(sink.givens.size(), sink.indices.size());
            EXPECT_TRUE(samePixels(sink.givens[k], sceneFrame(shown)));
            EXPECT_EQ(result.changedPixels[k], 1000 + index);
        } else {
            EXPECT_EQ(result.changedPixels[k],
                      changedColours(expected[static_cast<std::size_t>(index)], sceneFrame(shown)));
        }
    }
    EXPECT_EQ(sink.finished, 1);
    EXPECT_EQ(sink.closed, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, WholeRun,
    ::testing::Values(RunCase{"Bgra", false, true, 0, std::nullopt},
                      RunCase{"BgraWithoutLagCompensation", false, false, 0, std::nullopt},
                      RunCase{"BgraRange", false, true, 5, 9},
                      RunCase{"Decoded", true, true, 0, std::nullopt},
                      RunCase{"DecodedWithoutLagCompensation", true, false, 0, std::nullopt},
                      RunCase{"DecodedRange", true, true, 3, 7}),
    [](const auto& named) { return std::string(named.param.name); });

// The repairs happen: the scene's specks make the counts of their frames non-zero.
TEST(WholeRun, CountsTheRepairsOfTheSpecks) {
    Filter filter;
    SceneSource source(false, 0, {});
    MemorySink sink(false, false, {});
    Progress progress;
    const RunResult result = runFilter(source, sink, filter.instance, nullptr, RunRequest{}, progress);
    ASSERT_EQ(result.changedPixels.size(), static_cast<std::size_t>(sceneFrames));
    EXPECT_GT(result.changedPixels[6], 0);
    EXPECT_GT(result.changedPixels[9], 0);
}

// Packets of the other streams go from the reading stage to the muxer, in order, beside the
// encoder's, and only when the sink copies them.
TEST(WholeRun, CopiedPacketsReachTheMuxerInOrderBesideTheVideo) {
    for (const bool copies : {true, false}) {
        SCOPED_TRACE(copies ? "copying" : "not copying");
        Filter filter;
        SceneSource source(true, 3, {});
        MemorySink sink(true, copies, {});
        Progress progress;
        runFilter(source, sink, filter.instance, nullptr, RunRequest{}, progress);
        EXPECT_EQ(source.sawCopies, copies);
        std::vector<std::int64_t> copied;
        std::vector<std::int64_t> video;
        for (const auto& [kind, pts] : sink.muxed) {
            (kind == media::MuxPacket::Kind::video ? video : copied).push_back(pts);
        }
        std::vector<std::int64_t> frames(sceneFrames);
        for (int i = 0; i < sceneFrames; ++i) frames[static_cast<std::size_t>(i)] = i;
        EXPECT_EQ(video, frames);
        std::vector<std::int64_t> expectedCopies;
        for (int i = 0; i < source.copiesSent; ++i) expectedCopies.push_back(i);
        EXPECT_EQ(copied, expectedCopies);
        EXPECT_EQ(static_cast<int>(copied.size()), copies ? 3 * sceneFrames : 0);
    }
}

struct FaultCase {
    const char* name;
    Fault fault;
};

class FailingStage : public ::testing::TestWithParam<FaultCase> {};

// Whichever stage fails, the others stop and the run ends with that stage's error; nothing is
// finished or closed after it.
TEST_P(FailingStage, EndsTheRunWithItsError) {
    const FaultCase& c = GetParam();
    Filter filter;
    SceneSource source(true, 2, c.fault);
    MemorySink sink(true, true, c.fault);
    Progress progress;
    try {
        runFilter(source, sink, filter.instance, nullptr, RunRequest{}, progress);
        ADD_FAILURE() << "the run did not fail";
    } catch (const media::RunError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "stage " + std::to_string(static_cast<int>(c.fault.stage)) + " failed");
    }
    EXPECT_EQ(sink.closed, 0);
    if (c.fault.stage != Stage::mux && c.fault.stage != Stage::close) {
        EXPECT_EQ(sink.finished, 0);
    }
}

// The scene, but from frame 5 on in pictures of a format that no scaler reads (the run refuses
// them before it reads a sample, so they are descriptions only).
class ResizingSource : public SceneSource {
public:
    ResizingSource() : SceneSource(true, 0, {}) {}
    bool read(media::FrameRecord& frame, media::PacketSink* copies) override {
        if (!SceneSource::read(frame, copies)) return false;
        if (read_++ >= 5) {
            frame.decoded = media::allocateFrame();
            frame.decoded->format = AV_PIX_FMT_VAAPI;
            frame.decoded->width = sceneW;
            frame.decoded->height = sceneH;
        }
        return true;
    }

private:
    int read_ = 0;
};

// The picture that cannot be converted is named by the input and the frame.
TEST(FailingStage, APictureThatCannotBeConvertedNamesTheInputAndTheFrame) {
    Filter filter;
    ResizingSource source;
    MemorySink sink(true, true, {});
    Progress progress;
    try {
        runFilter(source, sink, filter.instance, nullptr, RunRequest{}, progress);
        ADD_FAILURE() << "the run did not fail";
    } catch (const media::RunError& e) {
        EXPECT_EQ(
            std::string(e.what()).rfind("scene: frame 5: cannot convert pictures of pixel format vaapi", 0),
            0u)
            << e.what();
    }
    EXPECT_EQ(sink.closed, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Stages, FailingStage,
    ::testing::Values(FaultCase{"Read", {Stage::read, 5}}, FaultCase{"ReadFirst", {Stage::read, 0}},
                      FaultCase{"Build", {Stage::build, 3}}, FaultCase{"Write", {Stage::write, 4}},
                      FaultCase{"Finish", {Stage::finish, 0}}, FaultCase{"Mux", {Stage::mux, 7}},
                      FaultCase{"Close", {Stage::close, 0}}),
    [](const auto& named) { return std::string(named.param.name); });

}  // namespace
}  // namespace pipeline
