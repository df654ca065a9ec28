// Driving one instance: starting, running, ending, and the faults a filter or a caller can cause.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

#include "tests/host/frame_patterns.h"
#include "tests/host/recorder_test.h"
#include "tests/host/test_modules.h"

namespace {

// Drives a host::Instance through start, run and end, and watches the filter's side through the
// instance record. A test sets fields such as refuseStart or callExcept before the call that acts
// on them, then reads back the counters the filter left. Faults surface as host::Error, and
// errorFrom turns them into text that is compared whole, so a reworded message breaks these tests.
// The later cases leave the fixture and check frame layout, the size check on records and the
// shipped filter.
TEST_F(RecorderTest, RefusedStartIsEndedAndReported) {
    std::int32_t endCalls = 0;
    record().endCalls = &endCalls;
    record().refuseStart = 3;
    EXPECT_EQ(errorFrom([&] { instance.start(8, 8); }),
              "filter refused to start on 8x8 frames (startProc returned 3)");
    EXPECT_FALSE(instance.running());
    EXPECT_EQ(endCalls, 1) << "the host ends a refused start, as the real host does";
}

// The instance is a local one because the fixture's own is destroyed only after the test body, too
// late to check. The counter is declared outside the block so that it outlives the instance whose
// destructor counts into it.
TEST_F(RecorderTest, DestructorEndsARunStillUnderWay) {
    std::int32_t endCalls = 0;
    {
        host::Instance running(module);
        running.record<RecorderRecord>().endCalls = &endCalls;
        running.start(4, 4);
        // Still zero here, so the one call counted below can only come from the destructor.
        EXPECT_EQ(endCalls, 0);
    }
    EXPECT_EQ(endCalls, 1);
}

// The run could be ended three times, by two calls and the destructor, yet endProc is reached
// once.
TEST_F(RecorderTest, EndsOnlyOnce) {
    std::int32_t endCalls = 0;
    {
        host::Instance running(module);
        running.record<RecorderRecord>().endCalls = &endCalls;
        running.start(4, 4);
        running.end();
        running.end();
    }
    EXPECT_EQ(endCalls, 1);
}

TEST_F(RecorderTest, SeparateOutputGetsBuffersOfItsOwn) {
    instance.start(9, 3);
    const host::Frame in = patternedFrame(9, 3, 1);
    // Taken before the run, so a filter that wrote into its source cannot alter the expected
    // values as well.
    const host::Frame original = in;
    host::Frame out;
    instance.run(in, out);
    EXPECT_EQ(record().sharedBuffers, 0);
    EXPECT_EQ(out.bytes, invertedFrame(original).bytes);
    EXPECT_EQ(in.bytes, original.bytes) << "the input frame is left as it was";
    EXPECT_EQ(out.pitch, 48) << "9 pixels take 36 bytes, rounded up to 48";
}

// Without a separate output the real host hands the filter one buffer holding the input.
TEST_F(RecorderTest, OutputInPlaceWorksOnACopyOfTheInput) {
    // paramProc returns this value, so zero withdraws the separate output that initProc set up.
    record().paramFlags = 0;
    instance.start(5, 2);
    const host::Frame in = patternedFrame(5, 2, 2);
    host::Frame out;
    instance.run(in, out);
    EXPECT_EQ(record().sharedBuffers, 1);
    // The inverse is computed from the input after the run. Had the filter worked on the caller's
    // own pixels, `in` would already be inverted and the comparison would fail.
    EXPECT_EQ(out.bytes, invertedFrame(in).bytes);
}

TEST_F(RecorderTest, ExceptIsReportedInTheHostsFrames) {
    instance.start(4, 4);
    host::Frame out;
    record().callExcept = 42;
    EXPECT_EQ(errorFrom([&] { instance.run(host::Frame::blank(4, 4), out); }),
              "filter called the host's Except: bad value 42");
    // Stops the filter from calling Except again. The second run needs no new start, so the
    // reported fault has not ended the run.
    record().callExcept = 0;
    EXPECT_NO_THROW(instance.run(host::Frame::blank(4, 4), out)) << "the fault is reported once";
}

struct BadStart {
    std::int32_t w;
    std::int32_t h;
    const char* error;
};

TEST_F(RecorderTest, GeometryNoBitmapCanDescribeIsRefused) {
    // 600000000 pixels make a row of 2400000000 bytes, above the signed 32-bit limit of
    // 2147483647. At 40000x40000 a row is only 160000 bytes, but the rows together take
    // 6400000000.
    const BadStart cases[] = {
        {-1, 10, "cannot start on -1x10 frames: negative size"},
        {10, -1, "cannot start on 10x-1 frames: negative size"},
        {600000000, 1, "cannot start on 600000000x1 frames: too large for a 32-bit bitmap"},
        {40000, 40000, "cannot start on 40000x40000 frames: too large for a 32-bit bitmap"},
    };
    for (const BadStart& c : cases) {
        EXPECT_EQ(errorFrom([&] { instance.start(c.w, c.h); }), c.error);
        EXPECT_FALSE(instance.running());
    }
}

// The order matters: the first fault needs an instance not yet started, the other three need the
// run on 9x4.
TEST_F(RecorderTest, CallerFaultsAreReported) {
    host::Frame out;
    EXPECT_EQ(errorFrom([&] { instance.run(host::Frame::blank(4, 4), out); }),
              "cannot run: the instance has not been started");
    instance.start(9, 4);
    EXPECT_EQ(errorFrom([&] { instance.start(9, 4); }), "cannot start: the instance is already running");
    EXPECT_EQ(errorFrom([&] { instance.run(host::Frame::blank(8, 4), out); }),
              "cannot run: a 8x4 frame (pitch 32) given to an instance started on 9x4 (pitch 48)");
    // Has the size the run was started on, so sharing one frame is the only fault left to report.
    host::Frame same = host::Frame::blank(9, 4);
    EXPECT_EQ(errorFrom([&] { instance.run(same, same); }),
              "cannot run: input and output must be different frames");
}

TEST(FrameTest, PitchIsRoundedUpToSixteenBytes) {
    // Widths 4 and 320 fill a multiple of 16 bytes exactly and must gain no padding. Width 5 takes
    // 20 bytes and is rounded up to 32, which leaves a modulo of 12.
    for (const auto& [w, pitch] :
         {std::pair{1, 16}, std::pair{4, 16}, std::pair{5, 32}, std::pair{9, 48}, std::pair{320, 1280}}) {
        host::Frame frame = host::Frame::blank(w, 3);
        EXPECT_EQ(frame.pitch, pitch) << w << " pixels";
        EXPECT_EQ(frame.bytes.size(), static_cast<std::size_t>(3 * pitch));
        EXPECT_EQ(host::bitmapOf(frame).modulo, pitch - 4 * w);
    }
}

TEST(FrameTest, SizeNoBitmapCanDescribeIsRefused) {
    EXPECT_EQ(errorFrom([] { host::Frame::blank(-1, 4); }), "cannot make a -1x4 frame: negative size");
    // 536870912 pixels of 4 bytes are 2147483648 bytes, one more than a signed 32-bit value can
    // hold.
    EXPECT_EQ(errorFrom([] { host::Frame::blank(536870912, 1); }),
              "cannot make a 536870912x1 frame: too large for a 32-bit bitmap");
}

// A record larger than the recorder's by the slack the "grown_record" module declares.
struct GrownRecord {
    // Comes first, so configCalls has the same offset in both layouts and only the declared size
    // tells them apart.
    RecorderRecord recorder;
    std::uint8_t slack[16];
};

struct RecordView {
    std::string module;
    // Must be the sizeof of the type that `read` asks for; the compiler cannot check this, as
    // std::function hides the type.
    std::size_t expected;  // the size of the record the caller reads
    std::function<void(host::Instance&)> read;
};

std::string refusal(const std::string& filter, std::size_t declared, std::size_t expected) {
    return "filter '" + filter + "' declares an instance record of " + std::to_string(declared) +
           " bytes, not the " + std::to_string(expected) +
           " this program reads: a module built for another record is refused";
}

// A caller sees the record through its own layout only when the filter declares exactly that
// size; any other module is refused before a byte of its record is read or written.
TEST(RecordLayoutTest, OnlyARecordOfTheExpectedSizeIsHandedOut) {
    const auto asRecorder = [](host::Instance& i) { i.record<RecorderRecord>().configCalls = 1; };
    const auto asGrown = [](host::Instance& i) { i.record<GrownRecord>().recorder.configCalls = 1; };
    // The mismatches go both ways: a record larger than the layout read, and one smaller, where
    // the layout would reach past its end.
    const RecordView views[] = {
        {testModulePath("recorder"), sizeof(RecorderRecord), asRecorder},
        {testModulePath("grown_record"), sizeof(GrownRecord), asGrown},
        {testModulePath("grown_record"), sizeof(RecorderRecord), asRecorder},
        {testModulePath("recorder"), sizeof(GrownRecord), asGrown},
        {shippedModulePath, sizeof(RecorderRecord), asRecorder},
    };
    for (const RecordView& view : views) {
        host::Module module(view.module);
        host::Instance instance(module);
        const FilterDefinition& filter = module.definition();
        // Taken from the loaded module, so the expected text also fits the shipped filter, whose
        // record size is not written down here.
        const auto declared = static_cast<std::size_t>(filter.inst_data_size);
        const std::string expected =
            declared == view.expected ? "no error" : refusal(filter.name, declared, view.expected);
        EXPECT_EQ(errorFrom([&] { view.read(instance); }), expected)
            << view.module << " read as " << view.expected;
    }
}

// The shipped filter refuses a source it cannot serve; the host reports it and ends the run.
TEST(ShippedFilterStartTest, ZeroWidthIsRefusedByTheFilter) {
    host::Module module(shippedModulePath);
    host::Instance instance(module);
    // The host itself turns away only negative or too large sizes, so width 0 gets as far as
    // startProc, whose return value ends up in the message.
    EXPECT_EQ(errorFrom([&] { instance.start(0, 10); }),
              "filter refused to start on 0x10 frames (startProc returned 1)");
    EXPECT_FALSE(instance.running());
    EXPECT_NO_THROW(instance.start(10, 10)) << "a refused start leaves the instance fit for another";
}

}  // namespace
