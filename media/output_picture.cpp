/*
 * Makes the picture to encode by moving the decoded picture's samples by what the filter changed,
 * so that untouched areas keep their decoded values instead of passing through BGRA and back.
 * build() marks the changed rows in rowChanged_, fills scratch_ with a copy or a conversion of the
 * decoded picture, and applyChanges() then adds the differences, through moveRow() for components
 * with a sample per pixel and moveChroma() for subsampled ones. rowChanged_ holds for one build()
 * only, and the result refers either to the caller's decoded picture or to scratch_, which the
 * next call may overwrite.
 */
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

}  // namespace

// pixelLayout() must have a layout for `target`, since its result is dereferenced here.
OutputPicture::OutputPicture(std::int32_t w, std::int32_t h, AVPixelFormat target, AVColorSpace space, AVColorRange range)
    : w_(w), h_(h), target_(target), space_(space), fullRange_(fullRange(target, range)), layout_(*pixelLayout(target)),
      change_(layout_, space, fullRange_), scratch_(allocateFrame()), rowChanged_(static_cast<std::size_t>(h)) {}

const AVFrame& OutputPicture::build(const host::Frame& filtered, const SourceFrame& shown) {
    const AVFrame& decoded = *shown.decoded;
    const std::size_t rowBytes = 4 * static_cast<std::size_t>(w_);
    bool anyChanged = false;
    for (std::int32_t y = 0; y < h_; ++y) {
        // The compare takes in the fourth byte of each pixel, which the steps below ignore: a row
        // that differs there alone is marked changed, but its colour differences are all zero.
        const bool changed = std::memcmp(filtered.pictureRow(y), shown.bgra.pictureRow(y), rowBytes) != 0;
        rowChanged_[static_cast<std::size_t>(y)] = changed;
        anyChanged = anyChanged || changed;
    }
    const bool sameShape = decoded.format == target_ && decoded.width == w_ && decoded.height == h_;
    // The decoder's own picture goes on without a copy. When only the shape differs, a converted
    // picture is still needed.
    if (!anyChanged && sameShape) return decoded;

    prepareScratch();
    if (sameShape) {
        if (const int ret = av_frame_copy(scratch_.get(), &decoded); ret < 0) throwAvError("copying a picture", ret);
    } else {
        convert(decoded);
    }
    // av_frame_copy() and the scaler fill in samples only; timestamps and the other properties
    // have to be carried over separately.
    if (const int ret = av_frame_copy_props(scratch_.get(), &decoded); ret < 0) throwAvError("copying a picture", ret);
    if (anyChanged) applyChanges(filtered, shown.bgra);
    return *scratch_;
}

// A buffer of our own to write into: a new one while the encoder still holds the last.
void OutputPicture::prepareScratch() {
    if (scratch_->buf[0] != nullptr && av_frame_is_writable(scratch_.get()) != 0) return;
    av_frame_unref(scratch_.get());
    // av_frame_unref() has reset these fields, and av_frame_get_buffer() sizes the new planes from
    // them. An encoder that still refers to the old buffer keeps it alive.
    scratch_->format = target_;
    scratch_->width = w_;
    scratch_->height = h_;
    if (const int ret = av_frame_get_buffer(scratch_.get(), 0); ret < 0) throwAvError("allocating a picture", ret);
}

void OutputPicture::convert(const AVFrame& decoded) {
    const auto format = static_cast<AVPixelFormat>(decoded.format);
    // sws_getCachedContext() either returns the context it is given or frees it, so scaler_ must
    // let go of it first; otherwise it would free the context a second time.
    SwsContext* scaler = sws_getCachedContext(scaler_.release(), decoded.width, decoded.height, format, w_, h_, target_,
                                              scalerFlags, nullptr, nullptr, nullptr);
    if (scaler == nullptr) {
        throw RunError(std::string("cannot convert pictures of pixel format ") + formatName(format) + " to " +
                       formatName(target_));
    }
    scaler_.reset(scaler);
    // Set for every picture, because a context that is reused for its size and format may have
    // been set for another matrix or range.
    setColourDetails(scaler, format, knownSpace(decoded.colorspace), fullRange(format, knownRange(decoded.color_range)),
                     target_, space_, fullRange_);
    sws_scale(scaler, decoded.data, decoded.linesize, 0, decoded.height, scratch_->data, scratch_->linesize);
}

// Bands of rows as high as a chroma sample's footprint, each passed over when none of its rows
// changed. An unchanged pixel's change is zero, and so is that of a footprint of unchanged
// pixels: every sample of a changed band can be moved alike, and the others keep their value.
void OutputPicture::applyChanges(const host::Frame& filtered, const host::Frame& given) {
    const bool subsampled = layout_.chromaShiftX + layout_.chromaShiftY > 0;
    // With subsampled chroma only component 0 has a sample for each pixel, and the other two are
    // left to moveChroma(). Without it, moveRow() handles every colour component.
    const int fullComponents = subsampled ? 1 : layout_.colours;
    // A vertical shift of 1 gives bands of two rows, so a picture of 5 rows has bands 0-1, 2-3 and
    // a last one of row 4 alone. A shift of 0 gives bands of one row.
    const std::int32_t bandRows = 1 << layout_.chromaShiftY;
    for (std::int32_t first = 0; first < h_; first += bandRows) {
        const std::int32_t end = std::min(h_, first + bandRows);
        bool bandChanged = false;
        for (std::int32_t y = first; y < end; ++y) {
            if (!rowChanged_[static_cast<std::size_t>(y)]) continue;
            bandChanged = true;
            for (int c = 0; c < fullComponents; ++c) moveRow(c, filtered.pictureRow(y), given.pictureRow(y), y);
        }
        // Gets the whole band, unchanged rows included, because they count in the average of each
        // footprint.
        if (bandChanged && subsampled) moveChroma(filtered, given, first, end);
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
    // Bytes 0x34, 0x12 read as 0x1234.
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

// Chooses the way of access once per call, so the visitor's loop is compiled for each kind and
// does not test the layout at every sample. A byte that holds fewer than 8 bits, and a sample
// shifted within its unit, both go to AnySamples.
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
    // The row is widened before the multiplication, so the offset into a large plane does not
    // overflow an int. layout.offset then picks the component where several share a plane.
    return picture.data[layout.plane] + static_cast<std::ptrdiff_t>(row) * picture.linesize[layout.plane] + layout.offset;
}

}  // namespace

// Component c of picture row y, one sample per pixel.
void OutputPicture::moveRow(int c, const std::uint8_t* after, const std::uint8_t* before, std::int32_t y) const {
    const SampleLayout& layout = layout_.colour[static_cast<std::size_t>(c)];
    const int maximum = layout.maximum();
    std::uint8_t* at = sampleLine(*scratch_, layout, y);
    withSamples(layout, [&](const auto& samples) {
        for (std::int32_t x = 0; x < w_; ++x, after += 4, before += 4, at += layout.step) {
            const int change = change_.of(c, after[0] - before[0], after[1] - before[1], after[2] - before[2], 1);
            // Clamped because a sample near the end of its range can be pushed past it: with a
            // maximum of 255, 250 moved by 12 is written as 255 and does not wrap round to 6.
            samples.write(at, std::clamp(samples.read(at) + change, 0, maximum));
        }
    });
}

// The two chroma components of the sample row that picture rows first ... end - 1 make: each sample
// moves by the average change of its footprint.
void OutputPicture::moveChroma(const host::Frame& filtered, const host::Frame& given, std::int32_t first,
                               std::int32_t end) {
    const int shiftX = layout_.chromaShiftX;
    // Rounded up, so that an odd last pixel column gets a sample: a width of 5 with a shift of 1
    // gives 3 columns.
    const std::int32_t columns = (w_ + (1 << shiftX) - 1) >> shiftX;
    footprintSums_.assign(3 * static_cast<std::size_t>(columns), 0);
    for (std::int32_t y = first; y < end; ++y) {
        const std::uint8_t* after = filtered.pictureRow(y);
        const std::uint8_t* before = given.pictureRow(y);
        for (std::int32_t x = 0; x < w_; ++x, after += 4, before += 4) {
            // Three running sums per column, one for each colour byte. With a shift of 1, pixels 2
            // and 3 both add to column 1.
            int* sums = footprintSums_.data() + 3 * static_cast<std::size_t>(x >> shiftX);
            sums[0] += after[0] - before[0];
            sums[1] += after[1] - before[1];
            sums[2] += after[2] - before[2];
        }
    }
    // Exact, since `first` is a multiple of the band's height: row 4 with a shift of 1 is sample
    // row 2.
    const std::int32_t sampleRow = first >> layout_.chromaShiftY;
    for (int c = 1; c < 3; ++c) {
        const SampleLayout& layout = layout_.colour[static_cast<std::size_t>(c)];
        const int maximum = layout.maximum();
        std::uint8_t* line = sampleLine(*scratch_, layout, sampleRow);
        withSamples(layout, [&](const auto& samples) {
            const int* sums = footprintSums_.data();
            for (std::int32_t column = 0; column < columns; ++column, sums += 3) {
                // The OR is zero only when all three sums are, either because nothing changed or
                // because the changes cancel out. The sample then keeps its value.
                if ((sums[0] | sums[1] | sums[2]) == 0) continue;
                // The footprint is cut off at the right edge: at width 5 and shift 1, column 2
                // covers min(5, 6) - 4 = 1 pixel. In a band of two rows its sums are thus averaged
                // over 2 pixels, those of the other columns over 4.
                const std::int32_t width = std::min(w_, (column + 1) << shiftX) - (column << shiftX);
                // Worked out from the column, not stepped along, because the loop passes over
                // columns without a change.
                std::uint8_t* at = line + static_cast<std::ptrdiff_t>(column) * layout.step;
                const int change = change_.of(c, sums[0], sums[1], sums[2], (end - first) * width);
                samples.write(at, std::clamp(samples.read(at) + change, 0, maximum));
            }
        });
    }
}

}  // namespace media
