// The words and the kind (usage or run) the command gives each typed error of the layers below:
// the option that asked for what failed is named here, never below.
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <string>

#include "cli/failure.h"
#include "cli/usage_error.h"
#include "media/av/errors.h"
#include "pipeline/plan.h"
#include "split/part_joiner.h"

namespace cli {
namespace {

// One row of the table below: raise throws a typed error, and message and usage are what failureOf
// must make of it. GoogleTest uses the name as the end of the test's name, so it must be unique
// and hold only letters, digits and underscores.
struct WordingCase {
    const char* name;
    // A function that throws, and not a stored exception, lets errors of unrelated types share one
    // table while each is still thrown with its own type.
    std::function<void()> raise;
    // Compared as a whole, so a change of a single character in the command's wording fails the
    // row.
    const char* message;
    // True for a mistake in the command line, which the tests in frame_range_test.cpp see as exit
    // status 2; false for a run that failed, status 1.
    bool usage;
};

class Wording : public ::testing::TestWithParam<WordingCase> {};

// Throws the row's error and catches it as std::exception, the one type that the rows have in
// common. Something thrown from outside that hierarchy would pass this handler and be reported by
// GoogleTest as a failure.
TEST_P(Wording, NamesTheOptionAndGivesTheKind) {
    const WordingCase& c = GetParam();
    try {
        c.raise();
        // Without this line a row whose function returns normally would pass, since no expectation
        // would have been checked.
        ADD_FAILURE() << "nothing raised";
    } catch (const std::exception& e) {
        // The error is handed on by reference. A copy into a std::exception would cut off the
        // derived part, and with it the type that the wording depends on.
        const Failure failure = failureOf(e);
        EXPECT_EQ(failure.message, c.message);
        EXPECT_EQ(failure.usage, c.usage);
    }
}

// The lambda at the end puts the row's name in place of an index, as in
// Failures/Wording.NamesTheOptionAndGivesTheKind/SequenceGap. The last rows hold errors that bring
// their own words: the texts of UsageError and RunError come out unchanged and differ only in the
// kind, while std::bad_alloc gets a fixed text.
INSTANTIATE_TEST_SUITE_P(
    Failures, Wording,
    ::testing::Values(
        WordingCase{
            "EncoderOptionUnknown",
            [] { throw media::OptionRefused(media::OptionOwner::encoder, "ffv1", "nonsense", "1", ""); },
            "--encoder-option nonsense: not an option of the ffv1 encoder", true},
        WordingCase{"EncoderOptionValue",
                    [] {
                        // For a refused value the message joins name and value as crf=x and puts
                        // FFmpeg's reason in parentheses; the row above, for an unknown name,
                        // shows neither.
                        throw media::OptionRefused(media::OptionOwner::encoder, "libx264", "crf", "x",
                                                   "Invalid argument");
                    },
                    "--encoder-option crf=x: the libx264 encoder does not take this value (Invalid argument)",
                    true},
        WordingCase{
            "MuxerOptionUnknown",
            [] { throw media::OptionRefused(media::OptionOwner::muxer, "mp4", "movflag", "+faststart", ""); },
            "--muxer-option movflag: not an option of the mp4 muxer", true},
        WordingCase{"MuxerOptionValue",
                    [] {
                        // The owner decides both the option that is named, --muxer-option, and the
                        // word "muxer"; the rest of the sentence is the same as for an encoder.
                        throw media::OptionRefused(media::OptionOwner::muxer, "mp4", "movflags", "+x",
                                                   "Invalid argument");
                    },
                    "--muxer-option movflags=+x: the mp4 muxer does not take this value (Invalid argument)",
                    true},
        WordingCase{
            "OurEncoderMissing", [] { throw media::EncoderMissing("out.mp4", "H.264", "libx264", ""); },
            "out.mp4: the H.264 encoder libx264 is not part of this FFmpeg; choose another with --codec",
            false},
        WordingCase{"NoEncoderForTheCodec", [] { throw media::EncoderMissing("out.xyz", "", "", "vc1"); },
                    "out.xyz: this FFmpeg has no encoder for vc1; choose one with --codec", false},
        WordingCase{"NoWritablePixelFormat", [] { throw media::EncoderWithoutWritableFormat("pbm"); },
                    "the pbm encoder takes no pixel format that flimmers can write", false},
        WordingCase{"ExistingOutputKept", [] { throw media::ExistingOutputKept("out.mkv"); },
                    "out.mkv: exists already, and is kept (--no-overwrite)", false},
        WordingCase{"FrameNumberInADirectory", [] { throw media::FrameNumberInDirectory("d%02d/f.png"); },
                    "d%02d/f.png: the frame number belongs in the file name, not in a directory's", true},
        WordingCase{"InputNotSeekable", [] { throw pipeline::InputNotSeekable("standard input"); },
                    "--jobs takes a raw input file readable at any frame; standard input is not", true},
        WordingCase{"RangePastTheInput",
                    [] {
                        // Frames count from 0, so an input of 30 ends at frame 29 and 40 to 49
                        // lies wholly behind it. The "30 frames" here and the "1 frame" of
                        // ComparePastTheInput cover the plural and the singular.
                        throw pipeline::RangePastInput({40, 49}, 30);
                    },
                    "--frames 40:49: the input has 30 frames, none of them in this range", false},
        WordingCase{
            "SequenceGap", [] { throw media::SequenceGap("s/%03d.png", "s/007.png"); },
            "s/%03d.png: the numbering has a gap, s/007.png is missing (--allow-gaps reads on across gaps)",
            false},
        WordingCase{
            "DamagedVideo",
            [] {
                // The frame number, its time and the reason all reach the message; the kind of
                // damage, concealed, leaves no word in it.
                throw media::DamagedVideo("in.mkv", {13, 0.52, media::Damage::concealed, "CRC mismatch"});
            },
            "in.mkv: damaged video data (CRC mismatch) in frame 13 (0.52 s); nothing was written "
            "(--salvage goes on past it)",
            false},
        WordingCase{"ComparePastTheInput", [] { throw pipeline::ComparePastInput(30, 1); },
                    "--compare 30: the input has 1 frame, counted from 0", false},
        WordingCase{
            "EncoderNotStarting",
            [] { throw media::EncoderNotOpened("o.rm", "rv10", "width must be a multiple of 16", false); },
            "o.rm: the rv10 encoder cannot start (FFmpeg: width must be a multiple of 16)", false},
        // FFmpeg's reason names its own command's option: the command's is given instead.
        WordingCase{"ExperimentalEncoder",
                    [] {
                        // Both experimental rows end in true where EncoderNotStarting has false,
                        // and are answered with --allow-experimental in place of "cannot start".
                        // This reason is dropped whole, but the one in the next row, which names
                        // no option, is kept in parentheses.
                        throw media::EncoderNotOpened(
                            "o.mov", "avui",
                            "The encoder 'avui' is experimental but experimental codecs "
                            "are not enabled, add '-strict -2' if you want to use it.",
                            true);
                    },
                    "o.mov: the avui encoder is experimental, or is with these options; allow it with "
                    "--allow-experimental",
                    false},
        WordingCase{"ExperimentalSettings",
                    [] { throw media::EncoderNotOpened("o.mkv", "ffv1", "version 4 is experimental", true); },
                    "o.mkv: the ffv1 encoder is experimental, or is with these options; allow it with "
                    "--allow-experimental (FFmpeg: version 4 is experimental)",
                    false},
        WordingCase{"NoExtension", [] { throw media::UnknownExtension("dir/out"); },
                    "dir/out: the name has no extension to choose the file format by; add one (dir/out.mkv) "
                    "or name the format with --format NAME",
                    true},
        WordingCase{"UntimedPart", [] { throw split::UntimedPart("p.mkv"); },
                    "p.mkv: a video packet without a time; not a part written by flimmers --frames", false},
        WordingCase{"CommandLine", [] { throw UsageError("a filter run takes INPUT and OUTPUT"); },
                    "a filter run takes INPUT and OUTPUT", true},
        WordingCase{"RunFailure", [] { throw media::RunError("in.mkv: No such file or directory"); },
                    "in.mkv: No such file or directory", false},
        WordingCase{"OutOfMemory", [] { throw std::bad_alloc(); }, "out of memory", false}),
    [](const ::testing::TestParamInfo<WordingCase>& c) { return c.param.name; });

}  // namespace
}  // namespace cli
