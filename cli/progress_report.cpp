/*
 * Turns running totals into a progress text on standard error and composes the closing summary.
 * framesDone() checks the time since lastDrawn_ and, when a report is due, has line() build the
 * text. In the redrawn style each text replaces the last on one terminal row, and drawn_ records
 * that such a row exists until finish() erases it.
 */
#include "cli/progress_report.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "cli/messages.h"

namespace cli {
namespace {

constexpr auto redrawInterval = std::chrono::milliseconds(250);

std::string clock(double seconds) {
    // Rounds before splitting, so the seconds field can't show 60: 59.6 becomes 60 and prints as
    // 1:00.
    const auto whole = static_cast<long long>(seconds + 0.5);
    char text[32];
    if (whole >= 3600) {
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
    } else {
        std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
    }
    return text;
}

std::string decimal(double value, int digits) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", digits, value);
    return text;
}

}  // namespace

ProgressReport::ProgressReport(ProgressStyle style, std::optional<std::int64_t> expectedFrames,
                               std::int64_t pixelsPerFrame)
    : style_(style),
      expected_(expectedFrames),
      pixelsPerFrame_(pixelsPerFrame),
      started_(Clock::now()),
      lastDrawn_(started_) {}

double ProgressReport::secondsSoFar() const {
    return std::chrono::duration<double>(Clock::now() - started_).count();
}

std::string ProgressReport::line(std::int64_t frames, std::int64_t changedPixels) const {
    const double seconds = secondsSoFar();
    const double fps = seconds > 0 ? static_cast<double>(frames) / seconds : 0.0;
    std::string text = "frame " + std::to_string(frames);
    if (expected_ && *expected_ > 0) text += " of " + std::to_string(*expected_);
    text += ", " + decimal(fps, 1) + " fps, " + clock(seconds) + " so far";
    // Uses the average rate since the start: 300 of 900 frames at 30 fps leaves 600 / 30, or 0:20.
    // Once frames reaches the expected count the part is dropped, so it can't go negative.
    if (expected_ && *expected_ > frames && fps > 0)
        text += ", " + clock(static_cast<double>(*expected_ - frames) / fps) + " left";
    // Multiplied as doubles, since the product of two 64-bit counts could overflow.
    const double pixels = static_cast<double>(frames) * static_cast<double>(pixelsPerFrame_);
    if (pixels > 0)
        text += ", " + decimal(100.0 * static_cast<double>(changedPixels) / pixels, 3) + "% changed";
    return text;
}

void ProgressReport::framesDone(std::int64_t frames, std::int64_t changedPixels) {
    if (!style_.show) return;
    const auto now = Clock::now();
    if (style_.plainEverySeconds) {
        // lastDrawn_ starts at construction, so the first plain line waits a full interval.
        if (now - lastDrawn_ < std::chrono::seconds(*style_.plainEverySeconds)) return;
        lastDrawn_ = now;
        say(line(frames, changedPixels));
        return;
    }
    // With drawn_ still false the first call draws at once.
    if (drawn_ && now - lastDrawn_ < redrawInterval) return;
    lastDrawn_ = now;
    drawn_ = true;
    std::fprintf(stderr, "\r\033[K%s", line(frames, changedPixels).c_str());
    std::fflush(stderr);
}

void ProgressReport::finish() {
    // The plain style leaves drawn_ false, so no escape codes reach its output.
    if (!drawn_) return;
    std::fprintf(stderr, "\r\033[K");
    std::fflush(stderr);
    drawn_ = false;
}

std::string summaryLine(std::int64_t frames, std::int64_t changedPixels, double seconds,
                        const std::string& outputName) {
    const double fps = seconds > 0 ? static_cast<double>(frames) / seconds : 0.0;
    const double perFrame =
        frames > 0 ? static_cast<double>(changedPixels) / static_cast<double>(frames) : 0.0;
    return counted(frames, "frame") + " in " + decimal(seconds, 1) + " s (" + decimal(fps, 1) + " fps), " +
           decimal(perFrame, 1) + " pixels changed per frame; wrote " + outputName;
}

bool standardErrorIsStandardOutput() {
    struct stat out {};
    struct stat err {};
    // Equal device and inode mean both descriptors refer to the same file; a failed fstat, as on a
    // closed descriptor, gives false.
    return fstat(STDOUT_FILENO, &out) == 0 && fstat(STDERR_FILENO, &err) == 0 && out.st_dev == err.st_dev &&
           out.st_ino == err.st_ino;
}

}  // namespace cli
