// Which bytes of the output rows hold their copy of the delayed frame while the row kernels run.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "engine/frame_pass.h"

// The output starts as a copy of the delayed frame, but no row is copied ahead: a row kernel writes
// every word of its row, taking it from the delayed frame where the row holds no copy yet. A row
// needs its copy beforehand only where something writes into it first: the repairs of the row
// above, the repairs and pixel-by-pixel steps of its own row, a debug undo. OutputRows tells, for
// the row being examined and the one after it, which bytes of the row hold their copy already
// (and what was done to them since): a few runs of bytes within the row's pitch, in rising order
// and apart.
struct CopiedBytes {
    struct Run {
        std::size_t from;
        std::size_t to;
    };
    static constexpr int maxRuns = 8;
    Run runs[maxRuns];
    int count = 0;
};

// The pixels from x on (before `end`) whose output words a SIMD kernel takes from one place: the
// output inside a run, else the delayed frame, up to where the run ends or the next begins. The
// runs a SIMD kernel adds begin and end on its block boundaries (or at the row's end).
struct Span {
    std::int32_t end;
    bool copied;
};

inline Span spanAt(const CopiedBytes& copied, std::int32_t x, std::int32_t end) {
    const std::size_t at = 4 * static_cast<std::size_t>(x);
    for (int r = 0; r < copied.count; ++r) {
        const CopiedBytes::Run& run = copied.runs[r];
        if (run.to <= at) continue;
        const std::size_t boundary = run.from <= at ? run.to : run.from;
        return {static_cast<std::int32_t>(std::min(static_cast<std::size_t>(end), boundary / 4)),
                run.from <= at};
    }
    return {end, false};
}

struct OutputRows {
    CopiedBytes row;   // the row being examined
    CopiedBytes next;  // the row after it

    // Row y is done: row y + 1 becomes the row being examined.
    void advance() {
        row = next;
        next = {};
    }
};

// Copies pixels [from, to) of delayed row y (clipped to the row, through its padding when `to`
// reaches w) into the output where `copied` holds none, and adds them to it. When `copied` has no
// room for another run, the new one reaches to its nearer neighbour, the gap copied too. Nothing
// for a row y at or past h.
void copyDelayed(const FramePass& pass, CopiedBytes& copied, std::int32_t y, std::int32_t from,
                 std::int32_t to);

// The same for the row being examined, whose kernel has written its pixels before x: forgets the
// runs before x, so that no gap to them is ever copied.
void copyAhead(const FramePass& pass, CopiedBytes& copied, std::int32_t y, std::int32_t x, std::int32_t to);
