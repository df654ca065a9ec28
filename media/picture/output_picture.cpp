#include "media/picture/output_picture.h"

#include <algorithm>
#include <cstring>
#include <string>

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

#include "media/av/av_error.h"
#include "media/av/colour_fields.h"
#include "media/av/errors.h"
#include "media/picture/scaler_setup.h"

namespace media {
namespace {

const char* formatName(AVPixelFormat format) {
    const char* name = av_get_pix_fmt_name(format);
    return name != nullptr ? name : "unknown";
}

// Whether `picture` holds the only reference to its buffers, so that writing them changes no other
// picture: a decoded one nothing else shows, or buffers of the builder's own that no picture given
// out holds any longer.
bool isOnlyReference(const FramePtr& picture) { return av_frame_is_writable(picture.get()) != 0; }

}  // namespace

OutputPicture::OutputPicture(std::int32_t w, std::int32_t h, AVPixelFormat target, AVColorSpace space,
                             AVColorRange range, int threads)
    : w_(w),
      h_(h),
      target_(target),
      space_(space),
      fullRange_(fullRange(target, range)),
      layout_(*pixelLayout(target)),
      change_(layout_, space, fullRange_),
      planes_(av_pix_fmt_count_planes(target)),
      threads_(threads),
      bands_((h + bandRows - 1) / bandRows),
      pool_(threads) {
    for (int p = 0; p < planes_; ++p)
        planeRowBytes_[static_cast<std::size_t>(p)] = av_image_get_linesize(target, w, p);
}

FramePtr OutputPicture::build(const host::Frame& filtered, const host::Frame& given, FramePtr decoded) {
    changes_.compare(filtered, given, pool_);
    const bool anyChanged = changes_.any();
    const bool sameShape = decoded->format == target_ && decoded->width == w_ && decoded->height == h_;
    const bool inPlace = sameShape && (!anyChanged || isOnlyReference(decoded));
    if (inPlace) std::erase_if(scratch_, isOnlyReference);
    if (!anyChanged && sameShape) return decoded;

    FramePtr picture = inPlace ? std::move(decoded) : scratchPicture(*decoded);
    if (!sameShape) convert(*decoded, *picture);
    pool_.run(bands_, [&](int band) {
        if (sameShape && !inPlace) copyRows(*decoded, *picture, band);
        applyChanges(filtered, given, *picture, band);
    });
    return picture;
}

std::int32_t OutputPicture::bandFirst(int band) const { return band * bandRows; }
std::int32_t OutputPicture::bandEnd(int band) const { return std::min(h_, (band + 1) * bandRows); }

// A picture with the properties of `decoded` on buffers of our own that no other picture holds.
FramePtr OutputPicture::scratchPicture(const AVFrame& decoded) {
    auto free = std::find_if(scratch_.begin(), scratch_.end(), isOnlyReference);
    if (free == scratch_.end()) {
        FramePtr made = allocateFrame();
        made->format = target_;
        made->width = w_;
        made->height = h_;
        if (const int ret = av_frame_get_buffer(made.get(), 0); ret < 0)
            throwAvError("allocating a picture", ret);
        scratch_.push_back(std::move(made));
        free = scratch_.end() - 1;
    }
    FramePtr picture = referenceTo(**free);
    if (const int ret = av_frame_copy_props(picture.get(), &decoded); ret < 0)
        throwAvError("copying a picture", ret);
    return picture;
}

void OutputPicture::convert(const AVFrame& decoded, AVFrame& out) {
    const auto format = static_cast<AVPixelFormat>(decoded.format);
    if (!scaler_ || decoded.width != fromW_ || decoded.height != fromH_ || format != fromFormat_) {
        scaler_ = makeScaler(decoded.width, decoded.height, format, w_, h_, target_, threads_);
        if (!scaler_) {
            throw RunError(std::string("cannot convert pictures of pixel format ") + formatName(format) +
                           " to " + formatName(target_));
        }
        fromW_ = decoded.width;
        fromH_ = decoded.height;
        fromFormat_ = format;
    }
    setColourDetails(scaler_.get(), format, knownSpace(decoded.colorspace),
                     fullRange(format, knownRange(decoded.color_range)), target_, space_, fullRange_);
    scalePicture(*scaler_, decoded, out);
}

// The band's rows of every plane: for the chroma planes, the sample rows of the band's footprints.
void OutputPicture::copyRows(const AVFrame& decoded, AVFrame& out, int band) const {
    for (int p = 0; p < planes_; ++p) {
        const int shift = p == 1 || p == 2 ? layout_.chromaShiftY : 0;
        const std::int32_t end = band + 1 == bands_ ? AV_CEIL_RSHIFT(h_, shift) : bandEnd(band) >> shift;
        const auto bytes = static_cast<std::size_t>(planeRowBytes_[static_cast<std::size_t>(p)]);
        for (std::int32_t y = bandFirst(band) >> shift; y < end; ++y) {
            std::memcpy(out.data[p] + static_cast<std::ptrdiff_t>(y) * out.linesize[p],
                        decoded.data[p] + static_cast<std::ptrdiff_t>(y) * decoded.linesize[p], bytes);
        }
    }
}

// Within the band, rows as high as a chroma sample's footprint, each passed over when none of its
// rows changed. An unchanged pixel's change is zero, and so is that of a footprint of unchanged
// pixels: every sample of a changed footprint row can be moved alike, and the others keep their
// value.
void OutputPicture::applyChanges(const host::Frame& filtered, const host::Frame& given, AVFrame& out,
                                 int band) const {
    const bool subsampled = layout_.chromaShiftX + layout_.chromaShiftY > 0;
    const int fullComponents = subsampled ? 1 : layout_.colours;
    const std::int32_t footprintRows = 1 << layout_.chromaShiftY;
    std::vector<int> sums;
    for (std::int32_t first = bandFirst(band); first < bandEnd(band); first += footprintRows) {
        const std::int32_t end = std::min(h_, first + footprintRows);
        bool changed = false;
        for (std::int32_t y = first; y < end; ++y) {
            if (!changes_.rowChanged(y)) continue;
            changed = true;
            for (int c = 0; c < fullComponents; ++c)
                moveRow(c, filtered.pictureRow(y), given.pictureRow(y), out, y);
        }
        if (changed && subsampled) moveChroma(filtered, given, out, first, end, sums);
    }
}

namespace {

// How samples are read and written: an 8-bit sample of a byte, a sample of a little-endian
// 2-byte unit, or any layout.
struct ByteSamples {
    static int read(const std::uint8_t* at) { return at[0]; }
    static void write(std::uint8_t* at, int value) { at[0] = static_cast<std::uint8_t>(value); }
};

struct WordSamples {
    static int read(const std::uint8_t* at) { return at[0] | (at[1] << 8); }
    static void write(std::uint8_t* at, int value) {
        at[0] = static_cast<std::uint8_t>(value);
        at[1] = static_cast<std::uint8_t>(value >> 8);
    }
};

struct AnySamples {
    const SampleLayout& layout;
    int read(const std::uint8_t* at) const { return readSample(layout, at); }
    void write(std::uint8_t* at, int value) const { writeSample(layout, at, value); }
};

template <typename Visit>
void withSamples(const SampleLayout& layout, Visit&& visit) {
    if (!layout.wide && layout.shift == 0 && layout.depth == 8) {
        visit(ByteSamples{});
    } else if (layout.wide && !layout.bigEndian && layout.shift == 0) {
        visit(WordSamples{});
    } else {
        visit(AnySamples{layout});
    }
}

std::uint8_t* sampleLine(const AVFrame& picture, const SampleLayout& layout, std::int32_t row) {
    return picture.data[layout.plane] + static_cast<std::ptrdiff_t>(row) * picture.linesize[layout.plane] +
           layout.offset;
}

}  // namespace

// Component c of picture row y, one sample per pixel.
void OutputPicture::moveRow(int c, const std::uint8_t* after, const std::uint8_t* before, AVFrame& out,
                            std::int32_t y) const {
    const SampleLayout& layout = layout_.colour[static_cast<std::size_t>(c)];
    const int maximum = layout.maximum();
    std::uint8_t* at = sampleLine(out, layout, y);
    withSamples(layout, [&](const auto& samples) {
        for (std::int32_t x = 0; x < w_; ++x, after += 4, before += 4, at += layout.step) {
            const int change =
                change_.of(c, after[0] - before[0], after[1] - before[1], after[2] - before[2], 1);
            samples.write(at, std::clamp(samples.read(at) + change, 0, maximum));
        }
    });
}

// The two chroma components of the sample row that picture rows first ... end - 1 make: each sample
// moves by the average change of its footprint.
void OutputPicture::moveChroma(const host::Frame& filtered, const host::Frame& given, AVFrame& out,
                               std::int32_t first, std::int32_t end, std::vector<int>& sums) const {
    const int shiftX = layout_.chromaShiftX;
    const std::int32_t columns = (w_ + (1 << shiftX) - 1) >> shiftX;
    sums.assign(3 * static_cast<std::size_t>(columns), 0);
    for (std::int32_t y = first; y < end; ++y) {
        const std::uint8_t* after = filtered.pictureRow(y);
        const std::uint8_t* before = given.pictureRow(y);
        for (std::int32_t x = 0; x < w_; ++x, after += 4, before += 4) {
            int* sum = sums.data() + 3 * static_cast<std::size_t>(x >> shiftX);
            sum[0] += after[0] - before[0];
            sum[1] += after[1] - before[1];
            sum[2] += after[2] - before[2];
        }
    }
    const std::int32_t sampleRow = first >> layout_.chromaShiftY;
    for (int c = 1; c < 3; ++c) {
        const SampleLayout& layout = layout_.colour[static_cast<std::size_t>(c)];
        const int maximum = layout.maximum();
        std::uint8_t* line = sampleLine(out, layout, sampleRow);
        withSamples(layout, [&](const auto& samples) {
            const int* sum = sums.data();
            for (std::int32_t column = 0; column < columns; ++column, sum += 3) {
                if ((sum[0] | sum[1] | sum[2]) == 0) continue;
                const std::int32_t width = std::min(w_, (column + 1) << shiftX) - (column << shiftX);
                std::uint8_t* at = line + static_cast<std::ptrdiff_t>(column) * layout.step;
                const int change = change_.of(c, sum[0], sum[1], sum[2], (end - first) * width);
                samples.write(at, std::clamp(samples.read(at) + change, 0, maximum));
            }
        });
    }
}

}  // namespace media
