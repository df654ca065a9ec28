#include "media/av/ffmpeg_log.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

namespace media {

struct LogWatch {
    std::vector<const void*> contexts;
    std::string first;
};

namespace {

std::mutex watchLock;
std::vector<LogWatch*> watched;  // and what they keep, guarded by watchLock

void keep(const void* context, const std::string& message) {
    const std::lock_guard<std::mutex> lock(watchLock);
    for (LogWatch* watch : watched) {
        const bool ours =
            std::find(watch->contexts.begin(), watch->contexts.end(), context) != watch->contexts.end();
        if (ours && watch->first.empty()) {
            watch->first = message.empty() ? "an unnamed error" : message;
        }
    }
}

void keepErrors(void* context, int level, const char* format, va_list args) {
    if (level > AV_LOG_ERROR || context == nullptr) return;
    char text[512];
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
    : watch_(std::make_unique<LogWatch>(LogWatch{std::move(contexts), {}})) {
    const std::lock_guard<std::mutex> lock(watchLock);
    watched.push_back(watch_.get());
}

LoggedErrors::~LoggedErrors() {
    const std::lock_guard<std::mutex> lock(watchLock);
    watched.erase(std::remove(watched.begin(), watched.end(), watch_.get()), watched.end());
}

std::string LoggedErrors::first() const {
    const std::lock_guard<std::mutex> lock(watchLock);
    return watch_->first;
}

}  // namespace media
