/*
 * Gives a filter instance its defaults and manages the five buffers a run works in. startProc
 * records the source geometry, clamps the settings and allocates only after canServe accepts the
 * sizes, so it ends with all five buffers or with none. It overwrites the buffer pointers without
 * freeing what they held, so endProc has to come between two starts. The callbacks share their
 * state through the record that instanceOf finds.
 */
#include "module/lifecycle.h"

#include <cstring>
#include <limits>
#include <new>

#include "engine/instance_data.h"
#include "engine/kernels.h"
#include "module/settings.h"

namespace {

// Takes the pointer by reference so that the null lands in the record; deleting null does nothing,
// so a repeated release has no effect.
template <typename T>
void release(T*& buffer) {
    delete[] buffer;
    buffer = nullptr;
}

void releaseBuffers(InstanceData& inst) {
    release(inst.previousFrame);
    release(inst.delayedFrame);
    release(inst.lumaHistory);
    release(inst.columnCounts);
    release(inst.spareFrame);
}

// Every size the engine derives from the geometry must fit 32 bits: the pitch and the modulo
// themselves (the 64-bit host's are pointer-sized), the history (twice a frame and its block hints)
// and the column counters (four bytes per byte of a row).
bool canServe(const FrameGeometry& g) {
    constexpr std::uint64_t limit32 = std::numeric_limits<std::uint32_t>::max();
    constexpr std::int64_t limit31 = std::numeric_limits<std::int32_t>::max();
    if (g.pitch <= 0 || g.modulo < 0 || g.w < 0 || g.h < 0) return false;
    if (std::int64_t{g.pitch} > limit31 || std::int64_t{g.modulo} > limit31) return false;
    if (std::int64_t{g.pitch} < 4 * std::int64_t{g.w}) return false;
    // The counter test is the tighter bound on the pitch: 4 * 1073741823 still fits 32 bits, 4 *
    // 1073741824 does not.
    return historyBufferBytesOf(g) <= limit32 && 4 * static_cast<std::uint64_t>(g.pitch) <= limit32;
}

// Returns null instead of throwing when memory runs out, so startProc can answer the host with 1.
// A count of zero still gives a non-null pointer, which startProc does not take for a failure.
template <typename T>
T* allocateZeroed(std::uint64_t count) {
    T* buffer = new (std::nothrow) T[static_cast<std::size_t>(count)];
    if (buffer) std::memset(buffer, 0, static_cast<std::size_t>(count) * sizeof(T));
    return buffer;
}

}  // namespace

int VD_CDECL initProc(FilterActivation* fa, const FilterFunctions*) {
    InstanceData& inst = instanceOf(fa);
    for (const NumericSetting& setting : numericSettings) inst.*setting.field = setting.defaultValue;
    inst.denoise = denoiseDefault;
    inst.debug = 0;
    inst.cpuRequest = cpuAuto;
    return 0;
}

int VD_CDECL startProc(FilterActivation* fa, const FilterFunctions*) {
    InstanceData& inst = instanceOf(fa);
    const FrameGeometry geometry = geometryOf(*fa->src);
    inst.framesSeen = 0;
    inst.sizedFor = geometry;
    inst.cpuLevel = static_cast<std::uint8_t>(chooseCpuLevel(inst.cpuRequest));
    for (const NumericSetting& setting : numericSettings) {
        inst.*setting.field = startClamp(setting, inst.*setting.field);
    }

    // Nulled before canServe can refuse, so that endProc after a refused start has nothing to
    // delete.
    inst.previousFrame = inst.delayedFrame = inst.lumaHistory = inst.spareFrame = nullptr;
    inst.columnCounts = nullptr;
    if (!canServe(geometry)) return 1;
    const std::uint64_t frameBytes = frameBytesOf(geometry);
    inst.previousFrame = allocateZeroed<std::uint8_t>(frameBytes);
    inst.delayedFrame = allocateZeroed<std::uint8_t>(frameBytes);
    inst.lumaHistory = allocateZeroed<std::uint8_t>(historyBufferBytesOf(geometry));
    inst.columnCounts = allocateZeroed<std::uint32_t>(static_cast<std::uint64_t>(geometry.pitch));
    inst.spareFrame = allocateZeroed<std::uint8_t>(frameBytes);
    if (inst.previousFrame && inst.delayedFrame && inst.lumaHistory && inst.columnCounts && inst.spareFrame)
        return 0;
    releaseBuffers(inst);
    return 1;
}

int VD_CDECL endProc(FilterActivation* fa, const FilterFunctions*) {
    releaseBuffers(instanceOf(fa));
    return 0;
}

HostLong VD_CDECL paramProc(FilterActivation*, const FilterFunctions*) {
    // A lag of 2 gives 2 << 16 = 0x20000, and with the swap bit 0x20001.
    return FILTERPARAM_SWAP_BUFFERS | (outputLag << FILTERPARAM_LAG_SHIFT);
}
