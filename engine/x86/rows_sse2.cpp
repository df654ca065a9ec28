// Row kernels for CPUs with SSE2, four pixels per step, two history slots per register. The same
// plan as the AVX2 kernels: slots are stored back aged, blocks without candidates are denoised or
// painted in one go (each pixel touching its own output word only), blocks with one go through
// actOnPixel pixel by pixel, so every output word sees the same steps in the same order as with
// the plain kernels.
#include <emmintrin.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "engine/kernels.h"
#include "engine/x86/simd_entry.h"

FLIMMERS_TARGET_SSE2_BEGIN

namespace {

constexpr std::int32_t block = 4;

__m128i loadu(const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
void storeu(std::uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
__m128i set64(std::uint64_t v) { return _mm_set1_epi64x(static_cast<long long>(v)); }

// Lane-by-lane choice: `yes` where the lane mask is set, `no` elsewhere.
__m128i select(__m128i mask, __m128i yes, __m128i no) {
    return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}

// luma of four pixels, one per 32-bit lane: 29 * B + 76 * R and 150 * G as pairs of 16-bit products.
__m128i lumaOf(__m128i pixels) {
    const __m128i lowBytes = _mm_set1_epi32(0x00FF00FF);
    const __m128i blueRed = _mm_and_si128(pixels, lowBytes);
    const __m128i green = _mm_and_si128(_mm_srli_epi32(pixels, 8), lowBytes);
    const __m128i sum = _mm_add_epi32(_mm_madd_epi16(blueRed, _mm_set1_epi32((76 << 16) | 29)),
                                      _mm_madd_epi16(green, _mm_set1_epi32(150)));
    return _mm_srli_epi32(sum, 8);
}

// The four slots of a block, with their age-0 sample in byte 7.
struct Slots {
    __m128i low;   // pixels 0 and 1
    __m128i high;  // pixels 2 and 3
};

// Keeps the block's source pixels (at byte `at` of the row) and returns its slots with their new
// samples; stores no slot.
Slots takeSamples(const FramePass& pass, std::size_t at, std::uint8_t* slots) {
    const __m128i pixels = loadu(pass.source + at);
    storeu(pass.kept + at, pixels);
    const __m128i lumas = lumaOf(pixels);
    const __m128i keep = set64(0x00FFFFFFFFFFFFFF);
    const __m128i zero = _mm_setzero_si128();
    Slots s;
    s.low =
        _mm_or_si128(_mm_and_si128(loadu(slots), keep), _mm_slli_epi64(_mm_unpacklo_epi32(lumas, zero), 56));
    s.high = _mm_or_si128(_mm_and_si128(loadu(slots + 16), keep),
                          _mm_slli_epi64(_mm_unpackhi_epi32(lumas, zero), 56));
    return s;
}

// Stores the block's slots aged (blockAgedPixels): one byte before the block, or in place at the
// buffer's start, the last byte there taking the byte after the block, which nothing has written.
void storeAged(const FramePass& pass, std::uint8_t* slots, const Slots& s) {
    if (slots != pass.history) {
        storeu(slots - 1, s.low);
        storeu(slots + 15, s.high);
        return;
    }
    const __m128i after = _mm_cvtsi32_si128(slots[8 * block]);
    storeu(slots, _mm_or_si128(_mm_srli_si128(s.low, 1), _mm_slli_si128(s.high, 15)));
    storeu(slots + 16, _mm_or_si128(_mm_srli_si128(s.high, 1), _mm_slli_si128(after, 15)));
}

// The same for a block whose slots are stored with their new samples.
void ageStored(const FramePass& pass, std::uint8_t* slots) {
    const std::size_t before = slots != pass.history ? 1 : 0;
    std::memmove(slots - before, slots + 1 - before, 8 * block);
}

// The pass limits of every slot byte (slotLimits), and which bytes are stability tests and which
// the jump.
struct Tests {
    __m128i limit;
    __m128i stabilityBytes;
    __m128i jumpByte;
};

Tests testsFor(const FramePass& pass) {
    Tests tests;
    tests.limit = set64(slotLimits(pass));
    tests.stabilityBytes = set64(0xFF00'00FF'FFFF'FFFFull);
    tests.jumpByte = set64(0x0000'FF00'0000'0000ull);
    return tests;
}

// Each slot's partner bytes: L1 everywhere but byte 3, which takes L0. Words 3 of each slot
// (L1, L0) spread over the slot give L1 in the even bytes and L0 in the odd ones.
__m128i partnersOf(__m128i v) {
    const __m128i pairs = _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0xFF), 0xFF);
    const __m128i keep = set64(0x00FF'00FF'FFFF'00FFull);
    return _mm_or_si128(_mm_and_si128(pairs, keep), _mm_andnot_si128(keep, _mm_slli_epi16(pairs, 8)));
}

// For the code of judgeTwo for both halves (bits: stable, jump ok, stable, jump ok, ...), the
// block's stable bits (low nibble) and steady bits (high nibble).
constexpr std::array<std::uint8_t, 256> verdictTable = [] {
    std::array<std::uint8_t, 256> table{};
    for (unsigned code = 0; code < 256; ++code) {
        unsigned stable = 0, steady = 0;
        for (unsigned i = 0; i < 4; ++i) {
            const unsigned s = (code >> (2 * i)) & 1;
            const unsigned j = (code >> (2 * i + 1)) & 1;
            stable |= s << i;
            steady |= (s & j) << i;
        }
        table[code] = static_cast<std::uint8_t>(stable | steady << 4);
    }
    return table;
}();

unsigned judgeTwo(const Tests& tests, __m128i v) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i partner = partnersOf(v);
    const __m128i diff = _mm_sub_epi8(_mm_max_epu8(v, partner), _mm_min_epu8(v, partner));
    const __m128i excess = _mm_subs_epu8(diff, tests.limit);
    const __m128i stableSum = _mm_sad_epu8(_mm_and_si128(excess, tests.stabilityBytes), zero);
    const __m128i jumpSum = _mm_sad_epu8(_mm_and_si128(excess, tests.jumpByte), zero);
    const __m128i passed = _mm_cmpeq_epi32(_mm_or_si128(stableSum, _mm_slli_epi64(jumpSum, 32)), zero);
    return static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(passed)));
}

struct Verdicts {
    unsigned stable;  // bit i: pixel i of the block is stable
    unsigned steady;  // bit i: stable, with a jump of at most the jump limit
};

Verdicts judge(const Tests& tests, const Slots& s) {
    const unsigned both = verdictTable[judgeTwo(tests, s.low) | judgeTwo(tests, s.high) << 4];
    return {both & 0xF, both >> 4};
}

// A 32-bit lane mask for each set bit of `bits`, pixel i in lane i.
__m128i laneMask(unsigned bits) {
    const __m128i select4 = _mm_setr_epi32(1, 2, 4, 8);
    return _mm_cmpeq_epi32(_mm_and_si128(_mm_set1_epi32(static_cast<int>(bits)), select4), select4);
}

// Steady pixels that kept the top five bits of each colour, as lane masks.
__m128i denoiseLanes(const FramePass& pass, std::size_t at, unsigned steady) {
    const __m128i p = loadu(pass.previous + at);
    const __m128i d = loadu(pass.delayed + at);
    const __m128i same =
        _mm_cmpeq_epi32(_mm_and_si128(_mm_xor_si128(p, d), _mm_set1_epi32(static_cast<int>(denoiseTopBits))),
                        _mm_setzero_si128());
    return _mm_and_si128(same, laneMask(steady));
}

// What a block without candidates makes of its output words `o` (at byte `at` of the frames): each
// stable pixel is steady and acts on its own word only.
__m128i steadyOutput(const FramePass& pass, std::size_t at, unsigned stable, __m128i o) {
    if (stable == 0 || (!pass.debug && !pass.denoise)) return o;
    if (pass.debug) {
        const __m128i painted = select(laneMask(stable), _mm_set1_epi32(static_cast<int>(debugStable)), o);
        if (!pass.denoise) return painted;
        return select(denoiseLanes(pass, at, stable), _mm_set1_epi32(static_cast<int>(debugDenoised)),
                      painted);
    }
    const __m128i halves = _mm_set1_epi32(0x7F7F7F7F);
    const __m128i p = loadu(pass.previous + at);
    const __m128i average = _mm_add_epi32(_mm_and_si128(_mm_srli_epi32(o, 1), halves),
                                          _mm_and_si128(_mm_srli_epi32(p, 1), halves));
    return select(denoiseLanes(pass, at, stable), average, o);
}

Outcome outcomeOf(const Verdicts& v, int i) {
    if (((v.stable >> i) & 1) == 0) return Outcome::unstable;
    return ((v.steady >> i) & 1) != 0 ? Outcome::steady : Outcome::candidate;
}

// The run of stable pixels after a block: all four stable extend it, else the block's last ones.
unsigned runAfter(unsigned stableRun, unsigned stable) {
    if (stable == 0xF) return std::min(stableRunCap, stableRun + 4);
    unsigned trailing = 0;
    while (trailing < 4 && ((stable >> (3 - trailing)) & 1) != 0) ++trailing;
    return trailing;
}

// Below steady pixels are likely more, which read both frames there (denoise), and a repair reads
// and copies the row below it: under a block with steady pixels both frames are fetched two rows
// ahead (`below` bytes on; 0 in the last two rows), to be in the cache when a repair in the next
// row needs them. Unstable pixels read neither frame.
void prefetchRowBelow(const FramePass& pass, std::size_t at, std::size_t below) {
    _mm_prefetch(reinterpret_cast<const char*>(pass.previous + below + at), _MM_HINT_T1);
    _mm_prefetch(reinterpret_cast<const char*>(pass.delayed + below + at), _MM_HINT_T1);
}

// Where steadyBlocks stopped: at the first block with a candidate, whose slots it stored with
// their new samples but not aged and whose output it did not write, or at the end of the blocks.
struct Stop {
    std::int32_t x;
    unsigned stableRun;  // the row's run of stable pixels before x
    Verdicts verdicts;   // the candidate block's
};

// Runs the blocks from x up to `end` as long as they hold no candidate: takes their samples, ages
// their slots, and writes their output words, denoised or painted, taken from `words` (the output
// or the delayed frame).
Stop steadyBlocks(const FramePass& pass, std::int32_t y, const std::uint8_t* words, std::int32_t x,
                  std::int32_t end, unsigned stableRun) {
    const Tests tests = testsFor(pass);
    const std::size_t rowAt = pixelOffset(pass, 0, y);
    const std::size_t below = y + 2 < pass.h ? 2 * pass.pitch : 0;
    for (; x < end; x += block) {
        const std::size_t at = rowAt + 4 * static_cast<std::size_t>(x);
        std::uint8_t* slots = pass.history + 2 * at;
        const __m128i o = loadu(words + at);
        const Slots s = takeSamples(pass, at, slots);
        const Verdicts v = judge(tests, s);
        if (v.stable != v.steady) {
            storeu(slots, s.low);
            storeu(slots + 16, s.high);
            return {x, stableRun, v};
        }
        if (v.stable != 0) prefetchRowBelow(pass, at, below);
        storeAged(pass, slots, s);
        storeu(pass.output + at, steadyOutput(pass, at, v.stable, o));
        stableRun = runAfter(stableRun, v.stable);
    }
    return {end, stableRun, {}};
}

FLIMMERS_KERNEL_ENTRY void sampleRowSse2(const FramePass& pass, std::int32_t y) {
    const std::size_t rowAt = pixelOffset(pass, 0, y);
    std::uint8_t* slots = pass.history + 2 * rowAt;
    const std::int32_t end = blockAgedPixels(pass, y, block);
    for (std::int32_t x = 0; x < end; x += block) {
        storeAged(pass, slots + 8 * x,
                  takeSamples(pass, rowAt + 4 * static_cast<std::size_t>(x), slots + 8 * x));
    }
    for (std::int32_t x = end; x < pass.w; ++x)
        slots[8 * x + 7] = luma(loadPixel(pass.source + rowAt + 4 * x));
    keepRowFrom(pass, end, y);
    ageRowFrom(pass, ageingAfterBlocks(end), y);
}

// A block with a candidate goes pixel by pixel on the slots steadyBlocks stored, and then ages its
// 32 slot bytes; the pixels after the last block go pixel by pixel too. Before, the output holds
// its copy where their steps reach: three pixels past the block in row y, one on either side in
// row y + 1 (copied here in whole blocks).
FLIMMERS_KERNEL_ENTRY std::uint32_t examineRowSse2(const FramePass& pass, std::int32_t y,
                                                   OutputRows& output) {
    std::uint8_t* slots = pass.history + 2 * pixelOffset(pass, 0, y);
    const std::int32_t end = blockAgedPixels(pass, y, block);
    std::uint32_t rowRepairs = 0;
    unsigned stableRun = 0;
    for (std::int32_t x = 0; x < end;) {
        const Span span = spanAt(output.row, x, end);
        const Stop stop =
            steadyBlocks(pass, y, span.copied ? pass.output : pass.delayed, x, span.end, stableRun);
        x = stop.x;
        stableRun = stop.stableRun;
        if (x == span.end) continue;
        copyAhead(pass, output.row, y, x, x + 2 * block);
        copyDelayed(pass, output.next, y + 1, x - block, x + 2 * block);
        for (int i = 0; i < block; ++i)
            rowRepairs += actOnPixel(pass, x + i, y, outcomeOf(stop.verdicts, i), stableRun);
        ageStored(pass, slots + 8 * x);
        x += block;
    }
    return rowRepairs + finishRowAfterBlocks(pass, y, end, block, output, stableRun);
}

}  // namespace

FLIMMERS_TARGET_END

const RowKernels sse2RowKernels{
    sampleRowSse2,   // sampleRow
    examineRowSse2,  // examineRow
};
