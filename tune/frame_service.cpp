#include "tune/frame_service.h"

#include <algorithm>

#include "media/av/errors.h"
#include "media/picture/scaler_setup.h"

namespace tune {
namespace {

// Frames read on, rather than a seek, to reach a frame ahead of the decoder (a seek decodes from
// the key frame before the frame, so a near frame is cheaper to read on to); likewise frames
// filtered on in a session rather than a fresh one fed from the lead-in.
constexpr std::int64_t readOnLimit = 64;

}  // namespace

FrameService::FrameService(const std::string& path, InstanceMaker makeInstance, std::size_t cacheBytes)
    : path_(path),
      makeInstance_(std::move(makeInstance)),
      index_(std::make_shared<const media::FrameIndex>(media::indexFrames(path))),
      frames_(index_->frames),
      reader_(std::in_place, path, media::ReadingChoices{}, index_),
      format_(reader_->format()),
      cache_(cacheBytes),
      toBgra_(format_.w, format_.h, media::pictureThreads()) {}

// On the open reader from the index; where the index cannot say where to seek, reading goes on
// from where the reader stands, or from the start for a frame before it. A seek that fails leaves
// no reader, so the next one starts afresh.
void FrameService::seekTo(std::int64_t index) {
    try {
        if (!reader_) {
            reader_.emplace(path_, media::ReadingChoices{}, index_);
            next_ = 0;
        }
        if (reader_->seek(index)) {
            next_ = index;
        } else if (index < next_) {
            reader_.emplace(path_, media::ReadingChoices{}, index_);
            next_ = 0;
        }
    } catch (...) {
        reader_.reset();
        throw;
    }
}

std::shared_ptr<const host::Frame> FrameService::inputFrame(std::int64_t index, const FrameWindow& inUse) {
    if (std::shared_ptr<const host::Frame> cached = cache_.find(index)) return cached;
    if (index >= frames_) return nullptr;
    if (!reader_ || index < next_ || index - next_ > readOnLimit) seekTo(index);
    std::shared_ptr<const host::Frame> wanted;
    while (next_ <= index) {
        media::FrameRecord record;
        if (!reader_->read(record, nullptr)) {
            // The decoder gives fewer frames than the packets promised: the input ends here.
            frames_ = next_;
            reader_.reset();
            return nullptr;
        }
        auto frame = std::make_shared<host::Frame>();
        toBgra_.convert(*record.decoded, *frame);
        cache_.put(next_, frame, inUse);
        if (next_ == index) wanted = std::move(frame);
        ++next_;
    }
    return wanted;
}

RenderedFrame FrameService::render(std::int64_t n, const SettingsSnapshot& settings, View view) {
    const std::lock_guard lock(rendering_);
    if (n < 0 || n >= frames_) {
        throw media::RunError(path_ + ": there is no frame " + std::to_string(n) + "; the video has " +
                              std::to_string(frames_) + " frames");
    }
    const FrameWindow shown{n, n};
    if (view == View::input) {
        const std::shared_ptr<const host::Frame> input = inputFrame(n, shown);
        if (!input) throw media::RunError(path_ + ": frame " + std::to_string(n) + " cannot be decoded");
        return RenderedFrame{*input, 0, 0};
    }
    SettingsSnapshot filterSettings = settings;
    filterSettings.debug = view == View::debug ? 1 : 0;
    Session& session = sessions_[filterSettings.debug];
    const std::optional<std::int64_t> ahead = session.run ? session.run->outputsBefore(n) : std::nullopt;
    if (!ahead || *ahead > readOnLimit || !(session.settings == filterSettings)) {
        session.run.reset();
        session.run = std::make_unique<FilterSession>(
            makeInstance_(filterSettings),
            [this](std::int64_t index, const FrameWindow& inUse) { return inputFrame(index, inUse); },
            format_.w, format_.h, frames_, n);
        session.settings = filterSettings;
    }
    SessionOutput output = session.run->output(n);
    RenderedFrame rendered{std::move(output.image), n - session.run->firstFed(), output.changedPixels};
    if (view == View::diff) rendered.image = differenceImage(*inputFrame(n, shown), rendered.image);
    return rendered;
}

}  // namespace tune
