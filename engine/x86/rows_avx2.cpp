// Row kernels for CPUs with AVX2, eight pixels per step. For each block the stability and jump
// tests run on four history slots per register; a block without candidates (and out of reach of a
// repair made just before it) is denoised or painted in one go, every other block goes through
// actOnPixel pixel by pixel, so every output word sees the same steps in the same order as the plain
// kernels. Reads and writes exactly what the plain kernels do.
#include <immintrin.h>

#include <algorithm>
#include <bit>

#include "engine/kernels.h"
#include "engine/x86/simd_entry.h"

#pragma GCC push_options
#pragma GCC target("avx2")

namespace {

constexpr std::int32_t block = 8;
constexpr std::int32_t repairReach = 3;  // a repair at x changes the output up to x + 3

__m256i loadu(const std::uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
void storeu(std::uint8_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }

// luma of eight pixels, one per 32-bit lane: 29 * B + 76 * R and 150 * G as pairs of 16-bit products.
__m256i lumaOf(__m256i pixels) {
    const __m256i lowBytes = _mm256_set1_epi32(0x00FF00FF);
    const __m256i blueRed = _mm256_and_si256(pixels, lowBytes);
    const __m256i green = _mm256_and_si256(_mm256_srli_epi32(pixels, 8), lowBytes);
    const __m256i sum = _mm256_add_epi32(_mm256_madd_epi16(blueRed, _mm256_set1_epi32((76 << 16) | 29)),
                                         _mm256_madd_epi16(green, _mm256_set1_epi32(150)));
    return _mm256_srli_epi32(sum, 8);
}

// The eight slots of the block with their age-0 sample in byte 7, stored back and returned.
struct Slots {
    __m256i low;   // pixels 0 ... 3
    __m256i high;  // pixels 4 ... 7
};

Slots writeSamples(std::uint8_t* slots, __m256i lumas) {
    const __m256i keep = _mm256_set1_epi64x(0x00FFFFFFFFFFFFFF);
    const __m256i lowLumas = _mm256_cvtepu32_epi64(_mm256_castsi256_si128(lumas));
    const __m256i highLumas = _mm256_cvtepu32_epi64(_mm256_extracti128_si256(lumas, 1));
    Slots s;
    s.low = _mm256_or_si256(_mm256_and_si256(loadu(slots), keep), _mm256_slli_epi64(lowLumas, 56));
    s.high = _mm256_or_si256(_mm256_and_si256(loadu(slots + 32), keep), _mm256_slli_epi64(highLumas, 56));
    storeu(slots, s.low);
    storeu(slots + 32, s.high);
    return s;
}

// Per slot byte k, what byte 7 - k is compared with (L1, but L0 for L4), and the largest
// difference that still passes: threshold - 1 for the window's tests, the jump limit for L2 - L1,
// 255 (always passes) for the tests outside the window and for L1 itself.
struct Tests {
    __m256i partner;
    __m256i limit;
    __m256i stabilityBytes;
    __m256i jumpByte;
};

Tests testsFor(const FramePass& pass) {
    const auto t = static_cast<char>(pass.threshold - 1);
    const char off = static_cast<char>(255);
    const auto j = static_cast<char>(std::min(pass.jumpLimit, 255));
    const char l7 = pass.window >= 8 ? t : off;
    const char l6 = pass.window >= 7 ? t : off;
    const char l5 = pass.window >= 6 ? t : off;
    Tests tests;
    tests.partner = _mm256_setr_epi8(6, 6, 6, 7, 6, 6, 6, 6, 14, 14, 14, 15, 14, 14, 14, 14,  //
                                     6, 6, 6, 7, 6, 6, 6, 6, 14, 14, 14, 15, 14, 14, 14, 14);
    tests.limit = _mm256_setr_epi8(l7, l6, l5, t, t, j, off, t, l7, l6, l5, t, t, j, off, t,  //
                                   l7, l6, l5, t, t, j, off, t, l7, l6, l5, t, t, j, off, t);
    tests.stabilityBytes = _mm256_set1_epi64x(static_cast<long long>(0xFF00'00FF'FFFF'FFFFull));
    tests.jumpByte = _mm256_set1_epi64x(0x0000'FF00'0000'0000ll);
    return tests;
}

struct Verdicts {
    unsigned stable;  // bit i: pixel i of the block is stable
    unsigned jumpOk;  // bit i: its jump is at most the jump limit
};

Verdicts judge(const Tests& tests, const Slots& s) {
    const __m256i zero = _mm256_setzero_si256();
    const auto judgeFour = [&](__m256i v, unsigned& stable, unsigned& jumpOk) {
        const __m256i partner = _mm256_shuffle_epi8(v, tests.partner);
        const __m256i diff = _mm256_sub_epi8(_mm256_max_epu8(v, partner), _mm256_min_epu8(v, partner));
        const __m256i excess = _mm256_subs_epu8(diff, tests.limit);
        const __m256i stableLanes = _mm256_cmpeq_epi64(_mm256_and_si256(excess, tests.stabilityBytes), zero);
        const __m256i jumpLanes = _mm256_cmpeq_epi64(_mm256_and_si256(excess, tests.jumpByte), zero);
        stable = static_cast<unsigned>(_mm256_movemask_pd(_mm256_castsi256_pd(stableLanes)));
        jumpOk = static_cast<unsigned>(_mm256_movemask_pd(_mm256_castsi256_pd(jumpLanes)));
    };
    unsigned stableLow = 0, jumpLow = 0, stableHigh = 0, jumpHigh = 0;
    judgeFour(s.low, stableLow, jumpLow);
    judgeFour(s.high, stableHigh, jumpHigh);
    return {stableLow | stableHigh << 4, jumpLow | jumpHigh << 4};
}

// A 32-bit lane mask for each set bit of `bits`, pixel i in lane i.
__m256i laneMask(unsigned bits) {
    const __m256i select = _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128);
    return _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_set1_epi32(static_cast<int>(bits)), select), select);
}

// Steady pixels that kept the top five bits of each colour, as lane masks.
__m256i denoiseLanes(const FramePass& pass, std::size_t at, unsigned steady) {
    const __m256i p = loadu(pass.previous + at);
    const __m256i d = loadu(pass.delayed + at);
    const __m256i same = _mm256_cmpeq_epi32(
        _mm256_and_si256(_mm256_xor_si256(p, d), _mm256_set1_epi32(static_cast<int>(denoiseTopBits))),
        _mm256_setzero_si256());
    return _mm256_and_si256(same, laneMask(steady));
}

// A block without candidates: every stable pixel is steady and acts on its own output word only.
void actOnSteadyBlock(const FramePass& pass, std::size_t at, unsigned stable) {
    if (stable == 0 || (!pass.debug && !pass.denoise)) return;
    std::uint8_t* out = pass.output + at;
    const __m256i o = loadu(out);
    if (pass.debug) {
        __m256i painted = _mm256_blendv_epi8(o, _mm256_set1_epi32(static_cast<int>(debugStable)), laneMask(stable));
        if (pass.denoise) {
            painted = _mm256_blendv_epi8(painted, _mm256_set1_epi32(static_cast<int>(debugDenoised)),
                                         denoiseLanes(pass, at, stable));
        }
        storeu(out, painted);
        return;
    }
    const __m256i halves = _mm256_set1_epi32(0x7F7F7F7F);
    const __m256i p = loadu(pass.previous + at);
    const __m256i average = _mm256_add_epi32(_mm256_and_si256(_mm256_srli_epi32(o, 1), halves),
                                             _mm256_and_si256(_mm256_srli_epi32(p, 1), halves));
    storeu(out, _mm256_blendv_epi8(o, average, denoiseLanes(pass, at, stable)));
}

Outcome outcomeOf(const Verdicts& v, int i) {
    if (((v.stable >> i) & 1) == 0) return Outcome::unstable;
    return ((v.jumpOk >> i) & 1) != 0 ? Outcome::steady : Outcome::candidate;
}

FLIMMERS_KERNEL_ENTRY void writeLumaRowAvx2(const FramePass& pass, std::int32_t y) {
    const std::uint8_t* source = pass.source + pixelOffset(pass, 0, y);
    std::uint8_t* slots = pass.history + 2 * pixelOffset(pass, 0, y);
    std::int32_t x = 0;
    for (; x + block <= pass.w; x += block) writeSamples(slots + 8 * x, lumaOf(loadu(source + 4 * x)));
    for (; x < pass.w; ++x) slots[8 * x + 7] = luma(loadPixel(source + 4 * x));
}

FLIMMERS_KERNEL_ENTRY std::uint32_t examineRowAvx2(const FramePass& pass, std::int32_t y) {
    const Tests tests = testsFor(pass);
    const std::size_t rowAt = pixelOffset(pass, 0, y);
    const std::uint8_t* source = pass.source + rowAt;
    std::uint8_t* slots = pass.history + 2 * rowAt;
    unsigned stableRun = 0;
    std::uint32_t rowRepairs = 0;
    std::int32_t orderedThrough = -1;  // pixels up to here must be taken one by one, after a repair
    std::int32_t x = 0;
    for (; x + block <= pass.w; x += block) {
        const Slots s = writeSamples(slots + 8 * x, lumaOf(loadu(source + 4 * x)));
        const Verdicts v = judge(tests, s);
        const unsigned candidates = v.stable & ~v.jumpOk;
        if (candidates == 0 && x > orderedThrough) {
            actOnSteadyBlock(pass, rowAt + 4 * static_cast<std::size_t>(x), v.stable);
            stableRun = std::min<unsigned>(6, static_cast<unsigned>(std::countl_one(static_cast<std::uint8_t>(v.stable))));
            continue;
        }
        for (int i = 0; i < block; ++i) {
            if (actOnPixel(pass, x + i, y, outcomeOf(v, i), stableRun) != 0) {
                ++rowRepairs;
                orderedThrough = x + i + repairReach;
            }
        }
    }
    for (; x < pass.w; ++x) {
        std::uint8_t* slot = slots + 8 * x;
        slot[7] = luma(loadPixel(source + 4 * x));
        rowRepairs += actOnPixel(pass, x, y, classifyPixel(pass, slot), stableRun);
    }
    return rowRepairs;
}

}  // namespace

#pragma GCC pop_options

const RowKernels avx2RowKernels{
    writeLumaRowAvx2,  // writeLumaRow
    examineRowAvx2,    // examineRow
};
