#include "media/output_picture.h"

#include <algorithm>
#include <cstring>
#include <string>

extern "C" {
#include <libavutil/pixdesc.h>
}

#include "media/av_error.h"
#include "media/colour_fields.h"
#include "media/errors.h"
#include "media/scaler_setup.h"

namespace media {
namespace {

const char* formatName(AVPixelFormat format) {
    const char* name = av_get_pix_fmt_name(format);
    return name != nullptr ? name : "unknown";
}

// Image row y of a BGRA frame.
const std::uint8_t* bgraRow(const host::Frame& frame, std::int32_t y) { return frame.row(y); }

}  // namespace

OutputPicture::OutputPicture(std::int32_t w, std::int32_t h, AVPixelFormat target, AVColorSpace space, AVColorRange range)
    : w_(w), h_(h), target_(target), space_(space), fullRange_(fullRange(target, range)), layout_(*pixelLayout(target)),
      change_(layout_, space, fullRange_), scratch_(allocateFrame()), rowChanged_(static_cast<std::size_t>(h)),
      band_(static_cast<std::size_t>(w) << layout_.chromaShiftY) {}

const AVFrame& OutputPicture::build(const host::Frame& filtered, const SourceFrame& shown) {
    const AVFrame& decoded = *shown.decoded;
    const std::size_t rowBytes = 4 * static_cast<std::size_t>(w_);
    bool anyChanged = false;
    for (std::int32_t y = 0; y < h_; ++y) {
        const bool changed = std::memcmp(bgraRow(filtered, y), bgraRow(shown.bgra, y), rowBytes) != 0;
        rowChanged_[static_cast<std::size_t>(y)] = changed;
        anyChanged = anyChanged || changed;
    }
    const bool sameShape = decoded.format == target_ && decoded.width == w_ && decoded.height == h_;
    if (!anyChanged && sameShape) return decoded;

    prepareScratch();
    if (sameShape) {
        if (const int ret = av_frame_copy(scratch_.get(), &decoded); ret < 0) throwAvError("copying a picture", ret);
    } else {
        convert(decoded);
    }
    if (const int ret = av_frame_copy_props(scratch_.get(), &decoded); ret < 0) throwAvError("copying a picture", ret);
    if (anyChanged) applyChanges(filtered, shown.bgra);
    return *scratch_;
}

// A buffer of our own to write into: a new one while the encoder still holds the last.
void OutputPicture::prepareScratch() {
    if (scratch_->buf[0] != nullptr && av_frame_is_writable(scratch_.get()) != 0) return;
    av_frame_unref(scratch_.get());
    scratch_->format = target_;
    scratch_->width = w_;
    scratch_->height = h_;
    if (const int ret = av_frame_get_buffer(scratch_.get(), 0); ret < 0) throwAvError("allocating a picture", ret);
}

void OutputPicture::convert(const AVFrame& decoded) {
    const auto format = static_cast<AVPixelFormat>(decoded.format);
    SwsContext* scaler = sws_getCachedContext(scaler_.release(), decoded.width, decoded.height, format, w_, h_, target_,
                                              scalerFlags, nullptr, nullptr, nullptr);
    if (scaler == nullptr) {
        throw RunError(std::string("cannot convert pictures of pixel format ") + formatName(format) + " to " +
                       formatName(target_));
    }
    scaler_.reset(scaler);
    setColourDetails(scaler, format, knownSpace(decoded.colorspace), fullRange(format, knownRange(decoded.color_range)),
                     target_, space_, fullRange_);
    sws_scale(scaler, decoded.data, decoded.linesize, 0, decoded.height, scratch_->data, scratch_->linesize);
}

// Bands of rows as high as a chroma sample's footprint, each handled whole or, when none of its
// rows changed, passed over.
void OutputPicture::applyChanges(const host::Frame& filtered, const host::Frame& given) {
    const std::int32_t bandRows = 1 << layout_.chromaShiftY;
    for (std::int32_t first = 0; first < h_; first += bandRows) {
        const std::int32_t end = std::min(h_, first + bandRows);
        bool changed = false;
        for (std::int32_t y = first; y < end; ++y) changed = changed || rowChanged_[static_cast<std::size_t>(y)];
        if (!changed) continue;
        for (std::int32_t y = first; y < end; ++y) {
            const std::uint8_t* after = bgraRow(filtered, y);
            const std::uint8_t* before = bgraRow(given, y);
            PixelChange* row = band_.data() + static_cast<std::size_t>(y - first) * static_cast<std::size_t>(w_);
            for (std::int32_t x = 0; x < w_; ++x, after += 4, before += 4) {
                const bool moved = colourChanged(before, after);
                row[x] = moved ? PixelChange{static_cast<std::int16_t>(after[0] - before[0]),
                                             static_cast<std::int16_t>(after[1] - before[1]),
                                             static_cast<std::int16_t>(after[2] - before[2]), true}
                               : PixelChange{0, 0, 0, false};
            }
        }
        applyBand(first, end);
    }
}

// Moves every sample of rows first ... end - 1 whose footprint holds a changed pixel of band_.
void OutputPicture::applyBand(std::int32_t first, std::int32_t end) {
    for (int c = 0; c < layout_.colours; ++c) {
        const SampleLayout& sample = layout_.colour[static_cast<std::size_t>(c)];
        const int shiftX = c == 0 ? 0 : layout_.chromaShiftX;
        const int shiftY = c == 0 ? 0 : layout_.chromaShiftY;
        const std::int32_t columns = (w_ + (1 << shiftX) - 1) >> shiftX;
        for (std::int32_t sampleRow = first >> shiftY; sampleRow <= (end - 1) >> shiftY; ++sampleRow) {
            const std::int32_t top = std::max(first, sampleRow << shiftY) - first;
            const std::int32_t bottom = std::min(end, (sampleRow + 1) << shiftY) - first;
            std::uint8_t* line = scratch_->data[sample.plane] +
                                 static_cast<std::ptrdiff_t>(sampleRow) * scratch_->linesize[sample.plane] + sample.offset;
            for (std::int32_t column = 0; column < columns; ++column) {
                const std::int32_t left = column << shiftX;
                const std::int32_t right = std::min(w_, (column + 1) << shiftX);
                std::int64_t blue = 0;
                std::int64_t green = 0;
                std::int64_t red = 0;
                bool changed = false;
                for (std::int32_t y = top; y < bottom; ++y) {
                    const PixelChange* p = band_.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w_);
                    for (std::int32_t x = left; x < right; ++x) {
                        blue += p[x].blue;
                        green += p[x].green;
                        red += p[x].red;
                        changed = changed || p[x].changed;
                    }
                }
                if (!changed) continue;
                std::uint8_t* at = line + static_cast<std::ptrdiff_t>(column) * sample.step;
                const int moved = readSample(sample, at) + change_.of(c, blue, green, red, (bottom - top) * (right - left));
                writeSample(sample, at, std::clamp(moved, 0, sample.maximum()));
            }
        }
    }
}

}  // namespace media
