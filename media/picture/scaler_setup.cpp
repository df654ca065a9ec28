/*
 * Makes, configures and runs the swscale contexts that convert pictures, and presents host frames
 * to them as BGRA pictures. A context comes from makeScaler, gets its matrices and ranges from
 * setColourDetails and then runs in scalePicture, so colour details must be set before the
 * pictures they apply to.
 */
#include "media/picture/scaler_setup.h"

extern "C" {
#include <libavutil/cpu.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

#include "media/av/av_error.h"
#include "media/picture/pixel_layout.h"

namespace media {

const char* pixelFormatName(AVPixelFormat format) {
    const char* name = av_get_pix_fmt_name(format);
    return name != nullptr ? name : "unknown";
}

int pictureThreads() { return av_cpu_count(); }

// The YUVJ formats are full range by definition, which outweighs `range`; for the others an
// unspecified range counts as limited.
bool fullRange(AVPixelFormat format, AVColorRange range) {
    switch (format) {
        case AV_PIX_FMT_YUVJ411P:
        case AV_PIX_FMT_YUVJ420P:
        case AV_PIX_FMT_YUVJ422P:
        case AV_PIX_FMT_YUVJ440P:
        case AV_PIX_FMT_YUVJ444P: return true;
        default: return range == AVCOL_RANGE_JPEG;
    }
}

void setColourDetails(SwsContext* scaler, AVPixelFormat from, AVColorSpace fromSpace, bool fromFull,
                      AVPixelFormat to, AVColorSpace toSpace, bool toFull) {
    const bool fromRgb = isRgbFormat(from);
    const bool toRgb = isRgbFormat(to);
    if (fromRgb && toRgb) return;
    // An RGB side takes the other side's matrix, which the scaler reads for the YUV side alone.
    const AVColorSpace fromMatrix = fromRgb ? toSpace : fromSpace;
    const AVColorSpace toMatrix = toRgb ? fromSpace : toSpace;
    // An RGB side is passed as full range whatever its flag says. The last three values leave the
    // picture's brightness, contrast and saturation alone: 0 is no offset, and 1 << 16 is a factor
    // of 1.0 in 16.16 fixed point.
    sws_setColorspaceDetails(scaler, sws_getCoefficients(fromMatrix), fromRgb || fromFull ? 1 : 0,
                             sws_getCoefficients(toMatrix), toRgb || toFull ? 1 : 0, 0, 1 << 16, 1 << 16);
}

ScalerPtr makeScaler(int fromW, int fromH, AVPixelFormat from, int toW, int toH, AVPixelFormat to,
                     int threads) {
    // Refused before a context is made: a threaded context that fails to start leaks its slices'.
    if (sws_isSupportedInput(from) == 0 || sws_isSupportedOutput(to) == 0) return nullptr;
    ScalerPtr scaler(sws_alloc_context());
    if (!scaler) throw std::bad_alloc();
    SwsContext* s = scaler.get();
    // sws_init_context builds the context from these options, so they must all be set before it.
    // On a null return ScalerPtr frees the context.
    const bool set =
        av_opt_set_int(s, "srcw", fromW, 0) >= 0 && av_opt_set_int(s, "srch", fromH, 0) >= 0 &&
        av_opt_set_int(s, "src_format", from, 0) >= 0 && av_opt_set_int(s, "dstw", toW, 0) >= 0 &&
        av_opt_set_int(s, "dsth", toH, 0) >= 0 && av_opt_set_int(s, "dst_format", to, 0) >= 0 &&
        av_opt_set_int(s, "sws_flags", scalerFlags, 0) >= 0 && av_opt_set_int(s, "threads", threads, 0) >= 0;
    if (!set || sws_init_context(s, nullptr, nullptr) < 0) return nullptr;
    return scaler;
}

void scalePicture(SwsContext& scaler, const AVFrame& from, AVFrame& to) {
    if (const int ret = sws_scale_frame(&scaler, &to, &from); ret < 0)
        throwAvError("converting a picture", ret);
}

FramePtr bgraPicture(const host::Frame& frame) {
    FramePtr picture = allocateFrame();
    // The buffer only lends the frame's bytes: freeing it leaves them to the frame.
    auto* bytes = const_cast<std::uint8_t*>(frame.bytes.data());
    // Since the free callback does nothing, the picture and every reference to it must be gone
    // before `frame` is.
    picture->buf[0] = av_buffer_create(
        bytes, frame.bytes.size(), [](void*, std::uint8_t*) {}, nullptr, 0);
    if (picture->buf[0] == nullptr) throw std::bad_alloc();
    picture->format = AV_PIX_FMT_BGRA;
    picture->width = frame.w;
    picture->height = frame.h;
    // Row 0 is the top row, and the negative line size makes each row further down start one pitch
    // earlier in memory: with a pitch of 400, row 2 begins 800 bytes before row 0.
    picture->data[0] = const_cast<std::uint8_t*>(frame.pictureRow(0));
    picture->linesize[0] = -frame.pitch;
    return picture;
}

}  // namespace media
