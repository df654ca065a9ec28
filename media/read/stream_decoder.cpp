/*
 * Chooses and opens the decoder for a video stream, and fills gaps in the stream's description
 * from a decoded picture. What the description already says wins over the picture, except for the
 * pixel format, which the picture decides. A decoder that cannot be found, set up or opened ends
 * in an exception, and the half-made context is freed on the way out.
 */
#include "media/read/stream_decoder.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavutil/frame.h>
}

#include "media/av/av_error.h"
#include "media/av/colour_fields.h"
#include "media/av/errors.h"

namespace media {
namespace {

bool hasAlphaChannel(const AVStream& stream) {
    const AVDictionaryEntry* mode = av_dict_get(stream.metadata, "alpha_mode", nullptr, 0);
    return stream.codecpar->codec_id == AV_CODEC_ID_VP9 && mode != nullptr &&
           std::strcmp(mode->value, "1") == 0;
}

const AVCodec* decoderFor(const AVStream& stream) {
    if (hasAlphaChannel(stream)) {
        // An FFmpeg built without libvpx has no decoder of this name; the stream then falls
        // through to the default VP9 decoder instead of failing.
        if (const AVCodec* withAlpha = avcodec_find_decoder_by_name("libvpx-vp9"); withAlpha != nullptr)
            return withAlpha;
    }
    return avcodec_find_decoder(stream.codecpar->codec_id);
}

// Frame side data that has a stream side data of the same layout.
struct SideDataPair {
    AVFrameSideDataType frame;
    AVPacketSideDataType stream;
};
constexpr SideDataPair streamSideData[] = {
    {AV_FRAME_DATA_MASTERING_DISPLAY_METADATA, AV_PKT_DATA_MASTERING_DISPLAY_METADATA},
    {AV_FRAME_DATA_CONTENT_LIGHT_LEVEL, AV_PKT_DATA_CONTENT_LIGHT_LEVEL},
    {AV_FRAME_DATA_DISPLAYMATRIX, AV_PKT_DATA_DISPLAYMATRIX},
};

}  // namespace

CodecContext openDecoder(const std::string& name, const AVStream& stream, int threads) {
    const AVCodec* codec = decoderFor(stream);
    if (codec == nullptr)
        throw RunError(name + ": no decoder for video codec " + avcodec_get_name(stream.codecpar->codec_id));
    CodecContext decoder(avcodec_alloc_context3(codec));
    if (!decoder) throw std::bad_alloc();
    if (const int ret = avcodec_parameters_to_context(decoder.get(), stream.codecpar); ret < 0)
        throwAvError(name, ret);
    decoder->pkt_timebase = stream.time_base;
    // Read by avcodec_open2() when it sets up its threads, so it has to be set before the open.
    decoder->thread_count = threads;
    // Frame threads copy the opaque pointer: their log lines can be told as this decoder's.
    decoder->opaque = decoder.get();
    if (const int ret = avcodec_open2(decoder.get(), codec, nullptr); ret < 0)
        throwAvError(name + ": cannot open the " + codec->name + " decoder", ret);
    return decoder;
}

void addFirstPictureFacts(const AVFrame& picture, VideoFormat& format) {
    format.sourcePixelFormat = static_cast<AVPixelFormat>(picture.format);
    // A progressive first picture leaves the order unknown; an interlaced one settles it for the
    // whole format, AV_FIELD_TT when its top field comes first, otherwise AV_FIELD_BB.
    if (format.fieldOrder == AV_FIELD_UNKNOWN && picture.interlaced_frame != 0)
        format.fieldOrder = picture.top_field_first != 0 ? AV_FIELD_TT : AV_FIELD_BB;
    if (format.chromaLocation == AVCHROMA_LOC_UNSPECIFIED) format.chromaLocation = picture.chroma_location;
    if (format.range == AVCOL_RANGE_UNSPECIFIED) format.range = knownRange(picture.color_range);
    if (format.space == AVCOL_SPC_UNSPECIFIED) format.space = knownSpace(picture.colorspace);
    if (format.primaries == AVCOL_PRI_UNSPECIFIED) format.primaries = knownPrimaries(picture.color_primaries);
    if (format.transfer == AVCOL_TRC_UNSPECIFIED) format.transfer = knownTransfer(picture.color_trc);
    for (const SideDataPair& pair : streamSideData) {
        const AVFrameSideData* item = av_frame_get_side_data(&picture, pair.frame);
        // An entry of the same type from the stream is kept, so the frame does not add a second
        // one.
        const bool known =
            std::any_of(format.sideData.begin(), format.sideData.end(),
                        [&pair](const StreamSideData& own) { return own.type == pair.stream; });
        if (item == nullptr || known) continue;
        // The bytes are copied because the side data belongs to the picture and goes when the
        // picture is unreferenced.
        format.sideData.push_back(
            {pair.stream, std::vector<std::uint8_t>(item->data, item->data + item->size)});
    }
}

}  // namespace media
