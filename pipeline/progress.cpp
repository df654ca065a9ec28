/*
 * Turns frame counts into one status line on standard error. The rate is the average since
 * construction, not a recent speed, and the time left is the frames still due divided by it.
 * finish() clears the terminal line just when frameDone() has drawn one, so a hidden run prints
 * nothing.
 */
#include "pipeline/progress.h"

#include <cstdio>
#include <string>

namespace pipeline {
namespace {

std::string clock(double seconds) {
    // Rounds to the nearest second: 59.6 prints as 1:00, and 3725 as 1:02:05.
    const auto whole = static_cast<long long>(seconds + 0.5);
    char text[32];
    if (whole >= 3600) {
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
    } else {
        std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
    }
    return text;
}

}  // namespace

Progress::Progress(bool show, std::optional<std::int64_t> expectedFrames)
    : show_(show), expected_(expectedFrames), started_(Clock::now()), lastDrawn_(started_) {}

double Progress::secondsSoFar() const {
    return std::chrono::duration<double>(Clock::now() - started_).count();
}

void Progress::frameDone(std::int64_t framesDone) {
    if (!show_) return;
    const auto now = Clock::now();
    // The first call draws at once because drawn_ is still false.
    if (drawn_ && now - lastDrawn_ < std::chrono::milliseconds(250)) return;
    lastDrawn_ = now;
    drawn_ = true;

    const double seconds = secondsSoFar();
    const double fps = seconds > 0 ? static_cast<double>(framesDone) / seconds : 0.0;
    std::string line("frame ");
    line += std::to_string(framesDone);
    if (expected_ && *expected_ > 0) {
        line += '/';
        line += std::to_string(*expected_);
    }
    char rate[32];
    std::snprintf(rate, sizeof rate, "  %.1f fps", fps);
    line += rate;
    if (expected_ && *expected_ > framesDone && fps > 0) {
        line += "  ";
        line += clock(static_cast<double>(*expected_ - framesDone) / fps);
        line += " left";
    }
    // Clearing to the line's end keeps the tail of a longer earlier text from showing.
    std::fprintf(stderr, "\r\033[K%s", line.c_str());
    std::fflush(stderr);
}

void Progress::finish() {
    if (!show_ || !drawn_) return;
    std::fprintf(stderr, "\r\033[K");
    std::fflush(stderr);
    drawn_ = false;
}

}  // namespace pipeline
