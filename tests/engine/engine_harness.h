// Drives the filter's callbacks the way a host does: one instance record, an activation that
// points at it, and host-like source and output bitmaps (pitch 4w rounded up to 16 bytes) with
// guard bands around them. Frames go in and come out as host::Frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/instance_data.h"
#include "host/host.h"
#include "module/host_interface.h"
#include "tests/engine/scenes.h"

namespace enginetest {

// A pixel word 0xRRGGBB with the spare fourth byte on top.
constexpr Pixel32 rgb(unsigned r, unsigned g, unsigned b, unsigned spare = 0) {
    return (spare << 24) | (r << 16) | (g << 8) | b;
}
constexpr Pixel32 grey(unsigned v, unsigned spare = 0) { return rgb(v, v, v, spare); }

// The debug colours, with the fourth byte 0.
inline constexpr Pixel32 paintedSteady = 0x7F0000;
inline constexpr Pixel32 paintedDenoised = 0x3F3F00;
inline constexpr Pixel32 paintedCandidate = 0xFF0000;
inline constexpr Pixel32 paintedRepair = 0xFFFFFF;
constexpr Pixel32 inverted(Pixel32 p) { return p ^ 0xFFFFFFu; }

Pixel32 pixelAt(const host::Frame& frame, std::int32_t x, std::int32_t y);
void setPixel(host::Frame& frame, std::int32_t x, std::int32_t y, Pixel32 value);
host::Frame filledFrame(std::int32_t w, std::int32_t h, Pixel32 value);  // padding bytes 0

// A byte buffer with guard bands of known bytes on both sides.
class GuardedBytes {
public:
    GuardedBytes(std::size_t size, std::uint8_t fill);
    std::uint8_t* data() { return bytes_.data() + guard; }
    const std::uint8_t* data() const { return bytes_.data() + guard; }
    std::size_t size() const { return size_; }
    bool guardsIntact() const;

    static constexpr std::size_t guard = 256;

private:
    std::size_t size_;
    std::uint8_t fill_;
    std::vector<std::uint8_t> bytes_;
};

// A bitmap with any geometry, pointing at `data`.
VFBitmap bitmapOf(void* data, std::int32_t w, std::int32_t h, std::ptrdiff_t pitch, std::ptrdiff_t modulo);

// One instance of the filter, driven through its callbacks. The record starts zero-filled (as the
// host hands it over) or filled with `recordFill`, and initProc has run.
class Engine {
public:
    Engine(std::int32_t w, std::int32_t h, std::uint8_t recordFill = 0);
    ~Engine();  // endProc
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    InstanceData& record() { return record_; }
    FilterActivation& activation() { return activation_; }
    std::int32_t w() const { return w_; }
    std::int32_t h() const { return h_; }
    std::int32_t pitch() const { return pitch_; }

    // startProc on a host-like source bitmap of the engine's size; returns its result.
    int start();
    // startProc on a source bitmap of this geometry (its pixels are never read).
    int startWith(const VFBitmap& source);
    // One runProc call on a copy of `input`. Fails the test if the result is not 0, if the source
    // changed, or if a byte around either bitmap changed. The output bitmap starts as garbage.
    host::Frame run(const host::Frame& input);
    // Runs every frame in order and returns every output.
    std::vector<host::Frame> runAll(const std::vector<host::Frame>& inputs);
    // One runProc call on bitmaps that the caller owns; returns its result.
    int runRaw(VFBitmap& source, VFBitmap& output);
    int end();

    // Byte k (0 ... 7) of the history slot of pixel (x, y), as the record holds it now. After a
    // call that took a sample, byte 6 holds it (the call wrote byte 7, then the history aged).
    std::uint8_t slotByte(std::int32_t x, std::int32_t y, int k) const;

private:
    std::int32_t w_;
    std::int32_t h_;
    std::int32_t pitch_;
    InstanceData record_;
    FilterActivation activation_{};
    VFBitmap src_{};
    VFBitmap dst_{};
};

// Pixel (x, y) of the input that is `age` calls old when call 8 runs.
using AgedInputs = std::function<Pixel32(int age, std::int32_t x, std::int32_t y)>;
host::Frame agedFrame(std::int32_t w, std::int32_t h, const AgedInputs& inputs, int age);

// Starts an instance of w x h with `settings`, calls `afterStart` on its record, and runs calls
// 0 ... 8, the input of call t being agedFrame(..., 8 - t) (call 0 repeats age 7); calls
// `afterRun` on the record and returns the output of call 8. With a window of 8 or less, call 8
// is a full call whose samples of ages 0 ... 7 are the lumas of those inputs.
host::Frame outputAtCall8(std::int32_t w, std::int32_t h, const AgedInputs& inputs,
                          const SettingsSnapshot& settings,
                          const std::function<void(InstanceData&)>& afterStart = {},
                          const std::function<void(const InstanceData&)>& afterRun = {});

}  // namespace enginetest
