// The per-instance record. The host allocates it with the size the filter definition declares and
// hands it to every callback as the activation's filter_data; every callback reads and writes its
// fields directly.
#pragma once

#include <cstdint>

#include "engine/frame_geometry.h"
#include "module/host_interface.h"

// The eight settings as values, apart from any record: the one struct that holds them outside
// InstanceData. runProc reads one at entry, the dialog keeps one for Cancel (the record's
// snapshot), the command line and the tests say with one what an instance is to hold.
struct SettingsSnapshot {
    std::int32_t threshold;
    std::int32_t blackLevel;
    std::int32_t whiteLevel;
    std::int32_t colorTolerance;
    std::int32_t stabilityWindow;
    std::int32_t maxWidth;
    std::uint8_t denoise;
    std::uint8_t debug;

    friend bool operator==(const SettingsSnapshot&, const SettingsSnapshot&) = default;
};

// Between startProc and endProc the five buffers exist (or, after a refused start, are all null):
// previousFrame, delayedFrame and spareFrame hold frameBytes bytes, lumaHistory twice that and
// the block hints after it (historyBufferBytesOf),
// columnCounts one counter per byte of a source row. The three frame buffers rotate: a call copies
// its input into spareFrame while it reads the other two, and then makes it the previous frame.
// Outside a run every buffer pointer is null, so a byte-for-byte copy of the record never shares
// live buffers.
struct InstanceData {
    IFilterPreview* preview;      // the host's preview, only while the dialog is open
    std::uint8_t* previousFrame;  // source frame of the previous call
    std::uint8_t* delayedFrame;   // source frame of two calls back: the frame being output
    std::uint8_t* lumaHistory;    // eight luma samples per pixel, oldest first in each 8-byte slot
    std::uint32_t* columnCounts;  // repairs per column within one frame
    std::uint8_t* spareFrame;     // frameBytes; takes the next call's input, then becomes previousFrame
    std::uint32_t framesSeen;     // warm-up calls since start

    std::int32_t threshold;
    std::int32_t blackLevel;
    std::int32_t whiteLevel;
    std::int32_t colorTolerance;
    std::int32_t stabilityWindow;
    std::int32_t maxWidth;
    std::uint8_t denoise;     // 0 off, anything else on; written as 0 or 1
    std::uint8_t debug;       // likewise
    std::uint8_t cpuRequest;  // kernel level asked for: cpuAuto or cpuRequestFor(level) (engine/kernels.h)
    std::uint8_t cpuLevel;    // the CpuLevel startProc chose; a copy of the record stays valid

    SettingsSnapshot snapshot;
    FrameGeometry sizedFor;
};

// The two kernel bytes sit in what was padding before the snapshot; spareFrame adds 4 bytes.
#if defined(_WIN32) && !defined(_WIN64)
static_assert(sizeof(InstanceData) == 100);
#endif

// Every callback finds its instance as the activation's filter_data.
inline InstanceData& instanceOf(const FilterActivation* fa) {
    return *static_cast<InstanceData*>(fa->filter_data);
}

// The eight settings as they stand, flags as 0 or 1: what runProc reads once per call and what
// the dialog keeps for Cancel.
inline SettingsSnapshot settingsOf(const InstanceData& inst) {
    const auto flag = [](std::uint8_t value) -> std::uint8_t { return value != 0 ? 1 : 0; };
    return {inst.threshold,       inst.blackLevel, inst.whiteLevel,    inst.colorTolerance,
            inst.stabilityWindow, inst.maxWidth,   flag(inst.denoise), flag(inst.debug)};
}

inline void restoreSettings(InstanceData& inst, const SettingsSnapshot& s) {
    inst.threshold = s.threshold;
    inst.blackLevel = s.blackLevel;
    inst.whiteLevel = s.whiteLevel;
    inst.colorTolerance = s.colorTolerance;
    inst.stabilityWindow = s.stabilityWindow;
    inst.maxWidth = s.maxWidth;
    inst.denoise = s.denoise;
    inst.debug = s.debug;
}
