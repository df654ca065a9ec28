// The frames the page asks for, each exactly as `flimmers IN --frames N:N` with the same settings
// writes it: the filter is fed as a range run feeds it (from historyDepth frames before N, or
// from frame 0, up to the frames after N that its lag needs, and at the input's end the last
// frame again), through the same run (a FilterSession, which a step forward continues), from
// input frames decoded and converted to BGRA as a run converts them. The decoded frames are kept
// in a bounded cache, so a change of settings only runs the filter again; a frame past the ones
// decoded is read on from where the decoder stands when it is near, and otherwise from a seek of
// the same reader to the key frame before it, found in the index of the file read once.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "engine/instance_data.h"
#include "host/host.h"
#include "media/av/video_format.h"
#include "media/picture/bgra_converter.h"
#include "media/read/frame_index.h"
#include "media/read/video_reader.h"
#include "tune/filter_session.h"
#include "tune/frame_cache.h"
#include "tune/views.h"

namespace tune {

// A filter instance set up with the settings (and the command's kernel level), not yet started.
using InstanceMaker = std::function<std::unique_ptr<host::Instance>(const SettingsSnapshot&)>;

struct RenderedFrame {
    host::Frame image;
    std::int64_t preroll = 0;        // frames fed to the filter before frame N (0 for the input)
    std::int64_t changedPixels = 0;  // pixels the filter changed in frame N (0 for the input)
};

class FrameService {
public:
    // Opens the video at `path` and counts its frames. Throws media::RunError naming the file.
    FrameService(const std::string& path, InstanceMaker makeInstance, std::size_t cacheBytes);

    std::int64_t frames() const { return frames_; }
    // The input's frame index, read once at the opening: where its readers seek.
    const std::shared_ptr<const media::FrameIndex>& index() const { return index_; }
    const media::VideoFormat& format() const { return format_; }

    // Frame n (0 <= n < frames()) in the view, with `settings` (their debug flag is the view's).
    // One request at a time: callers on other threads wait. Throws media::RunError or host::Error.
    RenderedFrame render(std::int64_t n, const SettingsSnapshot& settings, View view);

private:
    // A session of the filter with the settings it was made with: one for the output, one for
    // the debug view.
    struct Session {
        SettingsSnapshot settings{};
        std::unique_ptr<FilterSession> run;
    };

    // The input frame `index`, decoded when it is not cached; null past the input's end. The
    // frames of `inUse` stay cached meanwhile. Called by render() and, while render() waits for
    // it, by a session's reading thread.
    std::shared_ptr<const host::Frame> inputFrame(std::int64_t index, const FrameWindow& inUse);
    void seekTo(std::int64_t index);

    std::string path_;
    InstanceMaker makeInstance_;
    std::shared_ptr<const media::FrameIndex> index_;  // read once, for every seek
    std::int64_t frames_ = 0;
    std::optional<media::VideoReader> reader_;  // the one that gives the format, then the frames
    std::int64_t next_ = 0;                     // the frame reader_ gives next
    media::VideoFormat format_;
    FrameCache cache_;
    media::ToBgra toBgra_;
    std::mutex rendering_;
    std::array<Session, 2> sessions_;  // by the debug flag; ended before the frames they read
};

}  // namespace tune
