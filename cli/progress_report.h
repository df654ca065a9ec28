// The progress of a filter run on standard error, and its summary. On a terminal one line is
// redrawn at most four times a second and erased at the end; for a log (--progress plain) a line
// is written every few seconds. Each says the frames done (of how many, when known), the speed,
// the time so far and left, and the share of pixels the filter changed so far.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "pipeline/progress.h"

namespace cli {

struct ProgressStyle {
    bool show = false;                     // anything at all
    std::optional<int> plainEverySeconds;  // a line per so many seconds; none: a redrawn line
};

class ProgressReport : public pipeline::Progress {
public:
    ProgressReport(ProgressStyle style, std::optional<std::int64_t> expectedFrames,
                   std::int64_t pixelsPerFrame);

    void framesDone(std::int64_t frames, std::int64_t changedPixels) override;
    void finish() override;
    double secondsSoFar() const;

private:
    using Clock = std::chrono::steady_clock;

    std::string line(std::int64_t frames, std::int64_t changedPixels) const;

    ProgressStyle style_;
    std::optional<std::int64_t> expected_;
    std::int64_t pixelsPerFrame_;
    Clock::time_point started_;
    Clock::time_point lastDrawn_;
    bool drawn_ = false;
};

// "12 frames in 0.5 s (24.0 fps), 31.2 pixels changed per frame; wrote out.mkv".
std::string summaryLine(std::int64_t frames, std::int64_t changedPixels, double seconds,
                        const std::string& outputName);

// Whether standard error is the file standard output writes to: progress there would land among
// the frames of a pipe (flimmers ... - 2>&1 | ...).
bool standardErrorIsStandardOutput();

}  // namespace cli
