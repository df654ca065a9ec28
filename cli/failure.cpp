/*
 * Turns an exception into the Failure shown to the user, worded in terms of the command line. The
 * layers below throw typed exceptions that carry facts such as a name, a path or a reason, and the
 * option names are added here. failureOf tries the general cases, then outputFailure, then
 * runFailure; each of these two returns nothing for a type it does not know, and the exception's
 * own text is the last resort. The flag set for a UsageError is also set for many refusals that a
 * differently worded command would avoid.
 */
#include "cli/failure.h"

#include <filesystem>
#include <new>
#include <optional>

#include "cli/messages.h"
#include "cli/usage_error.h"
#include "media/av/errors.h"
#include "pipeline/plan.h"
#include "split/join_limits.h"
#include "split/part_joiner.h"
#include "tune/tune_server.h"

namespace cli {
namespace {

// The option that passes an encoder's or a muxer's options, with the space before its value.
std::string optionNamed(media::OptionOwner owner) {
    // The trailing space lets callers append the option's text directly, as in "--muxer-option
    // abc: expected KEY=VALUE".
    return owner == media::OptionOwner::encoder ? "--encoder-option " : "--muxer-option ";
}

// The media's requests refused, worded as the options that made them.
std::optional<Failure> outputFailure(const std::exception& error) {
    // A dynamic_cast to a pointer gives null for another type, so each test falls through to the
    // next. The exception must arrive by reference, since a copy as std::exception would lose its
    // type and fields.
    if (const auto* e = dynamic_cast<const media::UnknownFormatName*>(&error))
        return Failure{"--format " + e->name + ": no such file format in this FFmpeg", true};
    if (const auto* e = dynamic_cast<const media::FormatWithoutVideo*>(&error))
        return Failure{(e->named ? "--format " : "") + e->subject + ": this file format holds no video",
                       true};
    if (const auto* e = dynamic_cast<const media::UnknownExtension*>(&error)) {
        // The extension includes its dot: "clip.xyz" gives ".xyz", while "clip" gives an empty
        // string, as does a name such as ".clip" whose only dot comes first. The empty case gets
        // its own advice, with the user's own path completed as an example.
        const std::string extension = std::filesystem::path(e->path).extension().string();
        if (extension.empty()) {
            return Failure{e->path + ": the name has no extension to choose the file format by; add one (" +
                               e->path + ".mkv) or name the format with --format NAME",
                           true};
        }
        return Failure{e->path + ": no file format of this FFmpeg has the extension " + extension +
                           "; name the format with --format NAME",
                       true};
    }
    if (const auto* e = dynamic_cast<const media::UnknownEncoder*>(&error)) {
        return Failure{"--codec " + e->name +
                           (e->notVideo ? ": not a video encoder" : ": no such encoder in this FFmpeg"),
                       true};
    }
    if (const auto* e = dynamic_cast<const media::EncoderMissing*>(&error)) {
        // An empty encoder name means that there is none to suggest for this codec; otherwise the
        // message names the particular encoder that this FFmpeg lacks.
        if (e->encoder.empty())
            return Failure{e->path + ": this FFmpeg has no encoder for " + e->codec +
                           "; choose one with --codec"};
        return Failure{e->path + ": the " + e->label + " encoder " + e->encoder +
                       " is not part of this FFmpeg; choose another with --codec"};
    }
    if (const auto* e = dynamic_cast<const media::EncoderNotOpened*>(&error)) {
        // Tested before the general message, because this refusal has a remedy to offer in
        // --allow-experimental.
        if (e->experimental) {
            // FFmpeg's reason names its own command's option then, which flimmers does not take.
            const bool ownOption = e->reason.find("-strict") != std::string::npos;
            // FFmpeg's reason is appended in brackets unless it mentions "-strict", which would
            // point the user to an option that does not exist here.
            return Failure{e->path + ": the " + e->encoder +
                           " encoder is experimental, or is with these options; allow it with "
                           "--allow-experimental" +
                           (ownOption ? std::string() : " (FFmpeg: " + e->reason + ")")};
        }
        return Failure{e->path + ": the " + e->encoder + " encoder cannot start (FFmpeg: " + e->reason + ")"};
    }
    if (const auto* e = dynamic_cast<const media::EncoderWithoutWritableFormat*>(&error))
        return Failure{"the " + e->encoder + " encoder takes no pixel format that flimmers can write"};
    if (const auto* e = dynamic_cast<const media::MalformedOption*>(&error))
        return Failure{optionNamed(e->owner) + e->item + ": expected KEY=VALUE", true};
    if (const auto* e = dynamic_cast<const media::OptionRefused*>(&error)) {
        const bool encoder = e->owner == media::OptionOwner::encoder;
        const std::string option = optionNamed(e->owner);
        // Begins with a space because it is joined straight onto "the" in both messages.
        const std::string owner = " " + e->name + (encoder ? " encoder" : " muxer");
        // An empty reason stands for a key that the encoder or muxer does not know, so the value
        // is left out. With a reason, the key was accepted and the value refused, and the message
        // shows KEY=VALUE together with that reason.
        if (e->reason.empty()) return Failure{option + e->key + ": not an option of the" + owner, true};
        return Failure{option + e->key + "=" + e->value + ": the" + owner + " does not take this value (" +
                           e->reason + ")",
                       true};
    }
    if (const auto* e = dynamic_cast<const media::ExistingOutputKept*>(&error))
        return Failure{e->path + ": exists already, and is kept (--no-overwrite)"};
    if (const auto* e = dynamic_cast<const media::FrameNumberInDirectory*>(&error))
        return Failure{e->pattern + ": the frame number belongs in the file name, not in a directory's",
                       true};
    // Not one of the output's failures; failureOf goes on to runFailure.
    return std::nullopt;
}

// A run's and a join's failures that name the options of the run.
std::optional<Failure> runFailure(const std::exception& error) {
    if (const auto* e = dynamic_cast<const pipeline::InputNotSeekable*>(&error))
        return Failure{"--jobs takes a raw input file readable at any frame; " + e->name + " is not", true};
    if (const auto* e = dynamic_cast<const pipeline::RangePastInput*>(&error)) {
        // Both ends are printed in the FIRST:LAST form, from the range held in the exception.
        return Failure{"--frames " + std::to_string(e->range.first) + ":" + std::to_string(e->range.last) +
                       ": the input has " + counted(e->inputFrames, "frame") +
                       ", none of them in this range"};
    }
    // Frames count from 0, so an input of 100 frames has 99 as its last; the message says so
    // because asking for frame 100 is an easy slip.
    if (const auto* e = dynamic_cast<const pipeline::ComparePastInput*>(&error)) {
        return Failure{"--compare " + std::to_string(e->frame) + ": the input has " +
                       counted(e->inputFrames, "frame") + ", counted from 0"};
    }
    // For gaps and damaged video the exception's own text already says what is wrong. Only its
    // type is needed, to add the option that lets the run go on.
    if (dynamic_cast<const media::SequenceGap*>(&error) != nullptr)
        return Failure{std::string(error.what()) + " (--allow-gaps reads on across gaps)"};
    if (dynamic_cast<const media::DamagedVideo*>(&error) != nullptr)
        return Failure{std::string(error.what()) + "; nothing was written (--salvage goes on past it)"};
    if (const auto* e = dynamic_cast<const tune::ListenFailed*>(&error)) {
        return Failure{"--bind/--port " + e->address +
                       ": cannot listen there (the port is in use, or the address is not this machine's)"};
    }
    if (const auto* e = dynamic_cast<const split::UntimedPart*>(&error))
        return Failure{e->path + ": a video packet without a time; not a part written by flimmers --frames"};
    if (const auto* e = dynamic_cast<const split::UnjoinableOutput*>(&error)) {
        // Two different remedies: where frames depend on one another, a codec of independent
        // frames makes the parts joinable in the same format; otherwise the format itself rules
        // out an exact join and another container is needed.
        if (e->framesDepend) {
            return Failure{e->path + ": parts in " + e->format +
                               " are joined exactly only when every frame stands alone: keep the default "
                               "FFV1 (one frame a group, g=1) or choose an intra-only --codec",
                           true};
        }
        return Failure{e->path + ": parts in " + e->format +
                       " cannot be joined exactly; write the split run's output as .mkv, .mp4 or .avi"};
    }
    return std::nullopt;
}

}  // namespace

// A UsageError comes first and keeps its own text and the command it belongs to. Memory exhaustion
// gets fixed words, because the text of bad_alloc is left to the library. A type without an entry
// above, such as a plain RunError, is shown by its what(), so that text must make sense to a user;
// a new exception that should name an option needs its own case in one of the two functions.
Failure failureOf(const std::exception& error) {
    if (const auto* e = dynamic_cast<const UsageError*>(&error))
        return Failure{e->what(), true, e->command()};
    if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr) return Failure{"out of memory"};
    if (std::optional<Failure> worded = outputFailure(error)) return *worded;
    if (std::optional<Failure> worded = runFailure(error)) return *worded;
    return Failure{error.what()};
}

}  // namespace cli
