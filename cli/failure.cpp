#include "cli/failure.h"

#include <new>
#include <optional>

#include "cli/usage_error.h"
#include "media/av/errors.h"
#include "pipeline/plan.h"
#include "split/part_joiner.h"
#include "tune/tune_server.h"

namespace cli {
namespace {

// The media's requests refused, worded as the options that made them.
std::optional<Failure> outputFailure(const std::exception& error) {
    if (const auto* e = dynamic_cast<const media::UnknownFormatName*>(&error))
        return Failure{"--format " + e->name + ": no such file format in this FFmpeg", true};
    if (const auto* e = dynamic_cast<const media::FormatWithoutVideo*>(&error))
        return Failure{(e->named ? "--format " : "") + e->subject + ": this file format holds no video",
                       true};
    if (const auto* e = dynamic_cast<const media::UnknownExtension*>(&error))
        return Failure{e->path + ": no known video file format has this name's extension", true};
    if (const auto* e = dynamic_cast<const media::UnknownEncoder*>(&error)) {
        return Failure{"--codec " + e->name +
                           (e->notVideo ? ": not a video encoder" : ": no such encoder in this FFmpeg"),
                       true};
    }
    if (const auto* e = dynamic_cast<const media::EncoderMissing*>(&error)) {
        if (e->encoder.empty())
            return Failure{e->path + ": this FFmpeg has no encoder for " + e->codec +
                           "; choose one with --codec"};
        return Failure{e->path + ": the " + e->label + " encoder " + e->encoder +
                       " is not part of this FFmpeg; choose another with --codec"};
    }
    if (const auto* e = dynamic_cast<const media::EncoderWithoutWritableFormat*>(&error))
        return Failure{"the " + e->encoder + " encoder takes no pixel format that flimmers can write"};
    if (const auto* e = dynamic_cast<const media::MalformedEncoderOption*>(&error))
        return Failure{"--encoder-option " + e->item + ": expected KEY=VALUE", true};
    if (const auto* e = dynamic_cast<const media::EncoderOptionRefused*>(&error)) {
        if (e->reason.empty())
            return Failure{"--encoder-option " + e->key + ": not an option of the " + e->encoder + " encoder",
                           true};
        return Failure{"--encoder-option " + e->key + "=" + e->value + ": the " + e->encoder +
                           " encoder does not take this value (" + e->reason + ")",
                       true};
    }
    if (const auto* e = dynamic_cast<const media::ExistingOutputKept*>(&error))
        return Failure{e->path + ": exists already, and is kept (--no-overwrite)"};
    if (const auto* e = dynamic_cast<const media::FrameNumberInDirectory*>(&error))
        return Failure{e->pattern + ": the frame number belongs in the file name, not in a directory's",
                       true};
    return std::nullopt;
}

// A run's and a join's failures that name the options of the run.
std::optional<Failure> runFailure(const std::exception& error) {
    if (const auto* e = dynamic_cast<const pipeline::InputNotSeekable*>(&error))
        return Failure{"--jobs takes a raw input file readable at any frame; " + e->name + " is not", true};
    if (const auto* e = dynamic_cast<const pipeline::RangePastInput*>(&error)) {
        return Failure{"--frames " + std::to_string(e->range.first) + ":" + std::to_string(e->range.last) +
                       ": the input has " + std::to_string(e->inputFrames) +
                       " frames, none of them in this range"};
    }
    if (const auto* e = dynamic_cast<const tune::ListenFailed*>(&error)) {
        return Failure{"--bind/--port " + e->address +
                       ": cannot listen there (the port is in use, or the address is not this machine's)"};
    }
    if (const auto* e = dynamic_cast<const split::UntimedPart*>(&error))
        return Failure{e->path + ": a video packet without a time; not a part written by flimmers --frames"};
    return std::nullopt;
}

}  // namespace

Failure failureOf(const std::exception& error) {
    if (dynamic_cast<const UsageError*>(&error) != nullptr) return Failure{error.what(), true};
    if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr) return Failure{"out of memory"};
    if (std::optional<Failure> worded = outputFailure(error)) return *worded;
    if (std::optional<Failure> worded = runFailure(error)) return *worded;
    return Failure{error.what()};
}

}  // namespace cli
