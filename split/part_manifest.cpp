/*
 * Computes digests that identify an input and a part's video, and keeps them with the run's
 * settings and range in a small text file that can be read back and compared. PacketDigest is the
 * shared hash: fingerprintInput feeds it headers, first packets and sampled bytes,
 * videoPacketDigest the video packets of one file. The result depends on what is added and in
 * which order, so changing what is hashed makes stored manifests disagree with new ones.
 * writeManifest and readManifest must agree on the keys and their number.
 */
#include "split/part_manifest.h"

#include <sys/stat.h>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "media/av/errors.h"
#include "media/files/descriptor_io.h"
#include "media/files/file_descriptor.h"
#include "media/files/output_file.h"
#include "media/read/demuxed_file.h"

namespace split {
namespace {

constexpr int firstPacketsDigested = 8;  // of the input, over all its streams
constexpr int placesDigested = 8;        // of the input's bytes
constexpr std::size_t bytesPerPlace = 4096;
constexpr const char* manifestHeading = "flimmers part manifest 1";

// The stream headers and first packets of the input.
void addStreams(PacketDigest& digest, const std::string& path) {
    media::DemuxedFile file(path, false);
    for (unsigned i = 0; i < file.container->nb_streams; ++i) {
        const AVCodecParameters& par = *file.container->streams[i]->codecpar;
        for (const std::int64_t value :
             {std::int64_t{par.codec_type}, std::int64_t{par.codec_id}, std::int64_t{par.width},
              std::int64_t{par.height}, std::int64_t{par.sample_rate}, std::int64_t{par.format}})
            digest.addValue(value);
        digest.addBytes(par.extradata, static_cast<std::size_t>(std::max(0, par.extradata_size)));
    }
    media::PacketPtr packet = media::allocatePacket();
    // The count is tested before the read, so no packet past the eighth is read; a shorter input
    // just adds fewer.
    for (int n = 0; n < firstPacketsDigested && file.read(*packet); ++n) {
        digest.addValue(packet->stream_index);
        digest.add(*packet);
        av_packet_unref(packet.get());
    }
}

std::string rangeText(const pipeline::FrameRange& range) {
    return std::to_string(range.first) + ":" + std::to_string(range.last);
}

}  // namespace

PacketDigest::PacketDigest() : hash_(nullptr) {
    if (av_hash_alloc(&hash_, "murmur3") < 0) throw std::bad_alloc();
    av_hash_init(hash_);
}

PacketDigest::~PacketDigest() { av_hash_freep(&hash_); }

void PacketDigest::add(const AVPacket& packet) {
    // All four are widened to 64 bits, so each goes in as eight bytes whatever its own type; a
    // missing time is hashed as its marker value.
    for (const std::int64_t value : {packet.pts, packet.dts, packet.duration, std::int64_t{packet.flags}})
        addValue(value);
    addBytes(packet.data, static_cast<std::size_t>(std::max(0, packet.size)));
}

void PacketDigest::addValue(std::int64_t value) {
    // The value goes in as it lies in memory, so digests agree only between machines of the same
    // byte order.
    av_hash_update(hash_, reinterpret_cast<const std::uint8_t*>(&value), sizeof value);
}

void PacketDigest::addBytes(const std::uint8_t* data, std::size_t size) {
    // The count goes first to keep neighbouring runs apart: "ab" then "c" feeds the hash other
    // bytes than "a" then "bc".
    addValue(static_cast<std::int64_t>(size));
    if (size > 0) av_hash_update(hash_, data, size);
}

std::string PacketDigest::hex() {
    char text[2 * AV_HASH_MAX_SIZE + 1] = {};
    av_hash_final_hex(hash_, reinterpret_cast<std::uint8_t*>(text), sizeof text);
    return text;
}

InputFingerprint fingerprintInput(const std::string& path) {
    const media::FileDescriptor file = media::openInput(path);
    struct stat status {};
    if (fstat(file.fd(), &status) != 0) throw media::RunError(path + ": " + std::strerror(errno));
    InputFingerprint fingerprint;
    fingerprint.size = status.st_size;
    fingerprint.modified =
        static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;

    PacketDigest digest;
    addStreams(digest, path);
    std::uint8_t bytes[bytesPerPlace];
    for (int place = 0; place < placesDigested; ++place) {
        // The places start at eighths of the file: 80000 bytes give 0, 10000 and so on up to
        // 70000. Below 32768 bytes the blocks overlap. The buffer is filled before addBytes runs,
        // and a read cut short by the file's end adds just the bytes it got.
        const off_t at = static_cast<off_t>(fingerprint.size * place / placesDigested);
        digest.addBytes(bytes, media::readUpTo(file.fd(), path, bytes, sizeof bytes, at));
    }
    fingerprint.digest = digest.hex();
    return fingerprint;
}

std::string videoPacketDigest(const std::string& path) {
    media::DemuxedFile file(path, false);
    file.keepVideoOnly();
    PacketDigest digest;
    media::PacketPtr packet = media::allocatePacket();
    while (file.read(*packet)) {
        // readPart builds the same digest while it collects frame times, so both must add the same
        // packets in file order for a part to match its manifest.
        if (packet->stream_index == file.video) digest.add(*packet);
        av_packet_unref(packet.get());
    }
    return digest.hex();
}

std::string manifestPath(const std::string& part) { return part + ".manifest"; }

void writeManifest(const std::string& part, const PartManifest& manifest) {
    const std::string path = manifestPath(part);
    std::ostringstream text;
    // One field a line, the key ending at the first space. The text values must hold no line
    // break, since the reader would take the rest for another field.
    text << manifestHeading << "\nversion " << manifest.version << "\ninput-size " << manifest.input.size
         << "\ninput-modified " << manifest.input.modified << "\ninput-digest " << manifest.input.digest
         << "\nsettings " << manifest.settings << "\nrange " << rangeText(manifest.range) << "\npackets "
         << manifest.packets << "\n";
    const std::string bytes = text.str();
    media::OutputFile file(path);
    media::writeAll(file.fd(), path, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    file.commit();
}

std::optional<PartManifest> readManifest(const std::string& part) {
    std::ifstream in(manifestPath(part));
    std::string line;
    // A file that cannot be opened fails the first getline too, so a missing manifest and a
    // foreign file both end here.
    if (!std::getline(in, line) || line != manifestHeading) return std::nullopt;
    PartManifest manifest;
    int fields = 0;
    for (; std::getline(in, line); ++fields) {
        const auto space = line.find(' ');
        if (space == std::string::npos) return std::nullopt;
        const std::string key = line.substr(0, space);
        const std::string value = line.substr(space + 1);
        std::istringstream number(value);
        char colon = 0;
        if (key == "version") {
            manifest.version = value;
        } else if (key == "input-size") {
            number >> manifest.input.size;
        } else if (key == "input-modified") {
            number >> manifest.input.modified;
        } else if (key == "input-digest") {
            manifest.input.digest = value;
        } else if (key == "settings") {
            manifest.settings = value;
        } else if (key == "range") {
            // For "40:59" this reads 40, the colon, then 59; colon stays 0 when the text ends
            // early, which the next line rejects.
            number >> manifest.range.first >> colon >> manifest.range.last;
            if (colon != ':') return std::nullopt;
        } else if (key == "packets") {
            manifest.packets = value;
        } else {
            return std::nullopt;
        }
        // Text fields leave the stream unread, so it can fail only for the sizes, times and
        // ranges.
        if (number.fail()) return std::nullopt;
    }
    // Seven is the number of lines writeManifest puts after the heading, so a manifest cut off
    // between lines is rejected. A new field needs this count, the writer and the key list above
    // changed together.
    if (fields != 7) return std::nullopt;
    return manifest;
}

std::vector<std::string> manifestDifferences(const PartManifest& found, const PartManifest& expected) {
    std::vector<std::string> differences;
    if (!(found.input == expected.input)) {
        std::string what;
        // Joins the names of the differing fields with commas: a changed size and digest give
        // "size, content".
        const auto add = [&what](bool differs, const char* name) {
            if (differs) what += (what.empty() ? "" : ", ") + std::string(name);
        };
        add(found.input.size != expected.input.size, "size");
        add(found.input.modified != expected.input.modified, "modification time");
        add(found.input.digest != expected.input.digest, "content");
        differences.push_back("made from another input, or from the input before it was replaced (" + what +
                              " not the same)");
    }
    if (found.settings != expected.settings)
        differences.push_back("made with other settings (" + found.settings + ", not " + expected.settings +
                              ")");
    if (found.version != expected.version)
        differences.push_back("made by flimmers " + found.version + ", not " + expected.version);
    if (found.range.first != expected.range.first || found.range.last != expected.range.last)
        differences.push_back("made for range " + rangeText(found.range) + ", not " +
                              rangeText(expected.range));
    if (found.packets != expected.packets)
        differences.push_back("its video packets are not those it was written with (damaged since)");
    return differences;
}

}  // namespace split
