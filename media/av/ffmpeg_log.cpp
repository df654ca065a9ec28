/*
 * Routes FFmpeg's error lines to the watches of the contexts that logged them. The callback
 * formats a line and hands it to keep(), which adds it to each matching watch; LoggedErrors enters
 * its watch in the shared list when made and removes it when destroyed. One mutex guards the list
 * and what the watches keep, since the callback may run on any FFmpeg thread.
 */
#include "media/av/ffmpeg_log.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <utility>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

namespace media {

struct LogWatch {
    std::vector<const void*> contexts;
    std::string first;
    std::vector<LoggedError> since;  // since the last take()
};

namespace {

// Errors kept between two take()s at most: a watch nobody takes from stays small.
constexpr std::size_t keptSince = 1024;

std::mutex watchLock;
std::vector<LogWatch*> watched;  // and what they keep, guarded by watchLock

// A decoder's thread copies log as themselves; their opaque, copied from their owner's, names it.
const void* ownerOf(const void* context, std::int64_t& packetTime) {
    // A context passed to av_log starts with a pointer to its AVClass, which tells a codec context
    // from the others before the cast.
    if (*static_cast<const AVClass* const*>(context) != avcodec_get_class()) return context;
    const auto* codec = static_cast<const AVCodecContext*>(context);
    packetTime = codec->reordered_opaque;
    return codec->opaque != nullptr ? codec->opaque : context;
}

void keep(const void* context, const std::string& message) {
    std::int64_t packetTime = AV_NOPTS_VALUE;
    const void* owner = ownerOf(context, packetTime);
    const std::lock_guard<std::mutex> lock(watchLock);
    for (LogWatch* watch : watched) {
        const auto& contexts = watch->contexts;
        const bool ours = std::find(contexts.begin(), contexts.end(), context) != contexts.end() ||
                          std::find(contexts.begin(), contexts.end(), owner) != contexts.end();
        if (!ours) continue;
        // An empty `first` means no error yet, so a blank message needs words of its own to count.
        const std::string named = message.empty() ? "an unnamed error" : message;
        if (watch->first.empty()) watch->first = named;
        if (watch->since.size() < keptSince) watch->since.push_back({named, packetTime});
    }
}

void keepErrors(void* context, int level, const char* format, va_list args) {
    // FFmpeg's levels rise as severity falls, and a custom callback gets lines of every level, so
    // the filter belongs here.
    if (level > AV_LOG_ERROR || context == nullptr) return;
    char text[512];
    // Cuts a longer line to 511 characters and the terminator.
    std::vsnprintf(text, sizeof text, format, args);
    std::string message(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
    keep(context, message);
}

}  // namespace

void silenceFfmpegLog() {
    av_log_set_level(AV_LOG_ERROR);
    av_log_set_callback(keepErrors);
}

LoggedErrors::LoggedErrors(std::vector<const void*> contexts)
    : watch_(std::make_unique<LogWatch>(LogWatch{std::move(contexts), {}, {}})) {
    const std::lock_guard<std::mutex> lock(watchLock);
    watched.push_back(watch_.get());
}

LoggedErrors::~LoggedErrors() {
    const std::lock_guard<std::mutex> lock(watchLock);
    // This runs before watch_ is freed, so no callback can reach the watch afterwards.
    watched.erase(std::remove(watched.begin(), watched.end(), watch_.get()), watched.end());
}

std::vector<LoggedError> LoggedErrors::take() {
    const std::lock_guard<std::mutex> lock(watchLock);
    return std::exchange(watch_->since, {});
}

std::string LoggedErrors::first() const {
    const std::lock_guard<std::mutex> lock(watchLock);
    return watch_->first;
}

}  // namespace media
