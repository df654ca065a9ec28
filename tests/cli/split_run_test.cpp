// A film split into ranges and joined again: `flimmers plan` covers every frame once, `flimmers
// join` of the --frames parts gives the packets (times, durations, bytes), streams, chapters and
// attachments a whole run writes, for several numbers of parts and inputs, and refuses, writing nothing,
// parts that leave frames out, hold frames twice, come from another video or are encoded otherwise,
// and outputs whose container cannot hold the parts exactly; AVI parts, which keep no times, are
// placed by their manifests. `flimmers
// submit` refuses options a range run cannot take before it asks Slurm for anything.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <sstream>

#include "flimmers_process.h"
#include "temp_dir.h"
#include "test_frames.h"
#include "test_media.h"

namespace cli_test {
namespace {

// Ranges count from 0 and include both ends, so the last frame is 39. The plans, the refusal
// messages and the chapter end at 1600 are written for 40 frames, so a change here means working
// them all out again.
constexpr int filmFrames = 40;

// The test scene with 30 specks of random sizes and greys on random frames.
std::vector<host::Frame> speckledFilm(unsigned seed) {
    // The standard fixes the numbers mt19937 gives for a seed, and the plain remainder below keeps
    // them. A library distribution may differ between platforms, and the film with it.
    std::mt19937 random(seed);
    // Gives 0 to bound - 1, so the bound must be at least 1.
    const auto below = [&random](int bound) {
        return static_cast<int>(random() % static_cast<unsigned>(bound));
    };
    std::vector<TestSpeck> specks;
    for (int i = 0; i < 30; ++i) {
        // Drawn before the position, whose bounds depend on it: a speck of size 3 starts at most
        // at testWidth - 4 and so stays inside the picture.
        const int size = 1 + below(3);
        // A braced list is evaluated from left to right, which fixes the order of the draws. As
        // arguments of an ordinary call they could come in another order and change the film.
        specks.push_back({below(filmFrames), below(testWidth - size), below(testHeight - size), size,
                          static_cast<std::uint8_t>(below(256))});
    }
    return testScene(filmFrames, specks);
}

// Returns the lines `plan` prints, one FIRST:LAST range each. The status check is an EXPECT
// because gtest's ASSERT macros need a function returning void, so callers check the number of
// ranges themselves.
std::vector<std::string> planOf(const std::vector<std::string>& args) {
    std::vector<std::string> command{"plan"};
    command.insert(command.end(), args.begin(), args.end());
    const ProcessResult run = runFlimmers(command);
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<std::string> ranges;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) ranges.push_back(line);
    return ranges;
}

// Runs flimmers --frames for every range into STEM-N.EXTENSION; returns the part paths.
std::vector<std::string> writeParts(const TempDir& dir, const std::string& input,
                                    const std::vector<std::string>& ranges,
                                    const std::vector<std::string>& options = {},
                                    const std::string& stem = "part", const std::string& extension = ".mkv") {
    std::vector<std::string> parts;
    for (const std::string& range : ranges) {
        // The number is taken before the path is added, so parts count from 1: part-1.mkv,
        // part-2.mkv. A second call with the same stem and extension starts at 1 again and uses
        // the same paths.
        parts.push_back(dir / (stem + "-" + std::to_string(parts.size() + 1) + extension));
        // The manifest lands beside the part as PART.manifest. AVI parts cannot be placed without
        // it.
        std::vector<std::string> args{"-q", "--frames", range, "--manifest"};
        args.insert(args.end(), options.begin(), options.end());
        args.insert(args.end(), {input, parts.back()});
        const ProcessResult run = runFlimmers(args);
        // A failed run is reported but its path is still returned, so the list keeps one entry for
        // each range.
        EXPECT_EQ(run.status, 0) << range << ": " << run.err;
    }
    return parts;
}

// Leaves the status unchecked, since most callers expect the join to fail.
ProcessResult join(const std::string& input, const std::string& output,
                   const std::vector<std::string>& parts) {
    std::vector<std::string> args{"join", input, output};
    args.insert(args.end(), parts.begin(), parts.end());
    return runFlimmers(args);
}

// Describes the input film. The last member has a default, so rows without chapters can leave it
// out.
struct FilmCase {
    const char* name;
    const char* extension;
    AVCodecID codec;
    AVPixelFormat pixelFormat;
    bool audio;
    bool irregularTimes;  // starting late, one frame 10 ms late
    bool chaptersAndFont = false;
};

// The input keeps the film's own extension while the parts and the output take this one, so an MP4
// film is also joined from Matroska and AVI parts.
struct SplitCase {
    FilmCase film;
    int parts;
    const char* output;  // the extension of the parts and the output
};

class SplitRun : public ::testing::TestWithParam<SplitCase> {
protected:
    void SetUp() override {
        const FilmCase& film = GetParam().film;
        ClipRecipe clip(speckledFilm(5), film.pixelFormat, film.audio);
        clip.videoCodec = film.codec;
        // Gives key frames at 0, 10, 20 and 30 only. With seven parts at least three ranges must
        // therefore start between key frames.
        clip.keyFrameInterval = 10;
        if (film.chaptersAndFont) {
            // The film lasts 40 frames of 40 ms, or 1600 ms, and the chapters meet at 600 ms, the
            // start of frame 15.
            clip.chapters = {{0, 600, "Opening"}, {600, 1600, "The rest"}};
            clip.attachments = {
                {"title.ttf", "application/x-truetype-font", std::string(300, '\x5A') + "font"}};
        }
        if (film.irregularTimes) {
            // Frame 4 is at 280 ms, frame 5 at 330 instead of 320 and frame 6 at 360. The gaps of
            // 50 and 30 ms would show a join that computes times from a frame rate instead of
            // keeping them.
            for (int i = 0; i < filmFrames; ++i) clip.pts.push_back(120 + 40 * i + (i == 5 ? 10 : 0));
        }
        input = dir / (std::string("in") + film.extension);
        writeClip(input, clip);
    }

    TempDir dir;
    std::string input;
};

TEST_P(SplitRun, JoinedPartsAreTheWholeRun) {
    const std::string extension = GetParam().output;
    // The reference has the same extension as the joined file, so differences between containers
    // cannot pass for faults of the join.
    const ProcessResult whole = runFlimmers({"-q", input, dir / ("whole" + extension)});
    ASSERT_EQ(whole.status, 0) << whole.err;
    const std::vector<std::string> ranges = planOf({"--parts", std::to_string(GetParam().parts), input});
    // All the part counts used here are below 40, so the plan must return exactly the number asked
    // for.
    ASSERT_EQ(ranges.size(), static_cast<std::size_t>(GetParam().parts));
    std::vector<std::string> parts = writeParts(dir, input, ranges, {}, "part", extension);
    // The join has to order the parts by what they hold and not by their place on the command
    // line. With a single part this changes nothing.
    std::reverse(parts.begin(), parts.end());  // any order will do

    const ProcessResult joined = join(input, dir / ("joined" + extension), parts);
    ASSERT_EQ(joined.status, 0) << joined.err;
    const FilePackets expected = readPackets(dir / ("whole" + extension));
    const FilePackets actual = readPackets(dir / ("joined" + extension));
    EXPECT_EQ(actual.streams, expected.streams);
    // Must stop the test on a mismatch, because the loop uses the index of one list on the other.
    ASSERT_EQ(actual.packets.size(), expected.packets.size());
    for (std::size_t i = 0; i < actual.packets.size(); ++i)
        EXPECT_EQ(actual.packets[i], expected.packets[i]) << "packet " << i;
    const ClipContents wholeClip = readClip(dir / ("whole" + extension));
    const ClipContents joinedClip = readClip(dir / ("joined" + extension));
    EXPECT_EQ(joinedClip.microseconds, wholeClip.microseconds);
    EXPECT_EQ(joinedClip.rawvideo, wholeClip.rawvideo);
    EXPECT_EQ(joinedClip.audioPackets, wholeClip.audioPackets);
    EXPECT_EQ(joinedClip.chapters, wholeClip.chapters);
    EXPECT_EQ(joinedClip.attachments, wholeClip.attachments);
    // Two empty lists would also compare equal, so the count is pinned: 2 for the film with
    // chapters in Matroska, 0 for its AVI output and for the other films.
    EXPECT_EQ(joinedClip.chapters.size(), GetParam().film.chaptersAndFont && extension == ".mkv" ? 2u : 0u);
}

const FilmCase films[] = {
    {"Ffv1MkvWithAudioChaptersAndAFont", ".mkv", AV_CODEC_ID_FFV1, AV_PIX_FMT_BGR0, true, false, true},
    {"Ffv1MkvIrregularTimes", ".mkv", AV_CODEC_ID_FFV1, AV_PIX_FMT_BGR0, true, true},
    {"H264Mp4", ".mp4", AV_CODEC_ID_H264, AV_PIX_FMT_YUV420P, false, false},
};

// Four cases for each of the three films, 12 in all.
std::vector<SplitCase> splitCases() {
    std::vector<SplitCase> cases;
    for (const FilmCase& film : films) {
        for (const int parts : {1, 3, 7}) cases.push_back({film, parts, ".mkv"});
        cases.push_back({film, 3, ".avi"});  // the host's own container, which keeps no times
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Films, SplitRun, ::testing::ValuesIn(splitCases()),
                         [](const ::testing::TestParamInfo<SplitCase>& c) {
                             // Gives names such as H264Mp4In3PartsOfAvi. Each film has two cases
                             // of three parts, and gtest rejects duplicate names, so the AVI one
                             // needs its suffix.
                             return std::string(c.param.film.name) + "In" + std::to_string(c.param.parts) +
                                    "Parts" + (std::string(c.param.output) == ".avi" ? "OfAvi" : "");
                         });

class SplitFilm : public ::testing::Test {
protected:
    void SetUp() override {
        ClipRecipe clip(speckledFilm(9), AV_PIX_FMT_BGR0, true);
        clip.keyFrameInterval = 10;
        writeClip(input, clip);
    }

    TempDir dir;
    // Built from dir, so it must stay declared after it: members are initialised in order of
    // declaration.
    const std::string input = dir / "in.mkv";
};

// Empty ranges stand for one range per frame.
struct PlanCase {
    const char* name;
    std::vector<std::string> options;
    std::vector<std::string> ranges;
};

// Two parts are 20 frames each, a tenth is 2, and the cut at 20 moves to 18. Four parts are 10
// each, a tenth is 1, and the better starts 8, 18 and 28 are each 2 away, so the even cuts stay.
TEST_F(SplitFilm, PlansCoverEveryFrameOnce) {
    // Key frames at 0, 10, 20, 30: a range is best started 8 frames after one, where its lead-in
    // begins; 18 and 28 are within a tenth of a part of 20 and 27, 8 not of 13.
    const PlanCase cases[] = {
        {"OnePart", {"--parts", "1"}, {"0:39"}},
        {"TwoParts", {"--parts", "2"}, {"0:17", "18:39"}},
        {"FourParts", {"--parts", "4"}, {"0:9", "10:19", "20:29", "30:39"}},
        {"ByFramesPerPart", {"--frames-per-part", "15"}, {"0:12", "13:27", "28:39"}},
        {"MorePartsThanFrames", {"--parts", "50"}, {}},
    };
    for (const PlanCase& c : cases) {
        std::vector<std::string> args = c.options;
        args.push_back(input);
        const std::vector<std::string> ranges = planOf(args);
        if (!c.ranges.empty()) {
            EXPECT_EQ(ranges, c.ranges) << c.name;
        } else {
            // Fifty parts asked of 40 frames give 40 ranges, 0:0 to 39:39. The size is asserted
            // first because the loop indexes up to 39.
            ASSERT_EQ(ranges.size(), static_cast<std::size_t>(filmFrames)) << c.name;
            for (int i = 0; i < filmFrames; ++i)
                EXPECT_EQ(ranges[static_cast<std::size_t>(i)], std::to_string(i) + ":" + std::to_string(i));
        }
    }
}

struct RefusedJoin {
    const char* name;
    // Must hold at least one range, as the test takes the last one apart from the rest.
    std::vector<std::string> ranges;       // parts written from the film
    std::vector<std::string> partOptions;  // options for the last of them
    bool otherFilmPart = false;            // a part of another film given too
    bool missingFile = false;              // a part that does not exist given too
    std::vector<std::string> messages;     // each in the error
};

// SplitFilm is already a gtest Test, so only the parameter interface is added. TestWithParam would
// bring in a second Test base.
class RefusedJoins : public SplitFilm, public ::testing::WithParamInterface<RefusedJoin> {};

TEST_P(RefusedJoins, NameEveryProblemAndWriteNothing) {
    const RefusedJoin& c = GetParam();
    std::vector<std::string> parts = writeParts(dir, input, {c.ranges.begin(), c.ranges.end() - 1});
    // The last part has its own stem because numbering restarts at 1: as "part" it would overwrite
    // part-1.mkv. Its options thus affect last-1.mkv alone.
    const std::vector<std::string> last = writeParts(dir, input, {c.ranges.back()}, c.partOptions, "last");
    parts.push_back(last.front());
    if (c.otherFilmPart) {
        ClipRecipe other(speckledFilm(3));
        // The different rate gives this film other frame times, and its part is written without a
        // manifest, so the times are what give it away.
        other.framesPerSecond = 30;
        writeClip(dir / "other.mkv", other);
        ASSERT_EQ(runFlimmers({"-q", "--frames", "0:9", dir / "other.mkv", dir / "other-part.mkv"}).status,
                  0);
        parts.push_back(dir / "other-part.mkv");
    }
    if (c.missingFile) parts.push_back(dir / "no-such-part.mkv");
    writeFile(dir / "out.mkv", "an earlier output");
    // Taken once every part and the earlier output exist, so any difference afterwards comes from
    // the join.
    const std::vector<std::string> before = dir.entries();

    const ProcessResult run = join(input, dir / "out.mkv", parts);
    EXPECT_EQ(run.status, 1) << run.err;
    // Every message must appear in the one run: a join that stopped at its first problem would
    // fail AMissingStartAndEnd.
    for (const std::string& message : c.messages)
        EXPECT_NE(run.err.find(message), std::string::npos) << message << "\n" << run.err;
    EXPECT_TRUE(readFile(dir / "out.mkv") == "an earlier output");
    EXPECT_EQ(dir.entries(), before) << "no file left behind";
}

// Both ends of a range are included: 0:17 and 30:39 leave out 18 to 29, while 0:20 and 18:39 share
// 18 to 20.
INSTANTIATE_TEST_SUITE_P(
    Parts, RefusedJoins,
    ::testing::Values(
        RefusedJoin{"AMissingRange", {"0:17", "30:39"}, {}, false, false, {"frames 18 to 29 are in no part"}},
        RefusedJoin{"AMissingStartAndEnd",
                    {"3:17", "18:38"},
                    {},
                    false,
                    false,
                    {"frames 0 to 2 are in no part", "frame 39 is in no part"}},
        RefusedJoin{"AMissingFile",
                    {"0:17", "18:39"},
                    {},
                    false,
                    true,
                    {"no-such-part.mkv: No such file or directory"}},
        RefusedJoin{"AnOverlap", {"0:20", "18:39"}, {}, false, false, {"frames 18 to 20 are in both"}},
        RefusedJoin{"APartOfAnotherFilm",
                    {"0:17", "18:39"},
                    {},
                    true,
                    false,
                    {"other-part.mkv: its frame times are not those of consecutive frames of the input"}},
        RefusedJoin{"AnotherEncoding",
                    {"0:17", "18:39"},
                    {"--encoder-option", "coder=1"},
                    false,
                    false,
                    {"last-1.mkv: its video is not encoded as", "its codec settings differ"}}),
    [](const ::testing::TestParamInfo<RefusedJoin>& c) { return c.param.name; });

TEST_F(SplitFilm, AJoinIntoItsInputOrAPartIsRefused) {
    const std::vector<std::string> parts = writeParts(dir, input, {"0:19", "20:39"});
    const std::string partBytes = readFile(parts[0]);
    const std::string inputBytes = readFile(input);
    // The same message is expected for both outputs, also when the output is one of the parts.
    for (const std::string& output : {input, parts[0]}) {
        const ProcessResult run = join(input, output, parts);
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_NE(run.err.find(output + ": is the input file"), std::string::npos) << run.err;
    }
    // Comparing inside EXPECT_TRUE keeps the bytes of whole media files out of a failure message.
    EXPECT_TRUE(readFile(parts[0]) == partBytes);
    EXPECT_TRUE(readFile(input) == inputBytes);
}

TEST_F(SplitFilm, AJoinIntoAContainerThatCannotHoldThePartsExactlyIsRefused) {
    // These parts cover the film exactly, which leaves the output's container as the reason to
    // refuse.
    const std::vector<std::string> parts = writeParts(dir, input, {"0:19", "20:39"});
    const std::vector<std::string> before = dir.entries();
    for (const char* name : {"out.ts", "out.m2ts"}) {
        const ProcessResult run = join(input, dir / name, parts);
        EXPECT_EQ(run.status, 1) << run.err;
        // The name of the format stands between the two texts searched for and is not checked.
        EXPECT_NE(run.err.find(dir / name + ": parts in "), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("cannot be joined exactly"), std::string::npos) << run.err;
    }
    EXPECT_EQ(dir.entries(), before);
}

struct RefusedAviPart {
    const char* name;
    std::vector<std::string> options;  // of the second part's run
    bool keepManifest;
    const char* message;
};

// The first part is sound in both cases and the fault is in the second, so the message must name
// the second part's path.
TEST_F(SplitFilm, AnAviPartIsPlacedByItsManifestAndMustHoldFramesThatStandAlone) {
    const RefusedAviPart cases[] = {
        {"WithoutItsManifest", {}, false, "its frames are placed by its manifest's range, and it has none"},
        {"OfFramesThatDependOnOthers", {"--encoder-option", "g=10"}, true, "frame 1 depends on others"},
    };
    for (const RefusedAviPart& c : cases) {
        const std::vector<std::string> first = writeParts(dir, input, {"0:19"}, {}, "first", ".avi");
        // Each pass writes both parts and their manifests anew, so a manifest removed in one pass
        // is back for the next. With g=10 only every tenth frame is a key frame, which makes frame
        // 1 the first that needs another.
        const std::vector<std::string> second =
            writeParts(dir, input, {"20:39"}, c.options, "second", ".avi");
        if (!c.keepManifest) std::filesystem::remove(second.front() + ".manifest");
        const ProcessResult run = join(input, dir / "out.avi", {first.front(), second.front()});
        EXPECT_EQ(run.status, 1) << c.name << ": " << run.err;
        EXPECT_NE(run.err.find(second.front() + ": " + c.message), std::string::npos)
            << c.name << ": " << run.err;
        EXPECT_FALSE(std::filesystem::exists(dir / "out.avi")) << c.name;
    }
}

struct RefusedSubmit {
    const char* name;
    std::vector<std::string> args;  // after "submit"; IN and OUT are in.mkv and out.mkv
    const char* message;
};

class RefusedSubmits : public SplitFilm, public ::testing::WithParamInterface<RefusedSubmit> {};

// Status 2 marks a usage error, where a refused join ends with 1. The folder must still hold the
// input alone, so neither an output nor a job folder was made.
TEST_P(RefusedSubmits, AreUsageErrorsThatMakeNoJob) {
    std::vector<std::string> args{"submit"};
    for (const std::string& arg : GetParam().args) {
        // The table cannot know the temporary directory, so whole arguments equal to IN or OUT are
        // replaced here and all others pass unchanged.
        args.push_back(arg == "IN" ? input : arg == "OUT" ? dir / "out.mkv" : arg);
    }
    const ProcessResult run = runFlimmers(args);
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_NE(run.err.find(GetParam().message), std::string::npos) << run.err;
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"in.mkv"});
}

INSTANTIATE_TEST_SUITE_P(
    Options, RefusedSubmits,
    ::testing::Values(
        RefusedSubmit{"NoOutput", {"IN"}, "OUTPUT is required"},
        RefusedSubmit{"AFrameRange", {"IN", "OUT", "--frames", "0:9"}, "submit chooses the ranges itself"},
        RefusedSubmit{"RawFrames", {"IN", "OUT", "--raw", "24x16"}, "not --raw frames"},
        RefusedSubmit{"Statistics", {"IN", "OUT", "--stats", "s.csv"}, "no --compare or --stats"},
        RefusedSubmit{"NoLagCompensation", {"IN", "OUT", "--no-lag-compensation"}, "lag compensation"},
        RefusedSubmit{"AnUnknownOption", {"IN", "OUT", "--no-such-option"}, "--no-such-option"},
        RefusedSubmit{"AnOptionOfSbatchItSets",
                      {"--sbatch-option=--array=1-3", "IN", "OUT"},
                      "submit sets --array itself"},
        RefusedSubmit{"BothPartCounts", {"--parts", "3", "--frames-per-part", "9", "IN", "OUT"}, "excludes"}),
    [](const ::testing::TestParamInfo<RefusedSubmit>& c) { return c.param.name; });

// The option is a valid one for a filter run, and its place before the command is what is refused.
// Nothing may reach standard output, where a caller would read ranges.
TEST_F(SplitFilm, FilterOptionsBeforeAClusterCommandAreAUsageError) {
    const ProcessResult run = runFlimmers({"--threshold", "9", "plan", input});
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_NE(run.err.find("--threshold is an option of a filter run"), std::string::npos) << run.err;
    EXPECT_TRUE(run.out.empty());
}

}  // namespace
}  // namespace cli_test
