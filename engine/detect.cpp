// Classification of the pixels of one row (unstable, steady, or a scored candidate), what follows
// from it for each pixel, and the plain row kernels built on the two.
#include "engine/kernels.h"

namespace {

inline int absDiff(int a, int b) { return a > b ? a - b : b - a; }

// Samples of every age but the candidate's own agree: L0 with L4 and L1, the older ones with L1.
// Tests stop at the first failure; the window decides how many old samples take part.
bool isStable(const FramePass& pass, const std::uint8_t* slot) {
    const int t = pass.threshold;
    const int l0 = slot[7];
    const int l1 = slot[6];
    // Byte 7 - k holds age k, so slot[3] is L4 and slot[4] is L3; the candidate L2, slot[5], is
    // left to classifyPixel. A difference equal to the threshold already fails, so at threshold 0
    // no pixel is stable.
    if (absDiff(l0, slot[3]) >= t || absDiff(l0, l1) >= t || absDiff(slot[4], l1) >= t) return false;
    // A window of 5 stops at L4; 6 adds L5, 7 adds L6 and 8 adds L7.
    if (pass.window >= 6 && absDiff(slot[2], l1) >= t) return false;
    if (pass.window >= 7 && absDiff(slot[1], l1) >= t) return false;
    if (pass.window >= 8 && absDiff(slot[0], l1) >= t) return false;
    return true;
}

// Both comparisons of a pair are strict: with blackLevel 40, a candidate of 39 counts as dark
// against a reference of 73, but not against 72.
bool crossesLevel(const FramePass& pass, int candidate, int reference) {
    if (candidate < pass.darkBelow && reference > pass.darkReference) return true;
    return candidate > pass.brightAbove && reference < pass.brightReference;
}

bool isGrey(const FramePass& pass, Pixel32 p) {
    const int r = static_cast<int>(redOf(p));
    const int g = static_cast<int>(greenOf(p));
    const int b = static_cast<int>(blueOf(p));
    return absDiff(r, g) < pass.greyBelow && absDiff(g, b) < pass.greyBelow && absDiff(b, r) < pass.greyBelow;
}

// One wide channel gap is enough here, while isGrey needs all three narrow. With colorTolerance
// 10, a largest gap of 9 is grey, 21 is coloured, and 10 to 20 is neither.
bool isColoured(const FramePass& pass, Pixel32 p) {
    const int r = static_cast<int>(redOf(p));
    const int g = static_cast<int>(greenOf(p));
    const int b = static_cast<int>(blueOf(p));
    return absDiff(r, g) > pass.colouredAbove || absDiff(g, b) > pass.colouredAbove ||
           absDiff(b, r) > pass.colouredAbove;
}

}  // namespace

Outcome classifyPixel(const FramePass& pass, const std::uint8_t* slot) {
    if (!isStable(pass, slot)) return Outcome::unstable;
    // The limit itself is still steady: at threshold 20 a jump of 40 passes and 41 makes a
    // candidate.
    return absDiff(slot[5], slot[6]) <= pass.jumpLimit ? Outcome::steady : Outcome::candidate;
}

namespace {

// A stable pixel at byte `at` of the frames: painted in debug mode, and the row's run raised.
void markStable(const FramePass& pass, std::size_t at, unsigned& stableRun) {
    if (pass.debug) storePixel(pass.output + at, debugStable);
    if (stableRun < stableRunCap) ++stableRun;
}

}  // namespace

bool scoreCandidate(const FramePass& pass, std::size_t at, int candidate, int reference,
                    unsigned& stableRun) {
    markStable(pass, at, stableRun);
    // markStable has already counted the candidate itself, so the run is at least 1 here. A run of
    // 1 or 2 needs all three signs (3 + 6 = 9), 3 or 4 needs two (5 + 4 = 9), and 5 or 6 needs
    // one; the capped run alone gives 8, one short of a repair.
    unsigned score = stableRun + 2;
    if (crossesLevel(pass, candidate, reference)) score += 2;
    if (isGrey(pass, loadPixel(pass.delayed + at))) score += 2;
    if (isColoured(pass, loadPixel(pass.previous + at))) score += 2;
    if (score >= repairScore) return true;
    if (pass.debug) storePixel(pass.output + at, debugCandidate);
    return false;
}

std::uint32_t actOnPixel(const FramePass& pass, std::int32_t x, std::int32_t y, Outcome outcome,
                         unsigned& stableRun) {
    if (outcome == Outcome::unstable) {
        stableRun = 0;
        return 0;
    }
    const std::size_t at = pixelOffset(pass, x, y);
    if (outcome == Outcome::steady) {
        markStable(pass, at, stableRun);
        denoiseSteady(pass, x, y);
        return 0;
    }
    // A slot takes 8 bytes for a pixel's 4, so the history offset is twice the frame offset.
    const std::uint8_t* slot = pass.history + 2 * at;
    if (!scoreCandidate(pass, at, slot[5], slot[6], stableRun)) return 0;
    repair(pass, x, y);
    return 1;
}

namespace {

void sampleRowPlain(const FramePass& pass, std::int32_t y) {
    const std::uint8_t* source = pass.source + pixelOffset(pass, 0, y);
    std::uint8_t* slots = pass.history + 2 * pixelOffset(pass, 0, y);
    for (std::int32_t x = 0; x < pass.w; ++x) slots[8 * x + 7] = luma(loadPixel(source + 4 * x));
    keepRowFrom(pass, 0, y);
    ageRowFrom(pass, 0, y);
}

// Copies rows y and y + 1 whole before the first pixel.
std::uint32_t examineRowPlain(const FramePass& pass, std::int32_t y, OutputRows& output) {
    copyDelayed(pass, output.row, y, 0, pass.w);
    copyDelayed(pass, output.next, y + 1, 0, pass.w);
    unsigned stableRun = 0;
    const std::uint32_t rowRepairs = examinePixels(pass, y, 0, stableRun);
    keepRowFrom(pass, 0, y);
    // Ageing waits for the last pixel, since it shifts the bytes that classifyPixel reads by fixed
    // index.
    ageRowFrom(pass, 0, y);
    return rowRepairs;
}

}  // namespace

std::uint32_t examinePixels(const FramePass& pass, std::int32_t y, std::int32_t from, unsigned& stableRun) {
    const std::uint8_t* source = pass.source + pixelOffset(pass, 0, y);
    std::uint8_t* slots = pass.history + 2 * pixelOffset(pass, 0, y);
    std::uint32_t repairs = 0;
    for (std::int32_t x = from; x < pass.w; ++x) {
        std::uint8_t* slot = slots + 8 * x;
        // Until this store byte 7 holds what the last ageing moved in from the following byte, so
        // classifying first would use a wrong L0.
        slot[7] = luma(loadPixel(source + 4 * x));
        repairs += actOnPixel(pass, x, y, classifyPixel(pass, slot), stableRun);
    }
    return repairs;
}

std::uint32_t finishRowAfterBlocks(const FramePass& pass, std::int32_t y, std::int32_t end,
                                   std::int32_t block, OutputRows& output, unsigned& stableRun) {
    copyAhead(pass, output.row, y, end, pass.w);
    if (end < pass.w) copyDelayed(pass, output.next, y + 1, end - block, pass.w);
    const std::uint32_t repairs = examinePixels(pass, y, end, stableRun);
    // With end equal to w no pixel is left to examine, but the padding is still kept and the last
    // block's final byte still aged.
    keepRowFrom(pass, end, y);
    ageRowFrom(pass, ageingAfterBlocks(end), y);
    return repairs;
}

const RowKernels plainRowKernels{
    sampleRowPlain,   // sampleRow
    examineRowPlain,  // examineRow
};
