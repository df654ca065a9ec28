// The frame pipeline: the two-frame delay line, the luma history and its ageing, warm-up, and the
// row loop of a full call. Allocates nothing; every buffer comes from startProc.
#include "engine/run_proc.h"

#include <algorithm>
#include <cstring>

#include "engine/frame_pass.h"
#include "engine/instance_data.h"

namespace {

constexpr std::int64_t byteLimit(std::int64_t v) { return std::clamp<std::int64_t>(v, -1, 256); }

int limit(std::int64_t v) { return static_cast<int>(byteLimit(v)); }

// Every setting is read once, at entry; nothing later in the call looks at the record's settings.
SettingsSnapshot readSettings(const InstanceData& inst) {
    return {inst.threshold,       inst.blackLevel, inst.whiteLevel, inst.colorTolerance,
            inst.stabilityWindow, inst.maxWidth,   inst.denoise,    inst.debug};
}

FramePass beginPass(const InstanceData& inst, const SettingsSnapshot& s, const VFBitmap& src,
                    std::uint8_t* output) {
    FramePass pass{};
    pass.w = src.w;
    pass.h = src.h;
    pass.pitch = static_cast<std::size_t>(src.pitch);
    pass.source = reinterpret_cast<const std::uint8_t*>(src.data);
    pass.output = output;
    pass.previous = inst.previousFrame;
    pass.delayed = inst.delayedFrame;
    pass.history = inst.lumaHistory;
    pass.columnCounts = inst.columnCounts;

    pass.threshold = limit(s.threshold);
    pass.jumpLimit = limit(2 * std::int64_t{s.threshold});
    pass.darkBelow = limit(s.blackLevel);
    pass.darkReference = limit(std::int64_t{s.blackLevel} + 32);
    pass.brightAbove = limit(s.whiteLevel);
    pass.brightReference = limit(std::int64_t{s.whiteLevel} - 32);
    pass.greyBelow = limit(s.colorTolerance);
    pass.colouredAbove = limit(2 * std::int64_t{s.colorTolerance});
    pass.window = std::clamp(s.stabilityWindow, 5, 8);
    pass.maxWidth = static_cast<std::uint32_t>(s.maxWidth);
    pass.denoise = s.denoise != 0;
    pass.debug = s.debug != 0;
    return pass;
}

bool hasBuffers(const InstanceData& inst) {
    return inst.previousFrame && inst.delayedFrame && inst.lumaHistory && inst.columnCounts;
}

std::uint8_t* bytesOf(const VFBitmap& bitmap) { return reinterpret_cast<std::uint8_t*>(bitmap.data); }

// A frame the buffers cannot serve goes out as it came in.
void passThrough(const VFBitmap& src, const VFBitmap& dst) {
    if (src.h <= 0 || src.pitch <= 0) return;
    std::memcpy(bytesOf(dst), bytesOf(src), static_cast<std::size_t>(src.h) * static_cast<std::size_t>(src.pitch));
}

void ageHistory(std::uint8_t* history, std::size_t frameBytes) {
    if (frameBytes > 0) std::memmove(history, history + 1, 2 * frameBytes - 1);
}

// Row y + 1 after an undone row y is not examined, but still takes its samples, so that every
// pixel gets one sample per call.
void examineFrame(const FramePass& pass) {
    std::int32_t y = 0;
    while (y < pass.h) {
        if (examineRow(pass, y) <= pass.maxWidth) {
            y += 1;
            continue;
        }
        undoRows(pass, y);
        if (y + 1 < pass.h) writeLumaRow(pass, y + 1);
        y += 2;
    }
    if (frameNeedsUndo(pass)) undoFrame(pass);
}

}  // namespace

int VD_CDECL runProc(const FilterActivation* fa, const FilterFunctions*) {
    auto& inst = *static_cast<InstanceData*>(fa->filter_data);
    const VFBitmap& src = *fa->src;
    const VFBitmap& dst = *fa->dst;
    const SettingsSnapshot settings = readSettings(inst);
    const FrameGeometry geometry = geometryOf(src);
    if (!hasBuffers(inst) || geometry != inst.sizedFor) {
        passThrough(src, dst);
        return 0;
    }

    const FramePass pass = beginPass(inst, settings, src, bytesOf(dst));
    const std::size_t copyBytes = static_cast<std::size_t>(pass.h) * pass.pitch;
    const auto frameBytes = static_cast<std::size_t>(frameBytesOf(geometry));
    const bool warmUp = inst.framesSeen < static_cast<std::uint32_t>(settings.stabilityWindow);
    const bool examine = !warmUp && settings.threshold > 0;

    if (!warmUp) std::fill_n(inst.columnCounts, pass.pitch, 0u);
    std::memcpy(pass.output, inst.delayedFrame, copyBytes);
    if (warmUp) {
        for (std::int32_t y = 0; y < pass.h; ++y) writeLumaRow(pass, y);
    } else if (examine) {
        examineFrame(pass);
    }
    if (warmUp || examine) ageHistory(inst.lumaHistory, frameBytes);
    std::memcpy(inst.delayedFrame, inst.previousFrame, copyBytes);
    std::memcpy(inst.previousFrame, pass.source, copyBytes);
    if (warmUp) ++inst.framesSeen;
    return 0;
}
