// flimmers submit and join under the faults a site meets, with Slurm's commands played by scripts
// that run the tasks at once on this machine (fake_slurm.h), on an FFV1 film with sound in
// Matroska and an H.264 film in MP4: a replaced input, a part made with other settings or from
// another film, a corrupted packet, a part without its manifest and a killed task's leftovers
// each end in the whole run's file once submit has run again, and so does an AVI output; an
// output that is the input, an output container whose parts cannot be joined (MPEG-TS, AVI of
// frames that depend on others), more ranges than a job array holds and a job that never starts
// are refused, the first three before any job is submitted.
#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <random>

#include "fake_slurm.h"
#include "flimmers_process.h"
#include "temp_dir.h"
#include "test_frames.h"
#include "test_media.h"

namespace cli_test {
namespace {

constexpr int filmFrames = 30;

struct Film {
    const char* name;
    const char* extension;
    AVCodecID codec;
    AVPixelFormat pixelFormat;
    bool audio;
};

const Film films[] = {
    {"Ffv1Mkv", ".mkv", AV_CODEC_ID_FFV1, AV_PIX_FMT_BGR0, true},
    {"H264Mp4", ".mp4", AV_CODEC_ID_H264, AV_PIX_FMT_YUV420P, false},
    {"H264TsWithBFrames", ".ts", AV_CODEC_ID_H264, AV_PIX_FMT_YUV420P, true},
};

std::string filmName(const ::testing::TestParamInfo<Film>& film) { return film.param.name; }

// The test scene with 20 specks placed by `seed`: films of one seed differ from those of another
// in their pictures alone, not in their frame times.
void writeFilm(const std::string& path, const Film& film, unsigned seed) {
    std::mt19937 random(seed);
    const auto below = [&random](int bound) {
        return static_cast<int>(random() % static_cast<unsigned>(bound));
    };
    std::vector<TestSpeck> specks;
    for (int i = 0; i < 20; ++i) {
        specks.push_back({below(filmFrames), below(testWidth - 3), below(testHeight - 3), 2,
                          static_cast<std::uint8_t>(below(256))});
    }
    ClipRecipe clip(testScene(filmFrames, specks), film.pixelFormat, film.audio);
    clip.videoCodec = film.codec;
    clip.keyFrameInterval = 10;
    writeClip(path, clip);
}

class Submit : public ::testing::TestWithParam<Film> {
protected:
    void SetUp() override { writeFilm(input, GetParam(), 5); }

    ProcessResult submit(const std::vector<std::string>& extra = {}) {
        std::vector<std::string> args{"submit", "--parts", "3", "--wait", input, output};
        args.insert(args.end(), extra.begin(), extra.end());
        return runFlimmers(args);
    }

    // The output holds the packets, times and streams of a whole run of the input as it is now.
    void expectWholeRun(const std::string& joined) {
        const std::string whole = dir / ("whole" + std::filesystem::path(joined).extension().string());
        const ProcessResult run = runFlimmers({"-q", input, whole});
        ASSERT_EQ(run.status, 0) << run.err;
        const FilePackets expected = readPackets(whole);
        const FilePackets actual = readPackets(joined);
        EXPECT_EQ(actual.streams, expected.streams);
        EXPECT_EQ(actual.packets, expected.packets);
    }

    std::string part(int n) const { return job + "/part-" + std::to_string(n) + ".mkv"; }

    FakeSlurm slurm;
    TempDir dir;
    const std::string input = dir / (std::string("in") + GetParam().extension);
    const std::string output = dir / "out.mkv";
    const std::string job = output + ".flimmers";
};

TEST_P(Submit, AReplacedInputIsFilteredAgainWhole) {
    const ProcessResult first = submit();
    ASSERT_EQ(first.status, 0) << first.err;
    expectWholeRun(output);

    writeFilm(input, GetParam(), 6);  // another film, with the same frame times
    std::filesystem::remove(output);
    const ProcessResult again = submit();
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_NE(again.err.find(input + " has changed since " + job + " was made: every range is redone"),
              std::string::npos)
        << again.err;
    EXPECT_NE(again.out.find("submitted 3 of 3 ranges (1-3)"), std::string::npos) << again.out;
    expectWholeRun(output);
}

// A part in the job folder made wrong after submit wrote it, and how join names it.
struct PartFault {
    const char* name;
    void (*make)(const std::string& part, const std::string& input, const Film& film, const TempDir& dir);
    const char* message;
};

// Part 2 written again by a range run as made by `options` on `from`.
void rewritePart(const std::string& part, const std::string& from, const std::vector<std::string>& options) {
    const std::string ranges = readFile((std::filesystem::path(part).parent_path() / "ranges").string());
    const std::size_t from2 = ranges.find('\n') + 1;
    const std::string second = ranges.substr(from2, ranges.find('\n', from2) - from2);
    std::vector<std::string> run{"-q", "--frames", second, "--manifest"};
    run.insert(run.end(), options.begin(), options.end());
    run.insert(run.end(), {from, part});
    const ProcessResult rewritten = runFlimmers(run);
    ASSERT_EQ(rewritten.status, 0) << rewritten.err;
}

const PartFault partFaults[] = {
    {"ACorruptedPacket",
     [](const std::string& part, const std::string&, const Film&, const TempDir&) {
         damageVideoPacket(part, 1, 0, 8);
     },
     "its video packets are not those it was written with"},
    {"OtherSettings",
     [](const std::string& part, const std::string& input, const Film&, const TempDir&) {
         rewritePart(part, input, {"--threshold", "9"});
     },
     "made with other settings (Config("},
    {"AnotherFilm",
     [](const std::string& part, const std::string&, const Film& film, const TempDir& dir) {
         const std::string other = dir / (std::string("other") + film.extension);
         writeFilm(other, film, 7);
         rewritePart(part, other, {});
     },
     "made from another input"},
    {"NoManifest",
     [](const std::string& part, const std::string&, const Film&, const TempDir&) {
         std::filesystem::remove(part + ".manifest");
     },
     "no manifest"},
};

TEST_P(Submit, AWrongPartIsNamedByJoinAndFilteredAgain) {
    for (const PartFault& fault : partFaults) {
        SCOPED_TRACE(fault.name);
        const ProcessResult first = submit();
        ASSERT_EQ(first.status, 0) << first.err;
        fault.make(part(2), input, GetParam(), dir);

        const ProcessResult joined =
            runFlimmers({"join", input, dir / "joined.mkv", part(1), part(2), part(3)});
        EXPECT_EQ(joined.status, 1) << joined.err;
        EXPECT_NE(joined.err.find(part(2) + ": "), std::string::npos) << joined.err;
        EXPECT_NE(joined.err.find(fault.message), std::string::npos) << joined.err;
        EXPECT_FALSE(std::filesystem::exists(dir / "joined.mkv"));

        std::filesystem::remove(output);
        const ProcessResult again = submit();
        ASSERT_EQ(again.status, 0) << again.err;
        EXPECT_NE(again.err.find(part(2) + ": "), std::string::npos) << again.err;
        EXPECT_NE(again.err.find("it is filtered again"), std::string::npos) << again.err;
        EXPECT_NE(again.out.find("submitted 1 of 3 ranges (2)"), std::string::npos) << again.out;
        expectWholeRun(output);
        std::filesystem::remove_all(job);
        std::filesystem::remove(output);
    }
}

TEST_P(Submit, AKilledTasksLeftoversAreRemovedByTheNextSubmit) {
    slurm.killTaskMidway(2);
    const ProcessResult killed = submit();
    EXPECT_EQ(killed.status, 1) << killed.err;
    EXPECT_TRUE(holdsTemporaryOutputs(dir)) << "the killed task left its temporary part";
    EXPECT_FALSE(std::filesystem::exists(part(2)));

    slurm.killTaskMidway(0);
    const ProcessResult again = submit();
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_NE(again.out.find("submitted 1 of 3 ranges (2)"), std::string::npos) << again.out;
    EXPECT_FALSE(holdsTemporaryOutputs(dir));
    expectWholeRun(output);
}

TEST_P(Submit, AnAviOutputIsTheWholeRun) {
    const std::string avi = dir / "out.avi";
    const ProcessResult run = runFlimmers({"submit", "--parts", "3", "--wait", input, avi});
    ASSERT_EQ(run.status, 0) << run.err;
    expectWholeRun(avi);
}

INSTANTIATE_TEST_SUITE_P(Films, Submit, ::testing::ValuesIn(films), filmName);

struct RefusedSubmit {
    const char* name;
    const char* output;  // in the test's directory; "IN" for the input itself, "LINK" for a hard link to it
    std::vector<std::string> options;        // of submit, before INPUT
    std::vector<std::string> filterOptions;  // after OUTPUT
    int maxArraySize;
    int status;
    const char* message;
};

class RefusedBeforeQueuing : public ::testing::TestWithParam<RefusedSubmit> {};

TEST_P(RefusedBeforeQueuing, NoJobIsSubmittedAndNoFolderMade) {
    const RefusedSubmit& c = GetParam();
    FakeSlurm slurm;
    slurm.setMaxArraySize(c.maxArraySize);
    TempDir dir;
    const std::string input = dir / "in.mkv";
    writeFilm(input, films[0], 5);
    const std::string inputBytes = readFile(input);
    std::string output = dir / c.output;
    if (std::string(c.output) == "IN") output = input;
    if (std::string(c.output) == "LINK") {
        ASSERT_EQ(link(input.c_str(), output.c_str()), 0);
    }
    const std::vector<std::string> before = dir.entries();

    std::vector<std::string> args{"submit"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.insert(args.end(), {input, output});
    args.insert(args.end(), c.filterOptions.begin(), c.filterOptions.end());
    const ProcessResult run = runFlimmers(args);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(slurm.calls(), "");
    EXPECT_EQ(dir.entries(), before);
    EXPECT_TRUE(readFile(input) == inputBytes);
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, RefusedBeforeQueuing,
    ::testing::Values(
        RefusedSubmit{"TheInput", "IN", {}, {}, 1001, 1, "in.mkv: is the input file"},
        RefusedSubmit{"AHardLinkToTheInput", "LINK", {}, {}, 1001, 1, "LINK: is the input file"},
        RefusedSubmit{"AviOfH264",
                      "out.avi",
                      {},
                      {"--codec", "libx264"},
                      1001,
                      2,
                      "out.avi: parts in avi are joined exactly only when every frame stands alone"},
        RefusedSubmit{"AviOfFfv1InGroupsOfTen",
                      "out.avi",
                      {},
                      {"--encoder-option", "g=10"},
                      1001,
                      2,
                      "out.avi: parts in avi are joined exactly only when every frame stands alone"},
        RefusedSubmit{"Ts", "out.ts", {}, {}, 1001, 1, "out.ts: parts in mpegts cannot be joined exactly"},
        RefusedSubmit{"M2ts", "out.m2ts", {}, {}, 1001, 1, "parts in mpegts cannot be joined exactly"},
        RefusedSubmit{"MoreRangesThanAJobArrayHolds",
                      "out.mkv",
                      {"--parts", "5"},
                      {},
                      4,
                      2,
                      "5 ranges are more than a job array of this cluster holds (MaxArraySize=4: "
                      "tasks 1 to 3); choose fewer, e.g. --frames-per-part 10"}),
    [](const ::testing::TestParamInfo<RefusedSubmit>& c) { return c.param.name; });

// An input whose video packets carry no times of their own (H.264 in AVI): the join could not find
// the parts' frames in it, so submit refuses it before queuing anything.
TEST(RefusedInput, WithoutTimesBeforeAnyJobIsQueued) {
    FakeSlurm slurm;
    TempDir dir;
    const std::string input = dir / "in.avi";
    writeFilm(input, {"H264Avi", ".avi", AV_CODEC_ID_H264, AV_PIX_FMT_YUV420P, false}, 5);
    const std::vector<std::string> before = dir.entries();
    const ProcessResult run = runFlimmers({"submit", "--parts", "3", input, dir / "out.mkv"});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("in.avi: its video packets carry no distinct times"), std::string::npos)
        << run.err;
    EXPECT_EQ(slurm.calls(), "");
    EXPECT_EQ(dir.entries(), before);
}

struct NeverStarting {
    const char* name;
    const char* reason;
};

class NeverStartingJobs : public ::testing::TestWithParam<NeverStarting> {};

TEST_P(NeverStartingJobs, FailTheWaitNamingTheReason) {
    FakeSlurm slurm;
    slurm.holdPending(GetParam().reason);
    TempDir dir;
    writeFilm(dir / "in.mkv", films[0], 5);
    const ProcessResult run =
        runFlimmers({"submit", "--parts", "2", "--wait", dir / "in.mkv", dir / "out.mkv"});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("ranges 2 PENDING (" + std::string(GetParam().reason) + ")"), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("will never start: Slurm holds it for " + std::string(GetParam().reason)),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("scancel 101 102"), std::string::npos) << run.err;
}

INSTANTIATE_TEST_SUITE_P(Reasons, NeverStartingJobs,
                         ::testing::Values(NeverStarting{"PartitionTimeLimit", "PartitionTimeLimit"},
                                           NeverStarting{"ANodeThatDoesNotExist",
                                                         "ReqNodeNotAvail, UnavailableNodes:nosuchnode"},
                                           NeverStarting{"InvalidAccount", "InvalidAccount"}),
                         [](const ::testing::TestParamInfo<NeverStarting>& c) { return c.param.name; });

}  // namespace
}  // namespace cli_test
