/*
 * Reads a colour field as a plain number and turns it into its enum type only after a range check,
 * then tests for a name; the four functions share this through one template.
 */
#include "media/av/colour_fields.h"

#include <cstring>

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace media {
namespace {

// The value when it lies below `count` and FFmpeg has a name for it (the enumerations have gaps).
template <typename Enum>
Enum known(const Enum& field, int count, const char* (*name)(Enum), Enum unspecified) {
    // The copy below fills the int exactly only when the enum has its size.
    static_assert(sizeof(Enum) == sizeof(int));
    int value = 0;
    std::memcpy(&value, &field, sizeof value);
    if (value < 0 || value >= count) return unspecified;
    const auto candidate = static_cast<Enum>(value);
    // A primaries value of 15 is below the count but falls in a gap without a name, so it comes
    // back as unspecified.
    return name(candidate) != nullptr ? candidate : unspecified;
}

}  // namespace

AVColorRange knownRange(const AVColorRange& field) {
    return known(field, AVCOL_RANGE_NB, av_color_range_name, AVCOL_RANGE_UNSPECIFIED);
}

AVColorSpace knownSpace(const AVColorSpace& field) {
    return known(field, AVCOL_SPC_NB, av_color_space_name, AVCOL_SPC_UNSPECIFIED);
}

AVColorPrimaries knownPrimaries(const AVColorPrimaries& field) {
    return known(field, AVCOL_PRI_NB, av_color_primaries_name, AVCOL_PRI_UNSPECIFIED);
}

AVColorTransferCharacteristic knownTransfer(const AVColorTransferCharacteristic& field) {
    return known(field, AVCOL_TRC_NB, av_color_transfer_name, AVCOL_TRC_UNSPECIFIED);
}

}  // namespace media
