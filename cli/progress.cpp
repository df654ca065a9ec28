/*
 * Keeps one status line on standard error, redrawn in place as frames finish and erased by finish.
 * Calls to frameDone between redraws cost little more than a clock reading, so it can be called
 * for every frame.
 */
#include "cli/progress.h"

#include <cstdio>
#include <string>

namespace cli {
namespace {

// Rounds to the nearest second before splitting: 59.6 becomes "1:00" and 3661 becomes "1:01:01".
std::string clock(double seconds) {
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

// lastDrawn_ copies started_, so started_ must be declared before it in the class.
Progress::Progress(bool show, std::optional<std::int64_t> expectedFrames)
    : show_(show), expected_(expectedFrames), started_(Clock::now()), lastDrawn_(started_) {}

double Progress::secondsSoFar() const { return std::chrono::duration<double>(Clock::now() - started_).count(); }

void Progress::frameDone(std::int64_t framesDone) {
    if (!show_) return;
    const auto now = Clock::now();
    // The first call draws at once; later ones wait 250 ms.
    if (drawn_ && now - lastDrawn_ < std::chrono::milliseconds(250)) return;
    lastDrawn_ = now;
    drawn_ = true;

    const double seconds = secondsSoFar();
    const double fps = seconds > 0 ? static_cast<double>(framesDone) / seconds : 0.0;
    char text[128];
    int used = std::snprintf(text, sizeof text, "frame %lld", static_cast<long long>(framesDone));
    if (expected_ && *expected_ > 0) used += std::snprintf(text + used, sizeof text - static_cast<std::size_t>(used), "/%lld", static_cast<long long>(*expected_));
    used += std::snprintf(text + used, sizeof text - static_cast<std::size_t>(used), "  %.1f fps", fps);
    // 250 of 1000 frames in 10 s is 25 fps, so 750 remaining show "0:30 left". Nothing is shown
    // once the expected count is reached.
    if (expected_ && *expected_ > framesDone && fps > 0) {
        const std::string left = clock(static_cast<double>(*expected_ - framesDone) / fps);
        std::snprintf(text + used, sizeof text - static_cast<std::size_t>(used), "  %s left", left.c_str());
    }
    // Erasing to the line's end removes leftovers of a longer text.
    std::fprintf(stderr, "\r\033[K%s", text);
    std::fflush(stderr);
}

void Progress::finish() {
    if (!show_ || !drawn_) return;
    std::fprintf(stderr, "\r\033[K");
    std::fflush(stderr);
    drawn_ = false;
}

}  // namespace cli
