// Row kernels for CPUs with AVX2, eight pixels per step. For each block the stability and jump
// tests run on four history slots per register, and the slots are stored back aged, so the row's
// history is read and written once. A block without candidates is denoised or painted in one go:
// each of its pixels then reads and writes only its own output word, after everything earlier
// blocks did and before anything later ones do. A block with a candidate takes its steady pixels a
// run at a time and each candidate through the plain kernels' scoring and the same repair, eight
// words at a time away from the row's ends. So every output word sees the same steps in the same
// order as with the plain kernels, and the kernels read and write exactly what the plain ones do.
#include <immintrin.h>

#include <algorithm>
#include <bit>
#include <cstring>

#include "engine/kernels.h"
#include "engine/x86/simd_entry.h"

FLIMMERS_TARGET_AVX2_BEGIN

namespace {

constexpr std::int32_t block = 8;

__m256i loadu(const std::uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
void storeu(std::uint8_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }

// The constants of one row, set up once per run of blocks.
struct Constants {
    __m256i signBits;     // 0x80 in every byte: the bytes less 128, as signed bytes
    __m256i lumaWeights;  // 29, 150, 76 and 0 for blue, green, red and the spare byte
    __m256i pairs;        // 1 in every 16-bit lane: adds the two products of a pixel
    // 128 * (29 + 150 + 76) = 32640, what taking 128 from each byte took off, given back as
    // 10000 to the blue-green lane and 22640 to the red one, so that neither leaves its range.
    __m256i lumaBias;
    // From the 16-bit luma sums of pixels 0, 1 | 2, 3 (and 4, 5 | 6, 7 after a move of the upper
    // half), each sum's high byte, that is the luma, into byte 7 of its pixel's slot.
    __m256i sumToSlot;
    __m256i oldSamples;  // bytes 0 ... 6 of each slot

    Constants()
        : signBits(_mm256_set1_epi8(static_cast<char>(0x80))),
          lumaWeights(_mm256_set1_epi32((76 << 16) | (150 << 8) | 29)),
          pairs(_mm256_set1_epi16(1)),
          lumaBias(_mm256_set1_epi32((22640 << 16) | 10000)),
          sumToSlot(_mm256_setr_epi8(-1, -1, -1, -1, -1, -1, -1, 1, -1, -1, -1, -1, -1, -1, -1, 5,  //
                                     -1, -1, -1, -1, -1, -1, -1, 1, -1, -1, -1, -1, -1, -1, -1, 5)),
          oldSamples(_mm256_set1_epi64x(0x00FF'FFFF'FFFF'FFFFll)) {}
};

// Where the row is, and what the steady blocks do to it.
struct Row {
    const std::uint8_t* source;
    std::uint8_t* slots;
    std::uint8_t* output;
    const std::uint8_t* previous;
    const std::uint8_t* delayed;
    std::uint8_t* kept;
    const std::uint8_t* historyStart;   // the buffer's first slot, which ages in place
    const std::uint8_t* previousAhead;  // the row of previous two below; the row itself in the last two
    const std::uint8_t* delayedAhead;   // the same of delayed
    const std::uint8_t* outputAhead;    // and of the output
    std::uint8_t* hints;                // the row's block hints
};

// What steady pixels do: paint (debug), denoise, both, or nothing.
struct Mode {
    bool debug;
    bool denoise;
};

Mode modeOf(const FramePass& pass) { return {pass.debug, pass.denoise}; }

Row rowOf(const FramePass& pass, std::int32_t y) {
    const std::size_t at = pixelOffset(pass, 0, y);
    const std::size_t ahead = at + (y + 2 < pass.h ? 2 * pass.pitch : 0);
    return {pass.source + at,
            pass.history + 2 * at,
            pass.output + at,
            pass.previous + at,
            pass.delayed + at,
            pass.kept + at,
            pass.history,
            pass.previous + ahead,
            pass.delayed + ahead,
            pass.output + ahead,
            pass.blockHints + blockHintsAt(pass.pitch, y)};
}

// The 16-bit luma sums of eight pixels, one per 32-bit lane; the luma is each sum's high byte.
// The weights are unsigned bytes and the pixel's bytes less 128 signed ones, so each pair of
// products fits a signed 16-bit lane: 29 * B + 150 * G within -22912 ... 22733 and 76 * R within
// -9728 ... 9652, and with the bias -12912 ... 32733 and 12912 ... 32292.
__m256i lumaSumsOf(const Constants& c, __m256i pixels) {
    const __m256i products = _mm256_maddubs_epi16(c.lumaWeights, _mm256_xor_si256(pixels, c.signBits));
    return _mm256_madd_epi16(_mm256_add_epi16(products, c.lumaBias), c.pairs);
}

// The eight slots of a block, with their age-0 sample in byte 7.
struct Slots {
    __m256i low;   // pixels 0 ... 3
    __m256i high;  // pixels 4 ... 7
};

// Keeps the block's source pixels and returns its slots with their new samples; stores no slot.
Slots takeSamples(const Constants& c, const Row& row, std::size_t x) {
    const __m256i pixels = loadu(row.source + 4 * x);
    storeu(row.kept + 4 * x, pixels);
    const __m256i sums = lumaSumsOf(c, pixels);
    const __m256i lowSums = _mm256_permute4x64_epi64(sums, 0x10);   // pixels 0, 1 | 2, 3
    const __m256i highSums = _mm256_permute4x64_epi64(sums, 0x32);  // pixels 4, 5 | 6, 7
    const std::uint8_t* slots = row.slots + 8 * x;
    Slots s;
    s.low = _mm256_blendv_epi8(_mm256_shuffle_epi8(lowSums, c.sumToSlot), loadu(slots), c.oldSamples);
    s.high = _mm256_blendv_epi8(_mm256_shuffle_epi8(highSums, c.sumToSlot), loadu(slots + 32), c.oldSamples);
    return s;
}

// Stores the block's slots aged (blockAgedPixels), one byte before the block: every block but the
// buffer's first.
void storeAgedBefore(std::uint8_t* slots, const Slots& s) {
    storeu(slots - 1, s.low);
    storeu(slots + 31, s.high);
}

// The same for any block: the buffer's first ages in place, its last byte taking the byte after
// the block, which nothing has written.
void storeAged(const Row& row, std::uint8_t* slots, const Slots& s) {
    if (slots != row.historyStart) {
        storeAgedBefore(slots, s);
        return;
    }
    const __m256i after = _mm256_castsi128_si256(_mm_cvtsi32_si128(slots[8 * block]));
    storeu(slots, _mm256_alignr_epi8(_mm256_permute2x128_si256(s.low, s.high, 0x21), s.low, 1));
    storeu(slots + 32, _mm256_alignr_epi8(_mm256_permute2x128_si256(s.high, after, 0x21), s.high, 1));
}

// Per slot byte k, what byte 7 - k is compared with (L1, but L0 for L4), its pass limit
// (slotLimits), and which bytes are stability tests and which the jump. The limits let every
// byte outside the window and L1's own pass, so a slot is steady when every byte passes.
struct Tests {
    __m256i partner;
    __m256i limit;
    __m256i stabilityBytes;
    __m256i jumpByte;
};

Tests testsFor(const FramePass& pass) {
    Tests tests;
    tests.partner = _mm256_setr_epi8(6, 6, 6, 7, 6, 6, 6, 6, 14, 14, 14, 15, 14, 14, 14, 14,  //
                                     6, 6, 6, 7, 6, 6, 6, 6, 14, 14, 14, 15, 14, 14, 14, 14);
    tests.limit = _mm256_set1_epi64x(static_cast<long long>(slotLimits(pass)));
    tests.stabilityBytes = _mm256_set1_epi64x(static_cast<long long>(0xFF00'00FF'FFFF'FFFFull));
    tests.jumpByte = _mm256_set1_epi64x(static_cast<long long>(0x0000'FF00'0000'0000ull));
    return tests;
}

// Per slot byte, the difference from its partner.
__m256i differencesOf(const Tests& tests, __m256i v) {
    const __m256i partner = _mm256_shuffle_epi8(v, tests.partner);
    return _mm256_sub_epi8(_mm256_max_epu8(v, partner), _mm256_min_epu8(v, partner));
}

// Per slot byte, how far its difference exceeds its pass limit: 0 where its test passes.
__m256i excessOf(const Tests& tests, __m256i differences) {
    return _mm256_subs_epu8(differences, tests.limit);
}

// Whether every pixel of the block is steady: each byte of both halves passes.
bool allSteady(const Tests& tests, __m256i low, __m256i high) {
    const __m256i worst = excessOf(tests, _mm256_max_epu8(low, high));
    return _mm256_testz_si256(worst, worst) != 0;
}

// The slots (64-bit lanes) whose tests among `bytes` all pass.
__m256i passing(__m256i excess, __m256i bytes) {
    return _mm256_cmpeq_epi64(_mm256_and_si256(excess, bytes), _mm256_setzero_si256());
}

// The slots whose tests all pass.
__m256i passingAll(__m256i excess) { return _mm256_cmpeq_epi64(excess, _mm256_setzero_si256()); }

// Two masks of four 64-bit lanes (pixels 0 ... 3 and 4 ... 7) as one of eight 32-bit lanes, pixel
// i of the block in lane i.
__m256i asPixelLanes(__m256i low, __m256i high) {
    const __m256i mixed = _mm256_castps_si256(_mm256_shuffle_ps(
        _mm256_castsi256_ps(low), _mm256_castsi256_ps(high), 0x88));  // 0, 1, 4, 5 | 2, 3, 6, 7
    return _mm256_permute4x64_epi64(mixed, 0xD8);
}

unsigned bitsOf(__m256i lanes) {
    return static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(lanes)));
}

// Pixels that kept the top five bits of each colour.
__m256i denoiseLanes(__m256i previous, __m256i delayed) {
    return _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_xor_si256(previous, delayed),
                                               _mm256_set1_epi32(static_cast<int>(denoiseTopBits))),
                              _mm256_setzero_si256());
}

// halfSum of each pair of words: with the low bit of each byte cleared, the rounding average of two
// bytes is the sum of their halves.
__m256i halfSums(__m256i a, __m256i b) {
    const __m256i highBits = _mm256_set1_epi8(static_cast<char>(0xFE));
    return _mm256_avg_epu8(_mm256_and_si256(a, highBits), _mm256_and_si256(b, highBits));
}

// What a block of steady pixels makes of its output words `o`: each pixel acts on its own word
// only. Inlined into the loop of steadyBlocks.
[[gnu::always_inline]] inline __m256i steadyOutput(const Row& row, Mode mode, std::size_t x, __m256i o) {
    if (!mode.debug && !mode.denoise) return o;
    const std::size_t at = 4 * x;
    if (mode.debug) {
        const __m256i painted = _mm256_set1_epi32(static_cast<int>(debugStable));
        if (!mode.denoise) return painted;
        return _mm256_blendv_epi8(painted, _mm256_set1_epi32(static_cast<int>(debugDenoised)),
                                  denoiseLanes(loadu(row.previous + at), loadu(row.delayed + at)));
    }
    const __m256i p = loadu(row.previous + at);
    return _mm256_blendv_epi8(o, halfSums(o, p), denoiseLanes(p, loadu(row.delayed + at)));
}

// The same where only the pixels of `steady` (32-bit lanes) are steady; the others keep their word.
[[gnu::always_inline]] inline __m256i steadyOutput(const Row& row, Mode mode, std::size_t x, __m256i steady,
                                                   __m256i o) {
    if (!mode.debug && !mode.denoise) return o;
    return _mm256_blendv_epi8(o, steadyOutput(row, mode, x, o), steady);
}

// The run of stable pixels at the end of a block, capped at stableRunCap: a block is longer than
// the cap, so the run before it does not matter.
static_assert(static_cast<unsigned>(block) > stableRunCap);
unsigned runAtEnd(unsigned stableBits) {
    return std::min(stableRunCap,
                    static_cast<unsigned>(std::countl_one(static_cast<std::uint8_t>(stableBits))));
}

constexpr unsigned everyPixel = (1u << block) - 1;

// Fetch the cache line of p into the first- or second-level cache. Asm statements, since the
// compiler drops the prefetch intrinsic's instructions from loops that are short of registers (half
// of the fetches of the row below were missing from the steady blocks' loops).
void fetchIntoL1(const std::uint8_t* p) { asm volatile("prefetcht0 %0" : : "m"(*p)); }
void fetchIntoL2(const std::uint8_t* p) { asm volatile("prefetcht1 %0" : : "m"(*p)); }

// Below steady pixels are likely more, which read both frames there (denoise), and a repair reads
// and copies the row below it: under a block with steady pixels both frames are fetched two rows
// ahead, to be in the cache when a repair in the next row needs them. Unstable pixels read neither
// frame. Only for frames that fetch ahead: at 720x576, whose frames the cache partly keeps, these
// fetches cost a still picture 8 % and gain specks nothing.
void prefetchRowBelow(const Row& row, std::size_t at) {
    fetchIntoL2(row.previousAhead + at);
    fetchIntoL2(row.delayedAhead + at);
    fetchIntoL2(row.outputAhead + at);
}

// How far ahead of a block the streams are fetched: 256 pixels, so 1 KB of each frame and 2 KB of
// the history. One core alone has too few misses in flight for the memory's latency: without these
// fetches the loop waits on each block's loads (the history's most). Shorter or longer distances
// (192 to 384 pixels) time the same within the noise, 512 pixels is slower.
constexpr std::size_t framesAhead = 1024;
constexpr std::size_t historyAhead = 2 * framesAhead;

// Fetches `bytes` past p into the first-level cache. The address may lie past the buffer, where a
// prefetch has no effect.
void fetchPast(const std::uint8_t* p, std::size_t bytes) { fetchIntoL1(p + bytes); }

// Fetches ahead of the block at byte `at` of the row what the blocks there read and write: the
// source, the kept and output rows, the delayed row (the words of a span with no copy), the
// history, and the previous row where steady pixels denoise. One prefetch per block and stream:
// prefetchw on the written rows times no better than this.
template <bool denoise>
void fetchAheadOf(const Row& row, std::size_t at) {
    fetchPast(row.source + at, framesAhead);
    fetchPast(row.slots + 2 * at, historyAhead);
    fetchPast(row.kept + at, framesAhead);
    fetchPast(row.output + at, framesAhead);
    fetchPast(row.delayed + at, framesAhead);
    if (denoise) fetchPast(row.previous + at, framesAhead);
}

// What the blocks of one row share: where the row is and the constants of its tests, set up once
// per row and copied into each run of blocks, so that they stay in registers there.
struct RowSetup {
    Row row;
    Constants c;
    Tests tests;
};

// Where steadyBlocks stopped: at the first block with a candidate, or at the buffer's first block
// (which ages in place), whose slots it stored aged but whose output it did not write; or at the
// end of the blocks.
struct Stop {
    std::int32_t x;
    unsigned stableBefore;  // stable bits of the block before x
    unsigned stable;        // the stopping block's stable bits
    unsigned steady;        // and its steady ones
    Slots slots;            // and its slots with their new samples, not aged
};

// Stops at the block at x, whose slots `s` have the byte differences `low` and `high`.
Stop stopAt(const Tests& tests, const Row& row, std::int32_t x, const Slots& s, __m256i low, __m256i high,
            unsigned stableBefore) {
    storeAged(row, row.slots + 8 * x, s);
    const __m256i excessLow = excessOf(tests, low);
    const __m256i excessHigh = excessOf(tests, high);
    const __m256i stable =
        asPixelLanes(passing(excessLow, tests.stabilityBytes), passing(excessHigh, tests.stabilityBytes));
    const __m256i steady = asPixelLanes(passingAll(excessLow), passingAll(excessHigh));
    return {x, stableBefore, bitsOf(stable), bitsOf(steady), s};
}

// Runs the blocks from x up to `end` as long as they hold no candidate: takes their samples, ages
// their slots, and writes their output words, denoised or painted, taken span by span (spanAt of
// `copied`) from the row of the output or of the delayed frame. Apart from the pixel-by-pixel
// calls, so that its constants stay in registers across spans, and one loop per mode and choice
// of fetching ahead (the streams and the rows below), so that no test of either stays in it. Most
// blocks of a steady picture are steady throughout and take the first branch. Where the loop does
// not fetch ahead, the block's hint (blockHintsAt) picks the way first: a block that was all
// steady the call before tries the short branch, any other goes the general way at once, which is
// right for every block; each way leaves the hint saying whether the block was all steady. Frames
// that fetch ahead, whose loop waits on memory, take no hints: there they cost a still picture 2
// to 4 % and gained specks 3 %.
template <bool debug, bool denoise, bool ahead>
Stop steadyBlocksIn(const RowSetup& setup, const CopiedBytes& copied, std::int32_t x, std::int32_t end,
                    unsigned stableBefore) {
    constexpr Mode mode{debug, denoise};
    constexpr bool guesses = !ahead;
    const Row row = setup.row;
    const Constants c = setup.c;
    const Tests tests = setup.tests;
    if (x < end && row.slots + 8 * x == row.historyStart) {
        const Slots s = takeSamples(c, row, 0);
        return stopAt(tests, row, x, s, differencesOf(tests, s.low), differencesOf(tests, s.high),
                      stableBefore);
    }
    for (auto i = static_cast<std::size_t>(x); i < static_cast<std::size_t>(end);) {
        const Span span = spanAt(copied, static_cast<std::int32_t>(i), end);
        const std::uint8_t* words = span.copied ? row.output : row.delayed;
        std::uint8_t* hint = row.hints + i / block;
        for (const auto last = static_cast<std::size_t>(span.end); i < last; i += block, ++hint) {
            std::uint8_t* slots = row.slots + 8 * i;
            const std::size_t at = 4 * i;
            if (ahead) fetchAheadOf<denoise>(row, at);
            const __m256i o = loadu(words + at);
            const Slots s = takeSamples(c, row, i);
            const __m256i low = differencesOf(tests, s.low);
            const __m256i high = differencesOf(tests, s.high);
            if (!guesses || *hint == 0) [[likely]] {
                if (allSteady(tests, low, high)) [[likely]] {
                    if (ahead) prefetchRowBelow(row, at);
                    storeAgedBefore(slots, s);
                    storeu(row.output + at, steadyOutput(row, mode, i, o));
                    stableBefore = everyPixel;
                    continue;
                }
                if (guesses) *hint = 1;
            }
            const __m256i excessLow = excessOf(tests, low);
            const __m256i excessHigh = excessOf(tests, high);
            const __m256i stableLow = passing(excessLow, tests.stabilityBytes);
            const __m256i stableHigh = passing(excessHigh, tests.stabilityBytes);
            const __m256i anyStable = _mm256_or_si256(stableLow, stableHigh);
            if (_mm256_testz_si256(anyStable, anyStable)) {
                storeAgedBefore(slots, s);
                storeu(row.output + at, o);
                stableBefore = 0;
                continue;
            }
            const __m256i jumps = _mm256_or_si256(_mm256_and_si256(stableLow, excessLow),
                                                  _mm256_and_si256(stableHigh, excessHigh));
            if (!_mm256_testz_si256(jumps, tests.jumpByte))
                return stopAt(tests, row, static_cast<std::int32_t>(i), s, low, high, stableBefore);
            const __m256i stable = asPixelLanes(stableLow, stableHigh);
            if (ahead) prefetchRowBelow(row, at);
            storeAgedBefore(slots, s);
            storeu(row.output + at, steadyOutput(row, mode, i, stable, o));
            stableBefore = bitsOf(stable);
            if (guesses) *hint = stableBefore != everyPixel ? 1 : 0;
        }
    }
    return {end, stableBefore, 0, 0, {_mm256_setzero_si256(), _mm256_setzero_si256()}};
}

using SteadyBlocks = Stop (*)(const RowSetup&, const CopiedBytes&, std::int32_t, std::int32_t, unsigned);

template <bool ahead>
SteadyBlocks steadyBlocksFor(Mode mode) {
    if (mode.debug)
        return mode.denoise ? steadyBlocksIn<true, true, ahead> : steadyBlocksIn<true, false, ahead>;
    return mode.denoise ? steadyBlocksIn<false, true, ahead> : steadyBlocksIn<false, false, ahead>;
}

SteadyBlocks steadyBlocksFor(const FramePass& pass) {
    return pass.fetchAhead ? steadyBlocksFor<true>(modeOf(pass)) : steadyBlocksFor<false>(modeOf(pass));
}

FLIMMERS_KERNEL_ENTRY void sampleRowAvx2(const FramePass& pass, std::int32_t y) {
    const Constants c;
    const Row row = rowOf(pass, y);
    const std::int32_t end = blockAgedPixels(pass, y, block);
    for (std::int32_t x = 0; x < end; x += block)
        storeAged(row, row.slots + 8 * x, takeSamples(c, row, static_cast<std::size_t>(x)));
    for (std::int32_t x = end; x < pass.w; ++x) row.slots[8 * x + 7] = luma(loadPixel(row.source + 4 * x));
    keepRowFrom(pass, end, y);
    ageRowFrom(pass, ageingAfterBlocks(end), y);
}

// Pixel lanes for the bits of `bits`, pixel i in lane i.
__m256i lanesOf(unsigned bits) {
    const __m256i each = _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128);
    return _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_set1_epi32(static_cast<int>(bits)), each), each);
}

// Denoises or paints the steady pixels of `bits` in the block at x, on their words as they stand.
void actOnSteadyPixels(const Row& row, Mode mode, std::int32_t x, unsigned bits) {
    if (bits == 0) return;
    std::uint8_t* out = row.output + 4 * static_cast<std::size_t>(x);
    storeu(out, steadyOutput(row, mode, static_cast<std::size_t>(x), lanesOf(bits), loadu(out)));
}

// The run of stable pixels just before pixel i of the candidate block, capped at stableRunCap.
unsigned runBefore(const Stop& stop, int i) {
    const std::uint32_t bits = stop.stable << block | stop.stableBefore;  // the block before, then this one
    return std::min(stableRunCap, static_cast<unsigned>(std::countl_one(bits << (32 - block - i))));
}

// halfSum of the words of `o` in `columns` with those of `with`; the other words as they are.
__m256i blended(__m256i o, __m256i with, __m256i columns) {
    return _mm256_blendv_epi8(o, halfSums(o, with), columns);
}

// The repair of the candidate at (x, y) as repair() makes it, eight words of a row at a time where
// the seven of its own row lie inside the row with the word after them: columns x - 3 ... x + 4,
// of which the blends change x - 3 ... x + 3 in row y and x - 1 ... x + 1 in its neighbours. Row
// y stays in a register from its first blend to its second.
void repairCandidate(const FramePass& pass, std::int32_t x, std::int32_t y) {
    if (pass.debug || x < 3 || x + 4 >= pass.w) {
        repair(pass, x, y);
        return;
    }
    countRepair(pass, x);
    const __m256i ownColumns = _mm256_setr_epi32(-1, -1, -1, -1, -1, -1, -1, 0);
    const __m256i nearColumns = _mm256_setr_epi32(0, 0, -1, -1, -1, 0, 0, 0);
    const std::size_t at = pixelOffset(pass, x - 3, y);
    std::uint8_t* out = pass.output + at;
    const std::uint8_t* next = pass.previous + at;
    __m256i own = blended(loadu(out), loadu(next), ownColumns);
    if (y > 0) {
        std::uint8_t* above = out - pass.pitch;
        const __m256i aboveBlended = blended(loadu(above), loadu(next - pass.pitch), nearColumns);
        storeu(above, aboveBlended);
        own = blended(own, aboveBlended, ownColumns);
    }
    storeu(out, own);
    if (y < pass.h - 1) {
        std::uint8_t* below = out + pass.pitch;
        storeu(below, blended(loadu(below), loadu(next + pass.pitch), nearColumns));
    }
}

// A block with candidates: the steady pixels before each candidate are denoised or painted in one
// go, then the candidate is scored (on its samples as the stop kept them, the slots being stored
// aged already) and repaired, then the steady pixels after the last. Each steady pixel acts on its
// own word only, and after the repairs to its left, before those to its right, as pixel by pixel.
// Returns the block's repairs.
std::uint32_t actOnCandidateBlock(const FramePass& pass, const Row& row, std::int32_t y, const Stop& stop) {
    const Mode mode = modeOf(pass);
    alignas(32) std::uint8_t samples[8 * block];
    storeu(samples, stop.slots.low);
    storeu(samples + 32, stop.slots.high);
    std::uint32_t repairs = 0;
    unsigned pending = stop.steady;
    for (unsigned candidates = stop.stable & ~stop.steady; candidates != 0; candidates &= candidates - 1) {
        const int i = std::countr_zero(candidates);
        const unsigned before = (1u << i) - 1;
        actOnSteadyPixels(row, mode, stop.x, pending & before);
        pending &= ~before;
        const std::int32_t x = stop.x + i;
        const std::uint8_t* slot = samples + 8 * i;
        unsigned stableRun = runBefore(stop, i);
        if (!scoreCandidate(pass, pixelOffset(pass, x, y), slot[5], slot[6], stableRun)) continue;
        repairCandidate(pass, x, y);
        ++repairs;
    }
    actOnSteadyPixels(row, mode, stop.x, pending);
    return repairs;
}

// How far, in whole blocks from the stopping block's first pixel, the steps of its candidates
// (bits of `candidates`, pixel i in bit i) reach: a repair at pixel i changes columns i - 3 ...
// i + 3 of its own row and i - 1 ... i + 1 of the rows above and below. Row y is written up to the
// block already, so its copy runs from the block to `to` (the block itself always: its steady
// pixels act on its words in place); row y + 1 needs [from, nextTo), nothing without candidates.
// The vector repair stores the words around those columns too, unchanged: where such a word holds
// no copy yet, the kernel of its row writes it from the delayed frame later anyway.
struct Reach {
    std::int32_t from;
    std::int32_t to;
    std::int32_t nextTo;
};

Reach reachOf(unsigned candidates) {
    if (candidates == 0) return {0, block, 0};
    const std::int32_t to = (candidates >> 5) != 0 ? 2 * block : block;
    return {(candidates & 1u) != 0 ? -block : 0, to, (candidates >> 7) != 0 ? 2 * block : block};
}

// A block with a candidate acts on what steadyBlocks kept of it; the pixels after the last block go
// pixel by pixel. Before, the output holds its copy where their steps reach (reachOf), in whole
// blocks.
FLIMMERS_KERNEL_ENTRY std::uint32_t examineRowAvx2(const FramePass& pass, std::int32_t y,
                                                   OutputRows& output) {
    const RowSetup setup{rowOf(pass, y), Constants(), testsFor(pass)};
    const Row& row = setup.row;
    const SteadyBlocks steadyBlocks = steadyBlocksFor(pass);
    const std::int32_t end = blockAgedPixels(pass, y, block);
    std::uint32_t rowRepairs = 0;
    unsigned stableBefore = 0;
    for (std::int32_t x = 0; x < end;) {
        const Stop stop = steadyBlocks(setup, output.row, x, end, stableBefore);
        x = stop.x;
        stableBefore = stop.stableBefore;
        if (x == end) break;
        const Reach reach = reachOf(stop.stable & ~stop.steady);
        copyAhead(pass, output.row, y, x, x + reach.to);
        copyDelayed(pass, output.next, y + 1, x + reach.from, x + reach.nextTo);
        rowRepairs += actOnCandidateBlock(pass, row, y, stop);
        x += block;
        stableBefore = stop.stable;
    }
    unsigned stableRun = runAtEnd(stableBefore);
    return rowRepairs + finishRowAfterBlocks(pass, y, end, block, output, stableRun);
}

}  // namespace

FLIMMERS_TARGET_END

const RowKernels avx2RowKernels{
    sampleRowAvx2,   // sampleRow
    examineRowAvx2,  // examineRow
};
