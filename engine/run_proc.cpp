// The frame pipeline: the two-frame delay line, the luma history and its ageing, warm-up, and the
// row loop of a full call. Allocates nothing; every buffer comes from startProc.
#include "engine/run_proc.h"

#include <algorithm>
#include <cstring>

#include "engine/history_depth.h"
#include "engine/instance_data.h"
#include "engine/kernels.h"
#include "engine/output_rows.h"

namespace {

FramePass beginPass(const InstanceData& inst, const SettingsSnapshot& s, const VFBitmap& src,
                    std::uint8_t* output) {
    FramePass pass = framePassFor(s, geometryOf(src));
    pass.source = reinterpret_cast<const std::uint8_t*>(src.data);
    pass.output = output;
    pass.previous = inst.previousFrame;
    pass.delayed = inst.delayedFrame;
    pass.history = inst.lumaHistory;
    pass.blockHints = inst.lumaHistory + pass.historyBytes;
    pass.kept = inst.spareFrame;
    pass.columnCounts = inst.columnCounts;
    return pass;
}

bool hasBuffers(const InstanceData& inst) {
    return inst.previousFrame && inst.delayedFrame && inst.lumaHistory && inst.columnCounts &&
           inst.spareFrame;
}

std::uint8_t* bytesOf(const VFBitmap& bitmap) { return reinterpret_cast<std::uint8_t*>(bitmap.data); }

// A frame the buffers cannot serve goes out as it came in.
void passThrough(const VFBitmap& src, const VFBitmap& dst) {
    if (src.h <= 0 || src.pitch <= 0) return;
    std::memcpy(bytesOf(dst), bytesOf(src),
                static_cast<std::size_t>(src.h) * static_cast<std::size_t>(src.pitch));
}

// The kernels age the rows (ageRowFrom); what lies beyond the last row (the rows' tail when modulo
// is above 0) ages after it, its last byte keeping its value.
void ageTail(const FramePass& pass) {
    const std::size_t rowsBytes = 2 * static_cast<std::size_t>(pass.h) * pass.pitch;
    if (pass.historyBytes > rowsBytes) {
        std::memmove(pass.history + rowsBytes, pass.history + rowsBytes + 1,
                     pass.historyBytes - rowsBytes - 1);
    }
}

// Row y + 1 after an undone row y is not examined, but still takes its samples, so that every
// pixel gets one sample per call; the undo copies it whole (or, in debug mode, inverts it copied).
// Once the frame holds more than maxWidth * maxWidth repairs (never more than 2^29, so the sum is
// exact), the frame undo will copy every row from the delayed frame: outside debug mode the rows
// left only take their samples, and their repairs are not counted.
void examineFrame(const FramePass& pass, const RowKernels& kernels) {
    OutputRows output;
    std::uint32_t frameRepairs = 0;
    std::int32_t y = 0;
    while (y < pass.h) {
        if (!pass.debug && frameRepairs > pass.maxWidth * pass.maxWidth) {
            for (; y < pass.h; ++y) kernels.sampleRow(pass, y);
            break;
        }
        const std::uint32_t rowRepairs = kernels.examineRow(pass, y, output);
        frameRepairs += rowRepairs;
        if (rowRepairs <= pass.maxWidth) {
            output.advance();
            y += 1;
            continue;
        }
        copyDelayed(pass, output.next, y + 1, 0, pass.w);
        undoRows(pass, y);
        if (y + 1 < pass.h) kernels.sampleRow(pass, y + 1);
        output = {};
        y += 2;
    }
    ageTail(pass);
    if (frameNeedsUndo(pass)) undoFrame(pass);
}

void warmUpFrame(const FramePass& pass, const RowKernels& kernels) {
    std::memcpy(pass.output, pass.delayed, static_cast<std::size_t>(pass.h) * pass.pitch);
    for (std::int32_t y = 0; y < pass.h; ++y) kernels.sampleRow(pass, y);
    ageTail(pass);
}

}  // namespace

FramePass framePassFor(const SettingsSnapshot& s, const FrameGeometry& g) {
    const auto limit = [](std::int64_t v) { return static_cast<int>(std::clamp<std::int64_t>(v, -1, 256)); };
    FramePass pass{};
    pass.w = g.w;
    pass.h = g.h;
    pass.pitch = static_cast<std::size_t>(g.pitch);
    pass.historyBytes = 2 * static_cast<std::size_t>(frameBytesOf(g));
    pass.threshold = limit(s.threshold);
    pass.jumpLimit = limit(2 * std::int64_t{s.threshold});
    pass.darkBelow = limit(s.blackLevel);
    pass.darkReference = limit(std::int64_t{s.blackLevel} + 32);
    pass.brightAbove = limit(s.whiteLevel);
    pass.brightReference = limit(std::int64_t{s.whiteLevel} - 32);
    pass.greyBelow = limit(s.colorTolerance);
    pass.colouredAbove = limit(2 * std::int64_t{s.colorTolerance});
    pass.window = std::clamp(s.stabilityWindow, 5, historyDepth);
    pass.maxWidth = static_cast<std::uint32_t>(s.maxWidth);
    pass.denoise = s.denoise != 0;
    pass.debug = s.debug != 0;
    pass.fetchAhead = frameBytesOf(g) >= fetchesAheadFrom;
    return pass;
}

int VD_CDECL runProc(const FilterActivation* fa, const FilterFunctions*) {
    InstanceData& inst = instanceOf(fa);
    const VFBitmap& src = *fa->src;
    const VFBitmap& dst = *fa->dst;
    const SettingsSnapshot settings = settingsOf(inst);  // every setting read once, at entry
    const FrameGeometry geometry = geometryOf(src);
    if (!hasBuffers(inst) || geometry != inst.sizedFor) {
        passThrough(src, dst);
        return 0;
    }

    const FramePass pass = beginPass(inst, settings, src, bytesOf(dst));
    const std::size_t copyBytes = static_cast<std::size_t>(pass.h) * pass.pitch;
    const RowKernels& kernels = rowKernels(inst.cpuLevel);
    const bool warmUp = inst.framesSeen < static_cast<std::uint32_t>(settings.stabilityWindow);

    if (!warmUp) std::fill_n(inst.columnCounts, pass.pitch, 0u);
    if (warmUp) {
        warmUpFrame(pass, kernels);
        ++inst.framesSeen;
    } else if (settings.threshold > 0) {
        examineFrame(pass, kernels);
    } else {
        std::memcpy(pass.output, inst.delayedFrame, copyBytes);
        std::memcpy(inst.spareFrame, pass.source, copyBytes);
    }
    // The spare frame holds this call's input; the delayed frame is free for the next call's.
    std::uint8_t* const freed = inst.delayedFrame;
    inst.delayedFrame = inst.previousFrame;
    inst.previousFrame = inst.spareFrame;
    inst.spareFrame = freed;
    return 0;
}
