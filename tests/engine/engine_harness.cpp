/*
 * Feeds frames to the filter's callbacks and checks that a call stays inside its bitmaps. An
 * Engine owns the record and one activation that points at its own src_ and dst_, except during
 * runRaw. The constructor runs initProc, start or startWith runs startProc, run sends one frame
 * through runProc in fresh guarded buffers, and the destructor runs endProc. Settings belong
 * between construction and start, since initProc writes the defaults and startProc clamps what it
 * finds. The record carries history between calls, so frame order matters.
 */
#include "tests/engine/engine_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "engine/run_proc.h"
#include "module/lifecycle.h"

namespace enginetest {

namespace {

// The two guard values differ, so source guard bytes copied into the output's guard still show up
// as a change.
constexpr std::uint8_t sourceGuard = 0xA5;
constexpr std::uint8_t outputGuard = 0x5A;
// A byte that runProc leaves unwritten comes back from run as 0xCD, so a skipped pixel fails a
// comparison.
constexpr std::uint8_t outputGarbage = 0xCD;

// Rows lie pitch bytes apart, not 4w: at width 5 the pitch is 32, so pixel (2, 1) starts at 32 + 8
// = 40. The caller keeps x and y inside the frame.
std::size_t byteOffset(const host::Frame& frame, std::int32_t x, std::int32_t y) {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(frame.pitch) +
           4 * static_cast<std::size_t>(x);
}

}  // namespace

Pixel32 pixelAt(const host::Frame& frame, std::int32_t x, std::int32_t y) {
    Pixel32 value;
    std::memcpy(&value, frame.bytes.data() + byteOffset(frame, x, y), sizeof value);
    return value;
}

void setPixel(host::Frame& frame, std::int32_t x, std::int32_t y, Pixel32 value) {
    std::memcpy(frame.bytes.data() + byteOffset(frame, x, y), &value, sizeof value);
}

host::Frame filledFrame(std::int32_t w, std::int32_t h, Pixel32 value) {
    host::Frame frame = host::Frame::blank(w, h);
    for (std::int32_t y = 0; y < h; ++y) {
        for (std::int32_t x = 0; x < w; ++x) setPixel(frame, x, y, value);
    }
    return frame;
}

GuardedBytes::GuardedBytes(std::size_t size, std::uint8_t fill)
    : size_(size), fill_(fill), bytes_(size + 2 * guard, fill) {}

bool GuardedBytes::guardsIntact() const {
    const auto isFill = [this](std::uint8_t b) { return b == fill_; };
    return std::all_of(bytes_.begin(), bytes_.begin() + guard, isFill) &&
           std::all_of(bytes_.end() - guard, bytes_.end(), isFill);
}

VFBitmap bitmapOf(void* data, std::int32_t w, std::int32_t h, std::ptrdiff_t pitch, std::ptrdiff_t modulo) {
    VFBitmap b{};
    b.data = static_cast<Pixel32*>(data);
    b.depth = 32;
    b.w = w;
    b.h = h;
    b.pitch = pitch;
    b.modulo = modulo;
    // Wraps for the huge refused geometries; the filter never reads it.
    b.size = static_cast<std::ptrdiff_t>(static_cast<std::uint64_t>(pitch) * static_cast<std::uint64_t>(h));
    return b;
}

Engine::Engine(std::int32_t w, std::int32_t h, std::uint8_t recordFill)
    : w_(w), h_(h), pitch_(host::Frame::pitchFor(w)) {
    // Must precede initProc, which leaves the buffer pointers alone: with fill 0 they are null
    // until a start.
    std::memset(&record_, recordFill, sizeof record_);
    activation_.filter_data = &record_;
    activation_.src = &src_;
    activation_.dst = &dst_;
    EXPECT_EQ(initProc(&activation_, nullptr), 0);
}

Engine::~Engine() { endProc(&activation_, nullptr); }

int Engine::start() {
    // Lends only its geometry: startWith drops the data pointer before this frame is destroyed.
    host::Frame geometry = host::Frame::blank(w_, h_);
    return startWith(host::bitmapOf(geometry));
}

int Engine::startWith(const VFBitmap& source) {
    src_ = source;
    src_.data = nullptr;
    dst_ = src_;
    return startProc(&activation_, nullptr);
}

host::Frame Engine::run(const host::Frame& input) {
    const std::size_t bytes = input.bytes.size();
    GuardedBytes source(bytes, sourceGuard);
    GuardedBytes output(bytes, outputGuard);
    std::memcpy(source.data(), input.bytes.data(), bytes);
    std::memset(output.data(), outputGarbage, bytes);
    src_ = bitmapOf(source.data(), input.w, input.h, input.pitch, input.pitch - 4 * input.w);
    dst_ = src_;
    dst_.data = reinterpret_cast<Pixel32*>(output.data());

    EXPECT_EQ(runProc(&activation_, nullptr), 0);
    EXPECT_TRUE(source.guardsIntact()) << "a byte around the source bitmap changed";
    EXPECT_TRUE(output.guardsIntact()) << "a byte around the output bitmap changed";
    EXPECT_EQ(std::memcmp(source.data(), input.bytes.data(), bytes), 0) << "the source bitmap changed";

    host::Frame result = input;
    std::memcpy(result.bytes.data(), output.data(), bytes);
    // Both guarded buffers die on return, so the activation must not keep their addresses.
    src_.data = nullptr;
    dst_.data = nullptr;
    return result;
}

std::vector<host::Frame> Engine::runAll(const std::vector<host::Frame>& inputs) {
    std::vector<host::Frame> outputs;
    outputs.reserve(inputs.size());
    for (const host::Frame& input : inputs) outputs.push_back(run(input));
    return outputs;
}

int Engine::runRaw(VFBitmap& source, VFBitmap& output) {
    activation_.src = &source;
    activation_.dst = &output;
    const int result = runProc(&activation_, nullptr);
    // Point back at the members, or a later run would fill src_ and dst_ while the callback saw
    // the caller's bitmaps.
    activation_.src = &src_;
    activation_.dst = &dst_;
    return result;
}

int Engine::end() { return endProc(&activation_, nullptr); }

std::uint8_t Engine::slotByte(std::int32_t x, std::int32_t y, int k) const {
    // A history row is twice the pitch, 8 bytes a pixel: at width 5, pixel (2, 1) has its slot at
    // 64 + 16 = 80. This holds only for a start with the constructor's geometry.
    const std::size_t at = static_cast<std::size_t>(y) * 2 * static_cast<std::size_t>(pitch_) +
                           8 * static_cast<std::size_t>(x) + static_cast<std::size_t>(k);
    return record_.lumaHistory[at];
}

host::Frame agedFrame(std::int32_t w, std::int32_t h, const AgedInputs& inputs, int age) {
    host::Frame frame = host::Frame::blank(w, h);
    for (std::int32_t y = 0; y < h; ++y) {
        for (std::int32_t x = 0; x < w; ++x) setPixel(frame, x, y, inputs(age, x, y));
    }
    return frame;
}

host::Frame outputAtCall8(std::int32_t w, std::int32_t h, const AgedInputs& inputs,
                          const SettingsSnapshot& settings,
                          const std::function<void(InstanceData&)>& afterStart,
                          const std::function<void(const InstanceData&)>& afterRun) {
    Engine engine(w, h);
    restoreSettings(engine.record(), settings);
    EXPECT_EQ(engine.start(), 0);
    if (afterStart) afterStart(engine.record());
    host::Frame output;
    // Ages run 7, 7, 6, ... 0: the min caps call 0, whose age would be 8.
    for (int t = 0; t <= 8; ++t) output = engine.run(agedFrame(w, h, inputs, std::min(8 - t, 7)));
    if (afterRun) afterRun(engine.record());
    return output;
}

}  // namespace enginetest
