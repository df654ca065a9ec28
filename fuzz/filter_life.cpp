// Drives one filter instance the way a host could, from the fuzzer's bytes: geometry (padding, odd
// and 1-pixel sizes, 0 rows, bitmaps the filter must refuse), every setting including negative and
// huge values changed between calls, start, end, restart, geometry changes mid-run, and calls
// without a start. Every bitmap sits between guard bytes that must survive every call, and the
// source must come back unchanged.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/instance_data.h"
#include "engine/run_proc.h"
#include "module/lifecycle.h"

namespace {

constexpr std::size_t guardBytes = 64;
constexpr std::uint8_t guardFill = 0xA5;

// A bitmap's pixels with guards on both sides; rows are `pitch` bytes as the bitmap declares.
struct GuardedBitmap {
    std::vector<std::uint8_t> storage;
    VFBitmap bitmap{};

    void reshape(std::int32_t w, std::int32_t h, std::int32_t pitch, std::int32_t modulo) {
        const std::size_t extent =
            h > 0 && pitch > 0 ? static_cast<std::size_t>(h) * static_cast<std::size_t>(pitch) : 0;
        storage.assign(extent + 2 * guardBytes, guardFill);
        bitmap = VFBitmap{};
        bitmap.data = reinterpret_cast<Pixel32*>(storage.data() + guardBytes);
        bitmap.depth = 32;
        bitmap.w = w;
        bitmap.h = h;
        bitmap.pitch = pitch;
        bitmap.modulo = modulo;
    }

    std::size_t extent() const { return storage.size() - 2 * guardBytes; }
    std::uint8_t* pixels() { return storage.data() + guardBytes; }

    void checkGuards() const {
        for (std::size_t i = 0; i < guardBytes; ++i) {
            if (storage[i] != guardFill || storage[storage.size() - 1 - i] != guardFill) std::abort();
        }
    }
};

struct Geometry {
    std::int32_t w, h, pitch, modulo;
};

Geometry pickGeometry(FuzzedDataProvider& in) {
    Geometry g{};
    g.w = in.ConsumeIntegralInRange<std::int32_t>(0, 24);
    g.h = in.ConsumeIntegralInRange<std::int32_t>(0, 10);
    g.pitch = 4 * g.w + 4 * in.ConsumeIntegralInRange<std::int32_t>(0, 4);
    g.modulo = g.pitch - 4 * g.w;
    switch (in.ConsumeIntegralInRange<int>(0, 7)) {
        case 0: g.pitch = in.ConsumeIntegralInRange<std::int32_t>(-8, 4 * g.w + 8); break;
        case 1: g.modulo = in.ConsumeIntegralInRange<std::int32_t>(-8, 64); break;
        case 2: g.h = in.ConsumeIntegralInRange<std::int32_t>(-2, 10); break;
        case 3: g.modulo = in.ConsumeIntegralInRange<std::int32_t>(0, 1 << 16); break;
        default: break;
    }
    return g;
}

std::int32_t pickValue(FuzzedDataProvider& in) {
    switch (in.ConsumeIntegralInRange<int>(0, 3)) {
        case 0: return in.ConsumeIntegral<std::int32_t>();
        case 1: return in.ConsumeIntegralInRange<std::int32_t>(-3, 300);
        default: return in.ConsumeIntegralInRange<std::int32_t>(0, 24);
    }
}

void changeSetting(FuzzedDataProvider& in, InstanceData& inst) {
    switch (in.ConsumeIntegralInRange<int>(0, 7)) {
        case 0: inst.threshold = pickValue(in); break;
        case 1: inst.blackLevel = pickValue(in); break;
        case 2: inst.whiteLevel = pickValue(in); break;
        case 3: inst.colorTolerance = pickValue(in); break;
        case 4: inst.stabilityWindow = in.ConsumeIntegralInRange<std::int32_t>(4, 9); break;
        case 5: inst.maxWidth = pickValue(in); break;
        case 6: inst.denoise = in.ConsumeIntegral<std::uint8_t>(); break;
        default: inst.debug = in.ConsumeIntegral<std::uint8_t>(); break;
    }
}

// Frames are mostly a steady picture with a few changed bytes, so that stable pixels, candidates
// and repairs all occur; sometimes wholly random.
void fillSource(FuzzedDataProvider& in, GuardedBitmap& src, std::uint8_t base) {
    std::uint8_t* p = src.pixels();
    const std::size_t n = src.extent();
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    InstanceData inst{};
    FilterActivation fa{};
    GuardedBitmap src;
    GuardedBitmap dst;
    fa.filter_data = &inst;
    fa.src = &src.bitmap;
    fa.dst = &dst.bitmap;

    const auto reshape = [&](const Geometry& g) {
        src.reshape(g.w, g.h, g.pitch, g.modulo);
        dst.reshape(g.w, g.h, g.pitch, g.modulo);
    };
    reshape(pickGeometry(in));
    if (in.ConsumeBool()) initProc(&fa, nullptr);

    bool started = false;
    std::vector<std::uint8_t> sourceCopy;
    const std::uint8_t base = in.ConsumeIntegral<std::uint8_t>();
    while (in.remaining_bytes() > 0) {
        switch (in.ConsumeIntegralInRange<int>(0, 9)) {
            case 0:
                if (!started) {
                    startProc(&fa, nullptr);
                    started = true;
                }
                break;
            case 1:
                endProc(&fa, nullptr);
                started = false;
                break;
            case 2: reshape(pickGeometry(in)); break;
            case 3: changeSetting(in, inst); break;
            default:
                fillSource(in, src, base);
                sourceCopy.assign(src.pixels(), src.pixels() + src.extent());
                runProc(&fa, nullptr);
                if (!std::equal(sourceCopy.begin(), sourceCopy.end(), src.pixels())) std::abort();
                break;
        }
        src.checkGuards();
        dst.checkGuards();
    }
    endProc(&fa, nullptr);
    return 0;
}
