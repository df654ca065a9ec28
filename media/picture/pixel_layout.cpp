/*
 * Turns FFmpeg's pixel format descriptors into the layout that readSample and writeSample work
 * from, and answers two questions from the descriptors' flags. A format is refused at the first
 * property that rules it out, so a returned layout has one or three colour components, each within
 * 16 bits.
 */
#include "media/picture/pixel_layout.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace media {

std::optional<PixelLayout> pixelLayout(AVPixelFormat format) {
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
    constexpr std::uint64_t unwritable = AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_BITSTREAM |
                                         AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_BAYER |
                                         AV_PIX_FMT_FLAG_FLOAT;
    if (desc == nullptr || (desc->flags & unwritable) != 0 || desc->nb_components == 0) return std::nullopt;
    // The flags above do not mark XYZ, whose three components would otherwise pass for YUV.
    if (format == AV_PIX_FMT_XYZ12LE || format == AV_PIX_FMT_XYZ12BE) return std::nullopt;

    PixelLayout layout;
    layout.rgb = (desc->flags & AV_PIX_FMT_FLAG_RGB) != 0;
    // FFmpeg lists alpha last, so leaving it out of the count also keeps it out of the loop below:
    // BGRA gives 3, grey with alpha 1.
    const int withoutAlpha = desc->nb_components - ((desc->flags & AV_PIX_FMT_FLAG_ALPHA) != 0 ? 1 : 0);
    if (withoutAlpha != 1 && withoutAlpha != 3) return std::nullopt;
    layout.colours = withoutAlpha;
    for (int c = 0; c < layout.colours; ++c) {
        const AVComponentDescriptor& comp = desc->comp[c];
        if (comp.shift + comp.depth > 16) return std::nullopt;
        SampleLayout& sample = layout.colour[static_cast<std::size_t>(c)];
        sample.plane = comp.plane;
        sample.step = comp.step;
        // FFmpeg gives a sample within one byte of a big-endian format the offset of the byte before
        // it, and its own line reader and writer add the byte back.
        const bool bigEndianByte = (desc->flags & AV_PIX_FMT_FLAG_BE) != 0 && comp.shift + comp.depth <= 8;
        // In RGB565BE red's listed offset of -1 becomes 0 and blue's 0 becomes 1.
        sample.offset = comp.offset + (bigEndianByte ? 1 : 0);
        sample.shift = comp.shift;
        sample.depth = comp.depth;
        // Decided per component: in RGB565 green (shift 5, depth 6) needs 11 bits and is wide,
        // while red and blue each fit one byte.
        sample.wide = comp.shift + comp.depth > 8;
        sample.bigEndian = (desc->flags & AV_PIX_FMT_FLAG_BE) != 0;
    }
    if (!layout.rgb && layout.colours == 3) {
        layout.chromaShiftX = desc->log2_chroma_w;
        layout.chromaShiftY = desc->log2_chroma_h;
    }
    return layout;
}

bool isRgbFormat(AVPixelFormat format) {
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
    return desc != nullptr && (desc->flags & AV_PIX_FMT_FLAG_RGB) != 0;
}

bool hasAlpha(AVPixelFormat format) {
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
    return desc != nullptr && (desc->flags & AV_PIX_FMT_FLAG_ALPHA) != 0;
}

}  // namespace media
