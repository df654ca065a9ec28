// The progress line on standard error while a run goes on: frames done (of how many, when known),
// frames per second and the time left. It is redrawn in place at most four times a second and
// erased at the end.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace pipeline {

class Progress {
public:
    // `show`: draw the line at all (standard error is a terminal and the run is not quiet).
    Progress(bool show, std::optional<std::int64_t> expectedFrames);

    void frameDone(std::int64_t framesDone);
    // Erases the line.
    void finish();
    double secondsSoFar() const;

private:
    using Clock = std::chrono::steady_clock;

    bool show_;
    std::optional<std::int64_t> expected_;
    Clock::time_point started_;
    Clock::time_point lastDrawn_;
    bool drawn_ = false;
};

}  // namespace pipeline
