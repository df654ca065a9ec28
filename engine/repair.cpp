// Repair of candidates, denoise of steady pixels, and the row and frame undo. Everything here
// writes only the output bitmap and the column counters; it reads the output as earlier steps of
// the same call left it, and previousFrame and delayedFrame as they were at entry.
#include <algorithm>

#include "engine/frame_pass.h"

namespace {

// Blends columns x - reach ... x + reach of output row y, clipped to the row, with the same columns
// of withRow, left to right.
void blendSpan(const FramePass& pass, std::int32_t x, std::int32_t y, std::int32_t reach,
               const std::uint8_t* withRow) {
    std::uint8_t* row = pass.output + pixelOffset(pass, 0, y);
    const std::int32_t last = std::min(x + reach, pass.w - 1);
    for (std::int32_t c = std::max(x - reach, 0); c <= last; ++c) {
        storePixel(row + 4 * c, halfSum(loadPixel(row + 4 * c), loadPixel(withRow + 4 * c)));
    }
}

void invertRow(const FramePass& pass, std::int32_t y) {
    std::uint8_t* row = pass.output + pixelOffset(pass, 0, y);
    for (std::int32_t x = 0; x < pass.w; ++x) storePixel(row + 4 * x, loadPixel(row + 4 * x) ^ colourBits);
}

void restoreRow(const FramePass& pass, std::int32_t y) {
    const std::size_t at = pixelOffset(pass, 0, y);
    std::memcpy(pass.output + at, pass.delayed + at, pass.pitch);
}

}  // namespace

// Seven pixels of row y and three of each neighbouring row are blended with the next frame, then
// the seven of row y with row y - 1 as it now stands.
void repair(const FramePass& pass, std::int32_t x, std::int32_t y) {
    countRepair(pass, x);
    if (pass.debug) {
        storePixel(pass.output + pixelOffset(pass, x, y), debugRepaired);
        return;
    }
    const auto previousRow = [&](std::int32_t row) { return pass.previous + pixelOffset(pass, 0, row); };
    blendSpan(pass, x, y, 3, previousRow(y));
    if (y > 0) {
        blendSpan(pass, x, y - 1, 1, previousRow(y - 1));
        blendSpan(pass, x, y, 3, pass.output + pixelOffset(pass, 0, y - 1));
    }
    if (y < pass.h - 1) blendSpan(pass, x, y + 1, 1, previousRow(y + 1));
}

// A steady pixel whose colour kept its top five bits per channel is averaged with the next frame.
void denoiseSteady(const FramePass& pass, std::int32_t x, std::int32_t y) {
    if (!pass.denoise) return;
    const std::size_t at = pixelOffset(pass, x, y);
    if (((loadPixel(pass.previous + at) ^ loadPixel(pass.delayed + at)) & denoiseTopBits) != 0) return;
    storePixel(pass.output + at, pass.debug
                                     ? debugDenoised
                                     : halfSum(loadPixel(pass.output + at), loadPixel(pass.previous + at)));
}

// Restores (or in debug mode inverts) row y, then y - 1 and y + 1 where they exist.
void undoRows(const FramePass& pass, std::int32_t y) {
    const auto undo = pass.debug ? invertRow : restoreRow;
    undo(pass, y);
    if (y > 0) undo(pass, y - 1);
    if (y < pass.h - 1) undo(pass, y + 1);
}

// Unsigned 32-bit arithmetic throughout (countRepair says which counter holds which column).
bool frameNeedsUndo(const FramePass& pass) {
    std::uint32_t sum = 0;
    for (std::int32_t i = pass.w; i >= 1; --i) {
        const std::uint32_t count = pass.columnCounts[i];
        if (count > pass.maxWidth) return true;
        sum += count;
    }
    return sum > pass.maxWidth * pass.maxWidth;
}

void undoFrame(const FramePass& pass) {
    if (!pass.debug) {
        std::memcpy(pass.output, pass.delayed, static_cast<std::size_t>(pass.h) * pass.pitch);
        return;
    }
    for (std::int32_t y = 0; y < pass.h; ++y) invertRow(pass, y);
}
