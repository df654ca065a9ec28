// Drives a filter instance the way a host could, from the fuzzer's bytes: geometry (padding, odd
// and 1-pixel sizes, 0 rows, bitmaps the filter must refuse), every setting changed between calls
// as the open dialog and the script function do (negative and huge values included), start, end
// and restart, starts refused for their geometry or for an allocation that fails, geometry changes
// mid-run, calls without a start, and the script and description strings at any time. A twin
// instance on the plain kernels takes every step too; the first runs on a kernel level the bytes
// choose.
//
// After every call: the guards around every bitmap and text buffer are intact (under
// AddressSanitizer any access to them stops the run at once), the source is unchanged, a refused
// start leaves no buffer, both instances give the same bytes, and the output is what the delay
// line promises wherever it is exactly known: the input of two served calls ago (zero bytes for
// the first two of a run) in warm-up and while threshold is 0 or below, and the input itself when
// the buffers cannot serve the frame.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "engine/instance_data.h"
#include "engine/kernels.h"
#include "engine/run_proc.h"
#include "module/lifecycle.h"
#include "module/script.h"
#include "module/settings.h"
#include "tests/faults/failing_allocation.h"
#include "tests/faults/guarded_bytes.h"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

using Bytes = std::vector<std::uint8_t>;

FrameGeometry pickGeometry(FuzzedDataProvider& in) {
    FrameGeometry g{};
    g.w = in.ConsumeBool() ? in.ConsumeIntegralInRange<std::int32_t>(0, 24)
                           : in.ConsumeIntegralInRange<std::int32_t>(0, 80);
    g.h = in.ConsumeIntegralInRange<std::int32_t>(0, 10);
    g.pitch = 4 * g.w + 4 * in.ConsumeIntegralInRange<std::int32_t>(0, 4);
    g.modulo = g.pitch - 4 * g.w;
    switch (in.ConsumeIntegralInRange<int>(0, 7)) {
        case 0: g.pitch = in.ConsumeIntegralInRange<std::int32_t>(-8, 4 * g.w + 8); break;
        case 1: g.modulo = in.ConsumeIntegralInRange<std::int32_t>(-8, 64); break;
        case 2: g.h = in.ConsumeIntegralInRange<std::int32_t>(-2, 10); break;
        case 3: g.modulo = in.ConsumeIntegralInRange<std::int32_t>(0, 1 << 16); break;
        case 4: g.w = in.ConsumeIntegralInRange<std::int32_t>(-2, 0); break;
        default: break;
    }
    return g;
}

// A bitmap a host could hand over; the filter must start on every one of them.
bool hostLike(const FrameGeometry& g) {
    return g.w >= 0 && g.h >= 0 && g.pitch > 0 && g.modulo >= 0 && g.pitch >= 4 * g.w;
}

std::int32_t pickValue(FuzzedDataProvider& in) {
    switch (in.ConsumeIntegralInRange<int>(0, 3)) {
        case 0: return in.ConsumeIntegral<std::int32_t>();
        case 1: return in.ConsumeIntegralInRange<std::int32_t>(-3, 300);
        default: return in.ConsumeIntegralInRange<std::int32_t>(0, 24);
    }
}

// What the open dialog can do between two calls: any value in any setting (its Threshold box
// writes through unclamped), the window raised or lowered, the flags set to any byte.
void changeSetting(FuzzedDataProvider& in, InstanceData& inst) {
    switch (in.ConsumeIntegralInRange<int>(0, 7)) {
        case 0: inst.threshold = pickValue(in); break;
        case 1: inst.blackLevel = pickValue(in); break;
        case 2: inst.whiteLevel = pickValue(in); break;
        case 3: inst.colorTolerance = pickValue(in); break;
        case 4:
            inst.stabilityWindow =
                in.ConsumeBool() ? in.ConsumeIntegralInRange<std::int32_t>(4, 9) : pickValue(in);
            break;
        case 5: inst.maxWidth = pickValue(in); break;
        case 6: inst.denoise = in.ConsumeIntegral<std::uint8_t>(); break;
        default: inst.debug = in.ConsumeIntegral<std::uint8_t>(); break;
    }
}

bool terminatedWithin(const GuardedBytes& text) {
    return std::find(text.data(), text.data() + text.size(), std::uint8_t{0}) != text.data() + text.size();
}

// The script line into a buffer of any length: never past it, and always a terminated string.
void writeScriptLine(FuzzedDataProvider& in, FilterActivation& fa) {
    const int length = in.ConsumeIntegralInRange<int>(-2, 90);
    GuardedBytes text(static_cast<std::size_t>(std::max(length, 0)));
    std::memset(text.data(), 'x', text.size());
    const bool written = fssProc(&fa, nullptr, reinterpret_cast<char*>(text.data()), length);
    require(text.guardsIntact());
    if (length > 0) require(written ? terminatedWithin(text) : text.data()[0] == 0);
}

void writeDescription(FilterActivation& fa) {
    GuardedBytes text(descriptionMaxLength + 1);
    std::memset(text.data(), 'x', text.size());
    stringProc(&fa, nullptr, reinterpret_cast<char*>(text.data()));
    require(text.guardsIntact());
    require(terminatedWithin(text));
}

// Frames are mostly a steady picture with a few changed bytes, so that stable pixels, candidates
// and repairs all occur; sometimes wholly random.
void fillSource(FuzzedDataProvider& in, GuardedBytes& src, std::uint8_t base) {
    std::uint8_t* p = src.data();
    const std::size_t n = src.size();
    if (in.ConsumeBool()) {
        for (std::size_t i = 0; i < n; ++i) p[i] = in.ConsumeIntegral<std::uint8_t>();
        return;
    }
    std::memset(p, base, n);
    const int changes = in.ConsumeIntegralInRange<int>(0, 8);
    for (int i = 0; i < changes && n > 0; ++i) {
        p[in.ConsumeIntegralInRange<std::size_t>(0, n - 1)] = in.ConsumeIntegral<std::uint8_t>();
    }
}

// The frames the delay line holds, as a model: served calls rotate them, other calls do not.
struct DelayLine {
    std::optional<FrameGeometry> servedGeometry;  // set by an accepted start, cleared by end
    Bytes previous;
    Bytes delayed;

    void start(const FrameGeometry& g, std::size_t extent) {
        servedGeometry = g;
        previous.assign(extent, 0);
        delayed.assign(extent, 0);
    }
};

bool anyBuffer(const InstanceData& inst) {
    return inst.previousFrame || inst.delayedFrame || inst.lumaHistory || inst.columnCounts ||
           inst.spareFrame;
}

bool everyBuffer(const InstanceData& inst) {
    return inst.previousFrame && inst.delayedFrame && inst.lumaHistory && inst.columnCounts &&
           inst.spareFrame;
}

// One instance record with its activation and output bitmap; the source is shared.
struct Instance {
    InstanceData inst{};
    FilterActivation fa{};
    GuardedBitmap dst;

    explicit Instance(VFBitmap& src) {
        fa.filter_data = &inst;
        fa.src = &src;
        fa.dst = &dst.bitmap;
    }
};

void copySettings(const InstanceData& from, InstanceData& to) {
    for (const NumericSetting& setting : numericSettings) to.*setting.field = from.*setting.field;
    to.denoise = from.denoise;
    to.debug = from.debug;
}

class Life {
public:
    explicit Life(FuzzedDataProvider& in) : in_(in), tested_(src_.bitmap), plain_(src_.bitmap) {
        reshape(pickGeometry(in_));
        if (in_.ConsumeBool()) {
            initProc(&tested_.fa, nullptr);
            initProc(&plain_.fa, nullptr);
        }
        tested_.inst.cpuRequest = in_.ConsumeIntegralInRange<std::uint8_t>(cpuAuto, cpuLevelCount + 1);
        plain_.inst.cpuRequest = cpuRequestFor(CpuLevel::plain);
        base_ = in_.ConsumeIntegral<std::uint8_t>();
    }

    void step() {
        switch (in_.ConsumeIntegralInRange<int>(0, 13)) {
            case 0: start(); break;
            case 1: end(); break;
            case 2: reshape(pickGeometry(in_)); break;
            case 3:
                changeSetting(in_, tested_.inst);
                copySettings(tested_.inst, plain_.inst);
                break;
            case 4: replayConfig(); break;
            case 5: writeScriptLine(in_, tested_.fa); break;
            case 6: writeDescription(tested_.fa); break;
            default: run(); break;
        }
        require(src_.pixels.guardsIntact());
        require(tested_.dst.pixels.guardsIntact());
        require(plain_.dst.pixels.guardsIntact());
    }

    void finish() { end(); }

private:
    void reshape(const FrameGeometry& g) {
        geometry_ = g;
        src_.reshape(g.w, g.h, g.pitch, g.modulo);
        tested_.dst.reshape(g.w, g.h, g.pitch, g.modulo);
        plain_.dst.reshape(g.w, g.h, g.pitch, g.modulo);
    }

    void replayConfig() {
        CScriptValue argv[7]{};
        for (CScriptValue& value : argv) {
            value.type = 1;
            value.u.i = pickValue(in_);
        }
        checkConfig(tested_, argv);
        checkConfig(plain_, argv);
    }

    // Every numeric setting lands in its range; debug is left alone.
    static void checkConfig(Instance& instance, CScriptValue* argv) {
        InstanceData& inst = instance.inst;
        const std::uint8_t debug = inst.debug;
        Config(nullptr, &instance.fa, argv, 7);
        for (const NumericSetting& setting : numericSettings) {
            require(inst.*setting.field >= setting.minimum && inst.*setting.field <= setting.maximum);
        }
        require(inst.denoise == (argv[6].u.i != 0 ? 1 : 0));
        require(inst.debug == debug);
    }

    // One start, with allocation number `failing` of it failing (none when negative).
    static int startOne(Instance& instance, int failing, bool& failed) {
        if (failing >= 0) failing_allocation::failNth(static_cast<std::size_t>(failing));
        const std::size_t before = failing_allocation::calls();
        const int result = startProc(&instance.fa, nullptr);
        failed = failing >= 0 && failing_allocation::calls() - before > static_cast<std::size_t>(failing);
        failing_allocation::failNone();
        require(result == 0 ? everyBuffer(instance.inst) : !anyBuffer(instance.inst));
        return result;
    }

    // The host never starts a run that is under way; it ends a refused start as any other.
    void start() {
        if (started_) return;
        const int failing = in_.ConsumeIntegralInRange<int>(-1, 5);
        bool failed = false;
        bool plainFailed = false;
        const int result = startOne(tested_, failing, failed);
        const int plainResult = startOne(plain_, failing, plainFailed);
        started_ = true;
        require(result == plainResult && failed == plainFailed);
        if (hostLike(geometry_) && !failed) require(result == 0);
        if (failed) require(result != 0);
        if (result == 0) line_.start(geometry_, src_.pixels.size());
    }

    void end() {
        endProc(&tested_.fa, nullptr);
        endProc(&plain_.fa, nullptr);
        started_ = false;
        line_.servedGeometry.reset();
        require(!anyBuffer(tested_.inst) && !anyBuffer(plain_.inst));
    }

    void run() {
        fillSource(in_, src_.pixels, base_);
        const Bytes input(src_.pixels.data(), src_.pixels.data() + src_.pixels.size());
        const bool served = line_.servedGeometry && *line_.servedGeometry == geometry_;
        const InstanceData& inst = tested_.inst;
        const bool exact =
            inst.framesSeen < static_cast<std::uint32_t>(inst.stabilityWindow) || inst.threshold <= 0;

        runProc(&tested_.fa, nullptr);
        runProc(&plain_.fa, nullptr);

        const std::uint8_t* output = tested_.dst.pixels.data();
        require(std::equal(input.begin(), input.end(), src_.pixels.data()));
        require(std::equal(output, output + input.size(), plain_.dst.pixels.data()));
        if (!served) {
            require(std::equal(input.begin(), input.end(), output));
            return;
        }
        if (exact) require(std::equal(line_.delayed.begin(), line_.delayed.end(), output));
        line_.delayed = line_.previous;
        line_.previous = input;
    }

    FuzzedDataProvider& in_;
    GuardedBitmap src_;
    Instance tested_;
    Instance plain_;
    FrameGeometry geometry_{};
    DelayLine line_;
    std::uint8_t base_ = 0;
    bool started_ = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    Life life(in);
    while (in.remaining_bytes() > 0) life.step();
    life.finish();
    return 0;
}
