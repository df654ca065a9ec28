// The host's 32-bit BGRA frame and the error every host failure raises, without the plug-in
// interface: what the media and pipeline libraries share with the host.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace host {

class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A 32-bit BGRA frame as the host lays it out: rows of `pitch` bytes, pitch = 4 * w rounded up to
// 16 bytes, so the padding (modulo) is non-zero whenever 4 * w is not a multiple of 16. Rows are in
// memory order, bottom row first, as the host hands a frame to a filter: row(0) is the picture's
// bottom row and pictureRow(0) its top one.
struct Frame {
    std::int32_t w = 0;
    std::int32_t h = 0;
    std::int32_t pitch = 0;
    std::vector<std::uint8_t> bytes;  // h * pitch

    static Frame blank(std::int32_t w, std::int32_t h);  // all bytes zero; Error for a sizeFault
    static std::int32_t pitchFor(std::int32_t w);        // for a w without a sizeFault
    // Why no 32-bit bitmap can describe a w x h frame ("negative size", "too large for a 32-bit
    // bitmap"), or "" when one can.
    static std::string sizeFault(std::int32_t w, std::int32_t h);

    std::uint8_t* row(std::int32_t y) {
        return bytes.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(pitch);
    }
    const std::uint8_t* row(std::int32_t y) const {
        return bytes.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(pitch);
    }
    std::uint8_t* pictureRow(std::int32_t y) { return row(h - 1 - y); }  // y counted from the top
    const std::uint8_t* pictureRow(std::int32_t y) const { return row(h - 1 - y); }
};

}  // namespace host
