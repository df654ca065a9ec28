// FFmpeg's log, kept off the terminal: the command line reports every failure itself, naming the
// file. Some failures FFmpeg explains only in its log: a demuxer that meets the end of a file
// inside an element (a truncated Matroska file) or damaged structure logs an error, resynchronises
// and reads on, so the video merely looks shorter; an encoder or muxer that refuses its input
// returns a bare error code and logs the reason ("width not divisible by 2"). The first error
// logged by a watched context is kept for its owner to report.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace media {

struct LogWatch;

// Installs the log callback: it prints nothing and keeps the errors of watched contexts. Once, at
// the start of the program.
void silenceFfmpegLog();

// An error a watched context logged. A decoder's carries the time of the packet it was decoding:
// the reordered_opaque its owner set before sending that packet, which FFmpeg hands on to the
// copies of the context that decode on threads of their own.
struct LoggedError {
    std::string message;
    std::int64_t packetTime = 0;
};

// Watches the FFmpeg contexts given (a demuxer's format and I/O contexts, an encoder, a muxer,
// whose refusals of a stream come only as log lines) while alive. Thread-safe: decoder and
// demuxer threads may log at any time. A decoder context (AVCodecContext) is watched with its
// thread copies when its opaque points to itself.
class LoggedErrors {
public:
    explicit LoggedErrors(std::vector<const void*> contexts);
    ~LoggedErrors();
    LoggedErrors(const LoggedErrors&) = delete;
    LoggedErrors& operator=(const LoggedErrors&) = delete;

    // The first error one of the contexts logged, without its line end; "" when none.
    std::string first() const;
    // Every error logged since the last take() (the first 1024), in order; first() is kept.
    std::vector<LoggedError> take();

private:
    std::unique_ptr<LogWatch> watch_;
};

}  // namespace media
