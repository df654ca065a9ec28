#include "tune/frame_service.h"

#include <algorithm>

#include "media/av/errors.h"
#include "media/picture/scaler_setup.h"
#include "media/read/frame_index.h"
#include "pipeline/range_source.h"
#include "pipeline/run.h"

namespace tune {
namespace {

// Frames read and dropped, rather than a seek, to reach a frame ahead of the decoder: a seek
// decodes from the key frame before the frame, so a near frame is cheaper to read on to.
constexpr std::int64_t readOnLimit = 64;

// The service's cached input frames as a source of BGRA frames, for a run over `window`.
class CachedFrames : public media::FrameSource {
public:
    CachedFrames(FrameService& service, const FrameWindow& window) : service_(service), window_(window) {}

    std::int32_t width() const override { return service_.format().w; }
    std::int32_t height() const override { return service_.format().h; }
    std::optional<std::int64_t> expectedFrames() const override { return service_.frames(); }
    bool decodes() const override { return false; }
    bool read(media::FrameRecord& frame, media::PacketSink*) override {
        const std::shared_ptr<const host::Frame> cached = service_.inputFrame(next_, window_);
        if (!cached) return false;
        frame.bgra.w = cached->w;
        frame.bgra.h = cached->h;
        frame.bgra.pitch = cached->pitch;
        frame.bgra.bytes.assign(cached->bytes.begin(), cached->bytes.end());
        ++next_;
        return true;
    }
    std::int64_t skip(std::int64_t count) override {
        const std::int64_t passed = std::clamp<std::int64_t>(service_.frames() - next_, 0, count);
        next_ += passed;
        return passed;
    }

private:
    FrameService& service_;
    FrameWindow window_;
    std::int64_t next_ = 0;
};

// Keeps the one output frame a run writes.
class KeptFrame : public media::FrameSink {
public:
    void write(media::FrameRecord& frame, media::PacketSink&) override {
        kept = std::move(frame.filtered);
        changedPixels = frame.changedPixels;
    }
    void finish(media::PacketSink&) override {}

    std::optional<host::Frame> kept;
    std::int64_t changedPixels = 0;
};

media::VideoFormat formatOf(const std::string& path) { return media::VideoReader(path).format(); }

}  // namespace

FrameService::FrameService(const std::string& path, InstanceMaker makeInstance, std::size_t cacheBytes)
    : path_(path),
      makeInstance_(std::move(makeInstance)),
      frames_(media::indexFrames(path).frames),
      format_(formatOf(path)),
      cache_(cacheBytes),
      toBgra_(format_.w, format_.h, media::pictureThreads()) {}

void FrameService::seekTo(std::int64_t index) {
    reader_.reset();
    reader_.emplace(path_);
    next_ = reader_->skip(index);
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
    const std::unique_ptr<host::Instance> filter = makeInstance_(filterSettings);
    const pipeline::RangePlan plan = pipeline::planRange(pipeline::FrameRange{n, n}, filter->lag());
    CachedFrames frames(*this, FrameWindow{plan.firstFed, plan.firstFed + plan.fedCount - 1});
    pipeline::RangeSource range(frames, plan);
    KeptFrame sink;
    pipeline::RunRequest request;
    request.firstFed = plan.firstFed;
    request.keepFrom = n;
    request.keepTo = n;
    pipeline::Progress progress(false, std::nullopt);
    pipeline::runFilter(range, sink, *filter, nullptr, request, progress);
    if (!sink.kept) throw media::RunError(path_ + ": frame " + std::to_string(n) + " cannot be decoded");

    RenderedFrame rendered{std::move(*sink.kept), n - plan.firstFed, sink.changedPixels};
    if (view == View::diff) rendered.image = differenceImage(*inputFrame(n, shown), rendered.image);
    return rendered;
}

}  // namespace tune
