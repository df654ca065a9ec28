// The copies of delayed rows that the row kernels make ahead of their own writes into the output.
#include "engine/output_rows.h"

#include <cstring>

void copyDelayed(const FramePass& pass, CopiedBytes& copied, std::int32_t y, std::int32_t from,
                 std::int32_t to) {
    if (y >= pass.h) return;
    std::size_t begin = 4 * static_cast<std::size_t>(std::max(from, 0));
    std::size_t end = to >= pass.w ? pass.pitch : 4 * static_cast<std::size_t>(std::max(to, 0));
    if (begin >= end) return;
    CopiedBytes::Run* runs = copied.runs;
    std::uint8_t* output = pass.output + pixelOffset(pass, 0, y);
    const std::uint8_t* delayed = pass.delayed + pixelOffset(pass, 0, y);
    const auto copy = [&](std::size_t a, std::size_t b) {
        if (a < b) std::memcpy(output + a, delayed + a, b - a);
    };
    // The kernels' requests come in rising order: most lie past every run or reach into the last
    // one only, which is what the general steps below make of them too.
    const int count = copied.count;
    if ((count == 0 || runs[count - 1].to < begin) && count < CopiedBytes::maxRuns) {
        copy(begin, end);
        runs[count] = {begin, end};
        copied.count = count + 1;
        return;
    }
    if (count > 0 && runs[count - 1].from <= begin && runs[count - 1].to >= begin) {
        CopiedBytes::Run& lastRun = runs[count - 1];
        copy(lastRun.to, end);
        lastRun.to = std::max(lastRun.to, end);
        return;
    }
    int first = 0;  // runs [first, last) touch [begin, end)
    while (first < copied.count && runs[first].to < begin) ++first;
    int last = first;
    while (last < copied.count && runs[last].from <= end) ++last;
    if (first == last && copied.count == CopiedBytes::maxRuns) {
        const bool left =
            first > 0 && (first == copied.count || begin - runs[first - 1].to <= runs[first].from - end);
        if (left) {
            begin = runs[--first].to;
        } else {
            ++last;  // the gap before it is copied as any gap between runs
        }
    }
    std::size_t at = begin;
    for (int r = first; r < last; ++r) {
        copy(at, runs[r].from);
        at = std::max(at, runs[r].to);
    }
    copy(at, end);
    const CopiedBytes::Run merged{first < last ? std::min(begin, runs[first].from) : begin,
                                  first < last ? std::max(end, runs[last - 1].to) : end};
    if (first == last) {
        std::copy_backward(runs + first, runs + copied.count, runs + copied.count + 1);
    } else {
        std::copy(runs + last, runs + copied.count, runs + first + 1);
    }
    copied.count += 1 - (last - first);
    runs[first] = merged;
}

void copyAhead(const FramePass& pass, CopiedBytes& copied, std::int32_t y, std::int32_t x, std::int32_t to) {
    const std::size_t written = 4 * static_cast<std::size_t>(x);
    int past = 0;
    while (past < copied.count && copied.runs[past].to <= written) ++past;
    if (past > 0) {
        std::copy(copied.runs + past, copied.runs + copied.count, copied.runs);
        copied.count -= past;
    }
    copyDelayed(pass, copied, y, x, to);
}
