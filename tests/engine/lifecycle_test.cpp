// Instance lifecycle: defaults, the start clamp, buffers and their refusal, end, frame parameters.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "engine/run_proc.h"
#include "module/lifecycle.h"
#include "tests/engine/engine_harness.h"

namespace enginetest {
namespace {

// Looks at raw bytes, so it serves both for a buffer and for a pointer field's own bytes,
// depending on what the caller passes.
bool allBytesAre(const void* field, std::size_t size, std::uint8_t value) {
    const auto* bytes = static_cast<const std::uint8_t*>(field);
    for (std::size_t i = 0; i < size; ++i) {
        if (bytes[i] != value) return false;
    }
    return true;
}

// Fills `record` with `fill` throughout, then initialises it as the host initialises a new
// instance (in place: a copy need not keep the bytes between its fields).
void initialiseFilled(InstanceData& record, std::uint8_t fill) {
    std::memset(&record, fill, sizeof record);
    // Only the record is set; the source and output pointers stay null, as initProc is expected to
    // work from the record alone.
    FilterActivation fa{};
    fa.filter_data = &record;
    EXPECT_EQ(initProc(&fa, nullptr), 0);
}

void expectDefaults(const InstanceData& r) {
    EXPECT_EQ(r.threshold, 12);
    EXPECT_EQ(r.blackLevel, 64);
    EXPECT_EQ(r.whiteLevel, 192);
    EXPECT_EQ(r.colorTolerance, 12);
    EXPECT_EQ(r.stabilityWindow, 7);
    EXPECT_EQ(r.maxWidth, 48);
    EXPECT_EQ(r.denoise, 1);
    EXPECT_EQ(r.debug, 0);
}

TEST(InitProc, ZeroFilledRecordGetsTheDefaults) {
    InstanceData record;
    initialiseFilled(record, 0x00);
    expectDefaults(record);
}

// A host that does not zero-fill the record still gets debug off, and initProc writes nothing
// but the settings and the two flags.
TEST(InitProc, GarbageRecordGetsTheDefaultsAndDebugOff) {
    InstanceData record;
    initialiseFilled(record, 0xA5);
    expectDefaults(record);
    // Passes the address of each field, so this compares the stored pointer bytes and never
    // follows the garbage pointers.
    EXPECT_TRUE(allBytesAre(&record.preview, sizeof record.preview, 0xA5));
    EXPECT_TRUE(allBytesAre(&record.previousFrame, sizeof record.previousFrame, 0xA5));
    EXPECT_TRUE(allBytesAre(&record.delayedFrame, sizeof record.delayedFrame, 0xA5));
    EXPECT_TRUE(allBytesAre(&record.lumaHistory, sizeof record.lumaHistory, 0xA5));
    EXPECT_TRUE(allBytesAre(&record.columnCounts, sizeof record.columnCounts, 0xA5));
    EXPECT_TRUE(allBytesAre(&record.framesSeen, sizeof record.framesSeen, 0xA5));
    EXPECT_TRUE(allBytesAre(&record.snapshot, sizeof record.snapshot, 0xA5));
}

TEST(ParamProc, AsksForASeparateOutputTwoFramesBehindAndTouchesNothing) {
    // Three fills, so that a write of one particular value cannot hide by matching what was
    // already there.
    for (const int fill : {0x00, 0x5A, 0xFF}) {
        InstanceData record;
        std::memset(&record, fill, sizeof record);
        InstanceData before;
        // Copied with memcpy, not by assignment, so that the bytes between fields match too and
        // memcmp can compare whole records.
        std::memcpy(&before, &record, sizeof record);
        FilterActivation fa{};
        fa.filter_data = &record;
        // 131073 is 2 * 65536 + 1: the delay of two frames in the upper half, the separate output
        // in the lowest bit.
        EXPECT_EQ(paramProc(&fa, nullptr), 131073);
        EXPECT_EQ(std::memcmp(&before, &record, sizeof record), 0);
    }
}

#if defined(_WIN32) && !defined(_WIN64)
// The record holds pointers, whose size depends on the build, so the total is pinned only for this
// one.
TEST(InstanceRecord, Is100BytesOnThe32BitBuild) { EXPECT_EQ(sizeof(InstanceData), 100u); }
#endif

// The start clamp reads every stored value as unsigned: negative values count as above the range.
struct StoredAndClamped {
    std::int32_t stored;
    std::int32_t expected;
};

struct ClampCases {
    const char* setting;
    // A pointer to member lets one loop write and read back whichever setting the row names.
    std::int32_t InstanceData::*field;
    std::vector<StoredAndClamped> values;
};

// Rows probe each limit and its neighbours. Read as unsigned, -1 is 4294967295 and INT_MIN is
// 2147483648, so both land on the upper limit, not the lower. The highest blackLevel and the
// lowest whiteLevel are both 128, so after the clamp black never exceeds white.
const ClampCases startClampCases[] = {
    {"threshold",
     &InstanceData::threshold,
     {{0, 0}, {20, 20}, {21, 20}, {25, 20}, {-1, 20}, {INT_MIN, 20}, {INT_MAX, 20}}},
    {"blackLevel", &InstanceData::blackLevel, {{0, 0}, {128, 128}, {129, 128}, {-5, 128}}},
    {"whiteLevel",
     &InstanceData::whiteLevel,
     {{0, 128}, {100, 128}, {128, 128}, {129, 129}, {254, 254}, {255, 255}, {256, 255}, {-1, 255}}},
    {"colorTolerance", &InstanceData::colorTolerance, {{0, 0}, {24, 24}, {25, 24}, {-1, 24}}},
    {"maxWidth", &InstanceData::maxWidth, {{0, 0}, {128, 128}, {129, 128}, {-1, 128}}},
    {"stabilityWindow",
     &InstanceData::stabilityWindow,
     {{0, 5}, {3, 5}, {5, 5}, {6, 6}, {7, 7}, {8, 8}, {9, 8}, {-1, 8}}},
};

TEST(StartProc, ClampsEverySetting) {
    for (const ClampCases& cases : startClampCases) {
        for (const StoredAndClamped& c : cases.values) {
            SCOPED_TRACE(::testing::Message() << cases.setting << " stored as " << c.stored);
            // A new engine for each value keeps the other settings at their defaults. The stored
            // value goes in after the constructor, whose initProc would overwrite it, and before
            // start, which clamps it.
            Engine engine(4, 4);
            engine.record().*cases.field = c.stored;
            EXPECT_EQ(engine.start(), 0);
            EXPECT_EQ(engine.record().*cases.field, c.expected);
        }
    }
}

TEST(StartProc, LeavesTheFlagsAsTheyAre) {
    Engine engine(4, 4);
    // Values other than 0 and 1 show that start does not reduce a flag to 0 or 1.
    engine.record().denoise = 5;
    engine.record().debug = 7;
    EXPECT_EQ(engine.start(), 0);
    EXPECT_EQ(engine.record().denoise, 5);
    EXPECT_EQ(engine.record().debug, 7);
}

// Frame buffers of frameBytes = h * (pitch + modulo) bytes, the history twice that, all zero.
TEST(StartProc, AllocatesClearedBuffersAndResetsTheWarmUp) {
    struct Case {
        std::int32_t w, h, pitch, modulo;
        std::size_t frameBytes;
    };
    // The first case is 37 pixels of 4 bytes, 148, in a pitch of 160 with a modulo of 12, so
    // frameBytes is 3 * (160 + 12) = 516. The modulo counts on top of the pitch, although the
    // pitch already includes the padding.
    for (const Case c :
         {Case{37, 3, 160, 12, 516}, Case{321, 10, 1288, 4, 12920}, Case{320, 240, 1280, 0, 307200}}) {
        SCOPED_TRACE(::testing::Message() << c.w << " x " << c.h << ", pitch " << c.pitch);
        Engine engine(4, 4);
        // A non-zero count shows that start itself resets it, since the zero-filled record would
        // pass anyway.
        engine.record().framesSeen = 99;
        // The engine's own 4 x 4 size plays no part here; startProc sizes the buffers from this
        // bitmap. The assertion stops the test before it reads buffers that a failed start did not
        // provide.
        ASSERT_EQ(engine.startWith(bitmapOf(nullptr, c.w, c.h, c.pitch, c.modulo)), 0);
        const InstanceData& r = engine.record();
        EXPECT_EQ(r.framesSeen, 0u);
        ASSERT_NE(r.previousFrame, nullptr);
        ASSERT_NE(r.delayedFrame, nullptr);
        ASSERT_NE(r.lumaHistory, nullptr);
        ASSERT_NE(r.columnCounts, nullptr);
        EXPECT_TRUE(allBytesAre(r.previousFrame, c.frameBytes, 0));
        EXPECT_TRUE(allBytesAre(r.delayedFrame, c.frameBytes, 0));
        EXPECT_TRUE(allBytesAre(r.lumaHistory, 2 * c.frameBytes, 0));
    }
}

void expectNoBuffers(const InstanceData& r) {
    EXPECT_EQ(r.previousFrame, nullptr);
    EXPECT_EQ(r.delayedFrame, nullptr);
    EXPECT_EQ(r.lumaHistory, nullptr);
    EXPECT_EQ(r.columnCounts, nullptr);
}

// The destructor calls endProc once more after these explicit calls, so every test that ends its
// engine by hand relies on a repeated end doing no harm.
TEST(EndProc, ReleasesTheBuffersAndIsSafeTwiceAndWithoutAStart) {
    Engine never(4, 4);
    EXPECT_EQ(never.end(), 0);
    EXPECT_EQ(never.end(), 0);

    Engine engine(4, 4);
    ASSERT_EQ(engine.start(), 0);
    engine.run(filledFrame(4, 4, grey(50)));
    EXPECT_EQ(engine.end(), 0);
    expectNoBuffers(engine.record());
    // End releases the buffers but keeps the count of the one call made; the next start is what
    // sets it to 0.
    EXPECT_EQ(engine.record().framesSeen, 1u);
    EXPECT_EQ(engine.end(), 0);
}

TEST(StartProc, ASecondRunStartsWithAFreshWarmUp) {
    Engine engine(5, 3);
    ASSERT_EQ(engine.start(), 0);
    for (unsigned v = 10; v < 22; ++v) engine.run(filledFrame(5, 3, grey(v, 0x11)));
    // Twelve calls were made, yet the count reads 7: it stops there instead of following the
    // number of calls.
    EXPECT_EQ(engine.record().framesSeen, 7u);
    ASSERT_EQ(engine.end(), 0);

    ASSERT_EQ(engine.start(), 0);
    EXPECT_EQ(engine.record().framesSeen, 0u);
    const host::Frame zero = host::Frame::blank(5, 3);
    const host::Frame first = filledFrame(5, 3, grey(200, 0x22));
    // Output lags two calls, so the first two frames out are the cleared buffers. Grey values or
    // 0x11 fourth bytes from the first run would show here if the restart had kept old frames.
    EXPECT_EQ(engine.run(first).bytes, zero.bytes);
    EXPECT_EQ(engine.run(filledFrame(5, 3, grey(201))).bytes, zero.bytes);
    // The third call returns the first input byte for byte, so its fourth byte 0x22 must survive
    // as well.
    EXPECT_EQ(engine.run(filledFrame(5, 3, grey(202))).bytes, first.bytes);
}

TEST(StartProc, ASecondRunResizesForTheNewSource) {
    Engine engine(5, 3);
    ASSERT_EQ(engine.start(), 0);
    engine.run(filledFrame(5, 3, grey(60)));
    ASSERT_EQ(engine.end(), 0);

    host::Frame larger = filledFrame(23, 9, grey(70, 0x33));
    // The pitch grows from 32 to 96 and the height from 3 to 9, so buffers kept from the first
    // start would be too small. The engine's w, h and pitch still describe 5 x 3; run takes its
    // geometry from the frame.
    ASSERT_EQ(engine.startWith(host::bitmapOf(larger)), 0);
    engine.run(larger);
    engine.run(larger);
    EXPECT_EQ(engine.run(larger).bytes, larger.bytes);
}

// Bitmaps that the buffers cannot serve. A refused start leaves every buffer pointer null and
// returns non-zero; runProc then passes the source through (h * pitch bytes, when positive).
struct Refusal {
    const char* why;
    std::int32_t w, h;
    std::ptrdiff_t pitch, modulo;
    bool small;  // small enough to allocate and run a frame on
};

// Each row is meant to break one rule. A width of -1 has the matching modulo 16 + 4 = 20, so only
// its sign is wrong. 65520 * 65536 stays below 2^32 until the modulo adds 16 to each row. 65536 *
// 32768 is 2^31, which fits in 32 bits while the doubled history does not. The last row has height
// 0, so its frameBytes is 0 and only the pitch can refuse it.
constexpr Refusal refusals[] = {
    {"pitch 0", 0, 4, 0, 0, true},
    {"negative pitch", 4, 4, -16, 0, true},
    {"negative modulo", 4, 4, 16, -4, true},
    {"negative width", -1, 4, 16, 20, true},
    {"negative height", 4, -1, 16, 0, true},
    {"pitch below 4 w", 5, 3, 16, 0, true},
    {"frameBytes of 2^32", 16384, 65536, 65536, 0, false},
    {"frameBytes of 2^32 through the modulo", 16380, 65536, 65520, 16, false},
    {"twice frameBytes is 2^32", 16384, 32768, 65536, 0, false},
    {"4 pitch is 2^32", 0, 0, 1 << 30, 0, false},
};

// A non-null address that no allocation returned: it is compared, never dereferenced, and a
// pointer still equal to it was not replaced.
std::uint8_t* const bogus = reinterpret_cast<std::uint8_t*>(std::uintptr_t{16});

// Stale pointers, as a record might hold them; startProc replaces them without looking.
void setStalePointers(InstanceData& r) {
    r.previousFrame = r.delayedFrame = r.lumaHistory = bogus;
    r.columnCounts = reinterpret_cast<std::uint32_t*>(bogus);
}

// Keeps a failing test from handing the stale pointers to endProc.
void dropStalePointers(InstanceData& r) {
    if (r.previousFrame == bogus) r.previousFrame = nullptr;
    if (r.delayedFrame == bogus) r.delayedFrame = nullptr;
    if (r.lumaHistory == bogus) r.lumaHistory = nullptr;
    if (r.columnCounts == reinterpret_cast<std::uint32_t*>(bogus)) r.columnCounts = nullptr;
}

void expectRefused(const Refusal& c) {
    SCOPED_TRACE(c.why);
    Engine engine(4, 4);
    // Set after construction and before the start, so a refusal has to write the nulls itself; a
    // zero-filled record would hold them already.
    setStalePointers(engine.record());
    EXPECT_NE(engine.startWith(bitmapOf(nullptr, c.w, c.h, c.pitch, c.modulo)), 0);
    expectNoBuffers(engine.record());
    dropStalePointers(engine.record());
    EXPECT_EQ(engine.end(), 0);
    EXPECT_EQ(engine.end(), 0);
    expectNoBuffers(engine.record());
}

TEST(StartProc, RefusesBitmapsItCannotServe) {
    for (const Refusal& c : refusals) expectRefused(c);
}

#if PTRDIFF_MAX > INT32_MAX
// The 64-bit host's pitch and modulo are pointer-sized. Values whose low 32 bits alone describe a
// small frame, or whose sizes wrap around 2^64, must be refused, not truncated.
constexpr std::ptrdiff_t bit32 = std::ptrdiff_t{1} << 32;
constexpr std::ptrdiff_t bit62 = std::ptrdiff_t{1} << 62;
// In the first row the low 32 bits leave pitch 16 and modulo 0, a plain 4 x 4 frame. In the last,
// 4 * (2^62 + 16 + 2^62) is 2^65 + 64, which wraps to 64, exactly the size of that same small
// frame.
constexpr Refusal pointerSizedRefusals[] = {
    {"pitch 2^32 + 16", 4, 4, bit32 + 16, bit32, false},
    {"modulo 2^32", 4, 4, 16, bit32, false},
    {"pitch 2^31", 4, 4, std::ptrdiff_t{1} << 31, 0, false},
    {"sizes that wrap at 2^64", 4, 4, bit62 + 16, bit62, false},
};

TEST(StartProc, RefusesPitchesBeyond32Bits) {
    for (const Refusal& c : pointerSizedRefusals) expectRefused(c);
}
#endif

TEST(RunProc, WithoutBuffersCopiesTheSourceAndTouchesNothingElse) {
    for (const Refusal& c : refusals) {
        if (!c.small) continue;
        SCOPED_TRACE(c.why);
        Engine engine(4, 4);
        const VFBitmap geometry = bitmapOf(nullptr, c.w, c.h, c.pitch, c.modulo);
        ASSERT_NE(engine.startWith(geometry), 0);

        constexpr std::size_t room = 128;
        GuardedBytes source(room, 0xA5);
        GuardedBytes output(room, 0x5A);
        // The factor 7 is odd, so all 128 bytes differ and a shifted copy shows. None of them
        // equals 0x5A, so one byte copied too many shows as well.
        for (std::size_t i = 0; i < room; ++i) source.data()[i] = static_cast<std::uint8_t>(i * 7 + 1);
        VFBitmap src = bitmapOf(source.data(), c.w, c.h, c.pitch, c.modulo);
        VFBitmap dst = bitmapOf(output.data(), c.w, c.h, c.pitch, c.modulo);
        InstanceData before;
        std::memcpy(&before, &engine.record(), sizeof before);

        // Every call must copy at once, without the two-call delay of a started instance, and
        // leave the record's frame count alone.
        for (int call = 0; call < 3; ++call) EXPECT_EQ(engine.runRaw(src, dst), 0);

        // Width and modulo play no part: the negative modulo still copies 4 * 16 = 64 bytes, the
        // narrow pitch 3 * 16 = 48, and a pitch or height of zero or less copies nothing.
        const std::size_t copied = c.h > 0 && c.pitch > 0 ? static_cast<std::size_t>(c.h * c.pitch) : 0;
        // Checked first, because a larger value would make room - copied wrap around and send the
        // comparisons past the buffers.
        ASSERT_LE(copied, room);
        EXPECT_EQ(std::memcmp(output.data(), source.data(), copied), 0);
        EXPECT_TRUE(allBytesAre(output.data() + copied, room - copied, 0x5A));
        EXPECT_TRUE(output.guardsIntact());
        EXPECT_TRUE(source.guardsIntact());
        EXPECT_EQ(std::memcmp(&before, &engine.record(), sizeof before), 0);
    }
}

TEST(RunProc, WithoutAStartCopiesTheSource) {
    // The default fill of 0 matters: initProc does not set the buffer pointers, so only the zeroed
    // record tells runProc that there are none.
    Engine engine(5, 3);
    const host::Frame input = filledFrame(5, 3, grey(77, 0x44));
    InstanceData before;
    std::memcpy(&before, &engine.record(), sizeof before);
    EXPECT_EQ(engine.run(input).bytes, input.bytes);
    EXPECT_EQ(std::memcmp(&before, &engine.record(), sizeof before), 0);
}

#if defined(_WIN32) && !defined(_WIN64)
// frameBytes just below 2^31 passes every size rule but cannot be allocated in a 32-bit process.
TEST(StartProc, RefusesWhenAnAllocationFails) {
    Engine engine(4, 4);
    setStalePointers(engine.record());
    // 134217727 is 2^27 - 1, so frameBytes is 2^31 - 16 and the history 2^32 - 32, both just
    // within 32 bits. Whichever allocation fails, all four pointers must end up null, including
    // those of buffers already obtained.
    EXPECT_NE(engine.startWith(bitmapOf(nullptr, 4, 134217727, 16, 0)), 0);
    expectNoBuffers(engine.record());
    dropStalePointers(engine.record());
    EXPECT_EQ(engine.end(), 0);
}
#endif

}  // namespace
}  // namespace enginetest
