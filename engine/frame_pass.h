// One full call of the engine: the buffers and settings that the per-pixel steps share.
// Reads: the source, previousFrame, delayedFrame. Writes: the output, the history (age-0 samples,
// then its ageing), columnCounts, and a copy of every source row into `kept`. Pixel (x, y) is the
// word at byte y * pitch + 4 * x of a frame; its history slot is the 8 bytes at
// y * 2 * pitch + 8 * x, byte 7 - k holding the sample of age k.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/pixel.h"

struct SettingsSnapshot;
struct FrameGeometry;

struct FramePass {
    std::int32_t w;
    std::int32_t h;
    std::size_t pitch;

    const std::uint8_t* source;
    std::uint8_t* output;
    const std::uint8_t* previous;  // input of one call ago: the next frame after the output
    const std::uint8_t* delayed;   // input of two calls ago: the frame being output
    std::uint8_t* history;
    std::size_t historyBytes;  // 2 * frameBytes: the rows' slots, then the tail the modulo adds
    std::uint8_t* blockHints;  // after the history: blockHintsAt
    std::uint8_t* kept;        // takes a copy of every source row, padding included
    std::uint32_t* columnCounts;

    // Limits compared with bytes, each brought into -1 ... 256 where every such comparison gives
    // the answer the unbounded setting would, so no per-pixel test can overflow.
    int threshold;        // stable when a sample difference is below it
    int jumpLimit;        // 2 * threshold: a larger jump makes a candidate
    int darkBelow;        // blackLevel
    int darkReference;    // blackLevel + 32
    int brightAbove;      // whiteLevel
    int brightReference;  // whiteLevel - 32
    int greyBelow;        // colorTolerance
    int colouredAbove;    // 2 * colorTolerance
    int window;           // stabilityWindow, 5 ... 8

    std::uint32_t maxWidth;
    bool denoise;
    bool debug;
    // Whether the AVX2 kernel fetches its streams ahead (fetchesAheadFrom): a function of the
    // geometry, so fixed from startProc on.
    bool fetchAhead;
};

// Frames of this many bytes or more have the AVX2 kernel fetch every stream ahead of its blocks,
// and the rows two below them.
// The engine's seven frames of such a size (three frames, the history's two, source and output)
// pass the last-level cache: at 1920x1080 the fetches make the calls 2 to 14 % faster, while at
// 720x576, whose frames the cache partly keeps, they cost 3 to 4 %.
inline constexpr std::uint64_t fetchesAheadFrom = std::uint64_t{4} << 20;

// The pass of a frame of geometry `g` under `settings`: its size and limits, every buffer null.
FramePass framePassFor(const SettingsSnapshot& settings, const FrameGeometry& g);

// A candidate scores its run of stable pixels before it (capped at stableRunCap) + 2, and 2 for
// each sign of a flimmer; it is repaired at repairScore or more.
inline constexpr unsigned stableRunCap = 6;
inline constexpr unsigned repairScore = 9;

// The SIMD kernels' pass limits per slot byte (byte k holds sample L(7 - k)), for differences
// taken against L1 (L0 for L4): threshold - 1 for the window's stability tests, the jump limit
// (at most 255) for the candidate's L2, and 255, which always passes, for tests outside the
// window and for L1 itself.
inline std::uint64_t slotLimits(const FramePass& pass) {
    const std::uint64_t t = static_cast<std::uint8_t>(pass.threshold - 1);
    const std::uint64_t off = 0xFF;
    const std::uint64_t jump = static_cast<std::uint8_t>(pass.jumpLimit < 255 ? pass.jumpLimit : 255);
    const std::uint64_t l7 = pass.window >= 8 ? t : off;
    const std::uint64_t l6 = pass.window >= 7 ? t : off;
    const std::uint64_t l5 = pass.window >= 6 ? t : off;
    return l7 | l6 << 8 | l5 << 16 | t << 24 | t << 32 | jump << 40 | off << 48 | t << 56;
}

// The block hints: one byte per block of eight pixels of each row, pitch / 32 of them a row, 0 where
// the AVX2 kernel found the block all steady in the call before. It branches on that guess first:
// the blocks that are not all steady are mostly the same from call to call (a speck's pixel stays
// unstable for several calls), and the guess is loaded at once, while the block's own tests wait
// on its loads, so a branch on them mispredicts late, near specks at random. Any value of a hint
// gives the same bytes; only the time differs.
inline std::size_t blockHintsAt(std::size_t pitch, std::int32_t y) {
    return static_cast<std::size_t>(y) * (pitch / 32);
}

inline std::size_t pixelOffset(const FramePass& pass, std::int32_t x, std::int32_t y) {
    return static_cast<std::size_t>(y) * pass.pitch + 4 * static_cast<std::size_t>(x);
}

// Copies source row y from pixel x to the row's end, padding included, into the kept frame.
inline void keepRowFrom(const FramePass& pass, std::int32_t x, std::int32_t y) {
    const std::size_t at = pixelOffset(pass, x, y);
    std::memcpy(pass.kept + at, pass.source + at, pass.pitch - 4 * static_cast<std::size_t>(x));
}

// Ageing moves every history byte one place towards the buffer's start, the buffer's last byte
// keeping its value. Rows age in order, each once its samples are written: the byte after a row
// (the next row's first, or the tail's) is a slot's byte 0 or padding, which no sample write
// touches, so it still holds what the previous call left. This ages row y's history from byte
// `from` of the row to the row's end, every byte before `from` already aged.
inline void ageRowFrom(const FramePass& pass, std::size_t from, std::int32_t y) {
    const std::size_t begin = 2 * pixelOffset(pass, 0, y) + from;
    const std::size_t end = 2 * pixelOffset(pass, 0, y + 1);
    std::memmove(pass.history + begin, pass.history + begin + 1,
                 end == pass.historyBytes ? end - begin - 1 : end - begin);
}

// The SIMD kernels age whole blocks of slots as they store them, their new samples in, one byte
// before the block: the byte before (the last of the block or row before) is to get the block's
// byte 0, which no sample write changes, and the block's last byte gets the first of what follows
// from the store after it. The buffer's first block has no byte before it and ages in place, its
// last byte taking the byte after the block. blockAgedPixels gives the pixels of row y aged so:
// every whole block but one that ends the buffer, which has no byte after it.
inline std::int32_t blockAgedPixels(const FramePass& pass, std::int32_t y, std::int32_t block) {
    const std::int32_t whole = pass.w - pass.w % block;
    if (whole == 0 || 2 * pixelOffset(pass, whole, y) < pass.historyBytes) return whole;
    return whole - block;
}

// Where ageRowFrom takes over after the blocks up to pixel `end`: at the last block's last byte,
// which no block store wrote.
inline std::size_t ageingAfterBlocks(std::int32_t end) {
    return end > 0 ? 8 * static_cast<std::size_t>(end) - 1 : 0;
}

// What the stability and jump tests make of one pixel.
enum class Outcome : std::uint8_t {
    unstable,   // the window's samples disagree
    steady,     // stable, and the candidate's sample kept close to its neighbour's
    candidate,  // stable, with a jump of more than twice the threshold
};

// Classifies the pixel whose history slot is `slot`, age-0 sample already written.
Outcome classifyPixel(const FramePass& pass, const std::uint8_t* slot);

// Acts on the classified pixel (x, y), in row order: paints it in debug mode, denoises a steady
// pixel, scores a candidate and repairs it. `stableRun` carries the row's run of stable pixels.
// Returns 1 for a repair, else 0.
std::uint32_t actOnPixel(const FramePass& pass, std::int32_t x, std::int32_t y, Outcome outcome,
                         unsigned& stableRun);

// The steps of actOnPixel for a candidate up to its repair: the candidate at byte `at` of the
// frames, with samples L2 (`candidate`) and L1 (`reference`), is painted stable in debug mode, the
// run raised, and scored; a low score is painted in debug mode. Returns whether it is repaired.
bool scoreCandidate(const FramePass& pass, std::size_t at, int candidate, int reference, unsigned& stableRun);

// Examines pixels `from` ... w - 1 of row y one by one, in row order: writes each one's age-0
// sample into its slot, classifies it and acts on it. `stableRun` carries the row's run of stable
// pixels before `from`. Returns the repairs made.
std::uint32_t examinePixels(const FramePass& pass, std::int32_t y, std::int32_t from, unsigned& stableRun);

// A repair first counts itself in its column: counters 1 ... w hold columns w - 1 ... 0.
inline void countRepair(const FramePass& pass, std::int32_t x) { ++pass.columnCounts[pass.w - x]; }

// The steps that act on a classified pixel, and the row and frame undo.
void repair(const FramePass& pass, std::int32_t x, std::int32_t y);
void denoiseSteady(const FramePass& pass, std::int32_t x, std::int32_t y);
void undoRows(const FramePass& pass, std::int32_t y);
bool frameNeedsUndo(const FramePass& pass);
void undoFrame(const FramePass& pass);
