// FFmpeg's log, kept off the terminal: the command line reports every failure itself, naming the
// file. One kind of damage FFmpeg reports only in its log: a demuxer that meets the end of a file
// inside an element (a truncated Matroska file) or damaged structure logs an error, resynchronises
// and reads on, so the video merely looks shorter. The first error a watched demuxer logs is kept
// for its reader to report.
#pragma once

#include <memory>
#include <string>

struct AVFormatContext;

namespace media {

struct DemuxerWatch;

// Installs the log callback: it prints nothing and keeps the errors of watched demuxers. Once, at
// the start of the program.
void silenceFfmpegLog();

// Watches one demuxer (its format context and its I/O context) while alive, or likewise a muxer,
// whose refusals of a stream come only as log lines. Thread-safe: decoder and demuxer threads may
// log at any time.
class DemuxerErrors {
public:
    explicit DemuxerErrors(const AVFormatContext& container);
    ~DemuxerErrors();
    DemuxerErrors(const DemuxerErrors&) = delete;
    DemuxerErrors& operator=(const DemuxerErrors&) = delete;

    // The first error the demuxer logged, without its line end; "" when none.
    std::string first() const;

private:
    std::unique_ptr<DemuxerWatch> watch_;
};

}  // namespace media
