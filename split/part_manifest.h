// What a part of a split run is, written beside it as PART.manifest once the part is in place, so
// that a part without one is no finished part: the input it was filtered from (a fingerprint),
// the settings line, its range, the flimmers that made it and a digest of its own video packets.
// Join and submit compare a part's manifest with what it should be before they take the part.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/packet.h>
#include <libavutil/hash.h>
}

#include "pipeline/range_source.h"

namespace split {

// An input file as it is now: its size and modification time, and a digest (PacketDigest) of its
// streams' headers (codec parameters and extra data), its first packets and its bytes at eight
// evenly spaced places. Another film, or the same one written again, gives another fingerprint.
struct InputFingerprint {
    std::int64_t size = 0;
    std::int64_t modified = 0;  // nanoseconds since the epoch
    std::string digest;         // hexadecimal
    bool operator==(const InputFingerprint&) const = default;
};

// Throws media::RunError naming the file when it cannot be read.
InputFingerprint fingerprintInput(const std::string& path);

// A 128-bit MurmurHash3 digest of packets, each taken with its times, flags and bytes, in the
// order added, and of any other values and bytes added between them: fast, and made to catch
// damage and mix-ups, not forgery.
class PacketDigest {
public:
    PacketDigest();
    ~PacketDigest();
    PacketDigest(const PacketDigest&) = delete;
    PacketDigest& operator=(const PacketDigest&) = delete;
    void add(const AVPacket& packet);
    void addValue(std::int64_t value);
    void addBytes(const std::uint8_t* data, std::size_t size);  // and their count
    std::string hex();                                          // of everything added; once

private:
    AVHashContext* hash_;
};

// The digest of the video packets of the file at `path`. Throws media::RunError naming it.
std::string videoPacketDigest(const std::string& path);

struct PartManifest {
    std::string version;  // of the flimmers that wrote the part
    InputFingerprint input;
    std::string settings;  // the settings line of the run, with its encoding options
    pipeline::FrameRange range;
    std::string packets;  // videoPacketDigest of the part
};

// Where the manifest of `part` is.
std::string manifestPath(const std::string& part);

// Writes the manifest of `part` (under a temporary name, renamed into place). Throws
// media::RunError naming the manifest.
void writeManifest(const std::string& part, const PartManifest& manifest);

// The manifest of `part`; none when there is no such file or it is no manifest.
std::optional<PartManifest> readManifest(const std::string& part);

// Each way `found` is not `expected`, as words: "made from another input (its size and digest
// differ)", "made with other settings (A, not B)", "made by flimmers 1.0, not 1.1", "holds range
// 0:9, not 0:19", "its packets are not those it was written with (damaged since)"; empty when
// they agree.
std::vector<std::string> manifestDifferences(const PartManifest& found, const PartManifest& expected);

}  // namespace split
