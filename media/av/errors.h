// The failures of the media layer. Every one names what failed (a path, a format or encoder name)
// and why, in the media's own words: none names a command-line option or the program. RunError's
// message is complete as it is; the typed errors below also carry their fields, so that the
// command can word them and choose its exit status.
#pragma once

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <utility>

namespace media {

// A time for a message: "2.48 s".
inline std::string secondsText(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f s", seconds);
    return text;
}

// Reading, writing or filtering failed; the message names the file and the reason.
class RunError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// No muxer of this FFmpeg has the name.
struct UnknownFormatName : RunError {
    explicit UnknownFormatName(std::string formatName)
        : RunError(formatName + ": no such file format in this FFmpeg"), name(std::move(formatName)) {}
    std::string name;
};

// No muxer knows the extension of the output's name.
struct UnknownExtension : RunError {
    explicit UnknownExtension(std::string outputPath)
        : RunError(outputPath + ": no known video file format has this name's extension"),
          path(std::move(outputPath)) {}
    std::string path;
};

// The file format, as named (`named`) or as the output path's extension gives it, holds no video.
// `subject` is the name, or the path.
struct FormatWithoutVideo : RunError {
    FormatWithoutVideo(std::string formatSubject, bool byName)
        : RunError(formatSubject + ": this file format holds no video"),
          subject(std::move(formatSubject)),
          named(byName) {}
    std::string subject;
    bool named;
};

// An encoder asked for by name: none has the name, or the one that has it codes no video.
struct UnknownEncoder : RunError {
    UnknownEncoder(std::string encoderName, bool existsForOtherMedia)
        : RunError(encoderName +
                   (existsForOtherMedia ? ": not a video encoder" : ": no such encoder in this FFmpeg")),
          name(std::move(encoderName)),
          notVideo(existsForOtherMedia) {}
    std::string name;
    bool notVideo;
};

// The container's own encoder is not part of this FFmpeg: our encoder for the container (`label`
// and `encoder` set) or, for any other container, any encoder of `codec`.
struct EncoderMissing : RunError {
    EncoderMissing(std::string outputPath, std::string encoderLabel, std::string encoderName,
                   std::string codecName)
        : RunError(outputPath + ": no encoder of this FFmpeg for " +
                   (encoderName.empty() ? codecName : encoderName)),
          path(std::move(outputPath)),
          label(std::move(encoderLabel)),
          encoder(std::move(encoderName)),
          codec(std::move(codecName)) {}
    std::string path;
    std::string label;
    std::string encoder;
    std::string codec;
};

// The encoder refused to start, for FFmpeg's `reason`; `experimental`: it would start once allowed
// experimental code (FFmpeg's "strict" option set to "experimental").
struct EncoderNotOpened : RunError {
    EncoderNotOpened(std::string outputPath, std::string encoderName, std::string why, bool needsExperimental)
        : RunError(outputPath + ": cannot open the " + encoderName + " encoder: " + why),
          path(std::move(outputPath)),
          encoder(std::move(encoderName)),
          reason(std::move(why)),
          experimental(needsExperimental) {}
    std::string path;
    std::string encoder;
    std::string reason;
    bool experimental;
};

// The encoder takes no pixel format that the pictures can be built in.
struct EncoderWithoutWritableFormat : RunError {
    explicit EncoderWithoutWritableFormat(std::string encoderName)
        : RunError("the " + encoderName + " encoder takes no pixel format that can be written"),
          encoder(std::move(encoderName)) {}
    std::string encoder;
};

// Whose option it is.
enum class OptionOwner { encoder, muxer };

// An encoder's or a muxer's option item that is not KEY=VALUE with a key.
struct MalformedOption : RunError {
    MalformedOption(OptionOwner optionOwner, std::string optionItem)
        : RunError(optionItem + ": expected KEY=VALUE"), owner(optionOwner), item(std::move(optionItem)) {}
    OptionOwner owner;
    std::string item;
};

// An encoder or a muxer (`owner`, named `ownerName`) refuses an option: it has no option `key`
// (`reason` empty), or refuses `value`.
struct OptionRefused : RunError {
    OptionRefused(OptionOwner optionOwner, std::string ownerName, std::string optionKey,
                  std::string optionValue, std::string why)
        : RunError("the " + ownerName + (optionOwner == OptionOwner::encoder ? " encoder" : " muxer") +
                   " refuses " + optionKey + "=" + optionValue + (why.empty() ? "" : " (" + why + ")")),
          owner(optionOwner),
          name(std::move(ownerName)),
          key(std::move(optionKey)),
          value(std::move(optionValue)),
          reason(std::move(why)) {}
    OptionOwner owner;
    std::string name;
    std::string key;
    std::string value;
    std::string reason;  // FFmpeg's, for a refused value; empty: no such option
};

// A file is at the output's name and the output was made to keep it.
struct ExistingOutputKept : RunError {
    explicit ExistingOutputKept(std::string outputPath)
        : RunError(outputPath + ": exists already, and is kept"), path(std::move(outputPath)) {}
    std::string path;
};

// An image sequence's pattern has its frame number in a directory's name.
struct FrameNumberInDirectory : RunError {
    explicit FrameNumberInDirectory(std::string sequencePattern)
        : RunError(sequencePattern + ": the frame number belongs in the file name, not in a directory's"),
          pattern(std::move(sequencePattern)) {}
    std::string pattern;
};

// Where damage was reported: in a frame the decoder gave, concealed as best it could; where it
// lost one; or where the demuxer met damaged structure, which may have cost frames.
enum class Damage { concealed, lost, container };

struct DamagedFrame {
    std::int64_t frame = 0;  // the frame's number; for lost and container, that of the frame after it
    double seconds = 0;      // the damaged packet's time, else the frame's
    Damage kind = Damage::concealed;
    std::string reason;  // the decoder's or demuxer's words
};

// "in frame 13 (0.52 s)", "where a frame was lost, before frame 13 (0.52 s)", ...
inline std::string placeText(const DamagedFrame& damage) {
    const char* where = damage.kind == Damage::concealed ? "in frame "
                        : damage.kind == Damage::lost    ? "where a frame was lost, before frame "
                                                         : "in the container, before frame ";
    return where + std::to_string(damage.frame) + " (" + secondsText(damage.seconds) + ")";
}

// Damaged video data in `file`, where `damage` says; nothing decoded past it is trusted.
struct DamagedVideo : RunError {
    DamagedVideo(std::string fileName, DamagedFrame where)
        : RunError(fileName + ": damaged video data (" + where.reason + ") " + placeText(where)),
          file(std::move(fileName)),
          damage(std::move(where)) {}
    std::string file;
    DamagedFrame damage;
};

// An input image sequence whose numbers have a gap, the first missing file `missing`.
struct SequenceGap : RunError {
    SequenceGap(std::string sequence, std::string missingFile)
        : RunError(sequence + ": the numbering has a gap, " + missingFile + " is missing"),
          pattern(std::move(sequence)),
          missing(std::move(missingFile)) {}
    std::string pattern;
    std::string missing;
};

// How a message names a path given as an input or as an output: "-" is standard input, or
// standard output.
inline std::string inputName(const std::string& path) { return path == "-" ? "standard input" : path; }
inline std::string outputName(const std::string& path) { return path == "-" ? "standard output" : path; }

}  // namespace media
