// The picture an encoder gets for one filtered frame: the decoded input picture that the frame
// shows, converted to the encoder's pixel format and the stream's size where it has another, with
// the filter's change applied where the filter changed pixels. A sample moves when its pixel
// changed, or for subsampled chroma when any pixel of its footprint did, by the change between
// the BGRA frame the filter was given and the one it returned, carried to the sample's own depth
// (so a 10-bit sample keeps its low bits); every other sample is the decoded picture's own. Alpha
// is always the decoded picture's: the filter decides nothing about the spare byte. The frames
// are compared once, row by row (FrameChanges), so a row the filter left alone costs one compare.
// The compare, the copy and the change are shared out in bands of rows among a few threads; every
// sample is written by one band alone, so the picture is the same for any number of threads. A
// decoded picture of the target's shape that nothing else refers to takes the change in its own
// samples, which gives the same picture as a copy would and costs none.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "host/frame.h"
#include "media/av/av_handles.h"
#include "media/picture/band_pool.h"
#include "media/picture/colour_change.h"
#include "media/picture/frame_changes.h"
#include "media/picture/pixel_layout.h"

namespace media {

class OutputPicture {
public:
    // `target` must have a pixelLayout; `space` and `range` describe the encoded stream. The work
    // runs on `threads` threads.
    OutputPicture(std::int32_t w, std::int32_t h, AVPixelFormat target, AVColorSpace space,
                  AVColorRange range, int threads);

    // The picture for `filtered`, the filter's output for the decoded picture `decoded`, which the
    // filter was given as the BGRA frame `given`; it carries the decoded picture's properties. It
    // is `decoded` itself when that has the target's format and size and either the filter left
    // every pixel alone or it is the only reference to its buffers (the change is then written
    // into them); otherwise buffers of the builder's own, used again once every picture given out
    // with them is gone.
    FramePtr build(const host::Frame& filtered, const host::Frame& given, FramePtr decoded);
    // Where the last build found the filter's change, from its one compare of the two frames.
    const FrameChanges& changes() const { return changes_; }

private:
    // Band `band` holds picture rows bandFirst ... bandEnd - 1; its first row begins a footprint.
    std::int32_t bandFirst(int band) const;
    std::int32_t bandEnd(int band) const;
    FramePtr scratchPicture(const AVFrame& decoded);
    void convert(const AVFrame& decoded, AVFrame& out);
    void copyRows(const AVFrame& decoded, AVFrame& out, int band) const;
    void applyChanges(const host::Frame& filtered, const host::Frame& given, AVFrame& out, int band) const;
    void moveRow(int c, const std::uint8_t* after, const std::uint8_t* before, AVFrame& out,
                 std::int32_t y) const;
    void moveChroma(const host::Frame& filtered, const host::Frame& given, AVFrame& out, std::int32_t first,
                    std::int32_t end, std::vector<int>& sums) const;

    std::int32_t w_;
    std::int32_t h_;
    AVPixelFormat target_;
    AVColorSpace space_;
    bool fullRange_;
    PixelLayout layout_;
    ColourChange change_;
    int planes_;
    std::array<int, 4> planeRowBytes_{};
    int threads_;
    int bands_;
    BandPool pool_;
    // Buffers of the target's shape (no properties of a picture), each free again once it is the
    // only reference to them; as many as the pictures given out and still held at once. A picture
    // built without them lets the free ones go.
    std::vector<FramePtr> scratch_;
    ScalerPtr scaler_;
    // What scaler_ was made for: the decoded picture's size and format.
    int fromW_ = 0;
    int fromH_ = 0;
    int fromFormat_ = AV_PIX_FMT_NONE;
    FrameChanges changes_;
};

}  // namespace media
