// The colour fields of FFmpeg's records hold whatever number a file gives, which need not be one
// of the enumeration's values, and loading such a field as its enum type is undefined behaviour
// in C++. These read a field's bytes as an int and give the value when FFmpeg knows it, or
// "unspecified".
#pragma once

extern "C" {
#include <libavutil/pixfmt.h>
}

namespace media {

AVColorRange knownRange(const AVColorRange& field);
AVColorSpace knownSpace(const AVColorSpace& field);
AVColorPrimaries knownPrimaries(const AVColorPrimaries& field);
AVColorTransferCharacteristic knownTransfer(const AVColorTransferCharacteristic& field);

}  // namespace media
