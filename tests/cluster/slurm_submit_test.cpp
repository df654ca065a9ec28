// flimmers submit on a one-machine Slurm: a short film with audio and specks filtered as a job
// array and joined gives the whole run's packets; a deleted part is named by join, and the same
// submit again redoes that part alone; a range that cannot be written fails the join, whose status
// submit --wait returns. A controller that never answers ends the bring-up within its time, named
// with its log line, and every daemon started is stopped.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <csignal>
#include <filesystem>
#include <memory>
#include <random>
#include <sstream>

#include "tests/cli/flimmers_process.h"
#include "tests/cli/temp_dir.h"
#include "tests/cli/test_frames.h"
#include "tests/cli/test_media.h"
#include "tests/cluster/one_machine_slurm.h"

namespace cluster_test {
namespace {

using cli_test::ProcessResult;
using cli_test::runFlimmers;

constexpr int filmFrames = 75;  // three seconds at 25 frames per second

// The fixed seed gives the same film on every call, so each test starts from the same input.
std::vector<host::Frame> speckledFilm() {
    std::mt19937 random(17);
    // A number from 0 to bound - 1; bound must be above 0. The plain remainder gives the same
    // numbers with every standard library, which std::uniform_int_distribution does not promise.
    const auto below = [&random](int bound) {
        return static_cast<int>(random() % static_cast<unsigned>(bound));
    };
    std::vector<cli_test::TestSpeck> specks;
    for (int i = 0; i < 50; ++i) {
        // Size is 1 to 3, and the position is drawn below the picture's side less the size, so
        // that a speck lies wholly inside the picture. The braces evaluate their draws from left
        // to right, which keeps the sequence fixed.
        const int size = 1 + below(3);
        specks.push_back({below(filmFrames), below(cli_test::testWidth - size),
                          below(cli_test::testHeight - size), size, static_cast<std::uint8_t>(below(256))});
    }
    return cli_test::testScene(filmFrames, specks);
}

// Inode and modification time: a file rewritten in place of another has other ones.
std::pair<ino_t, std::int64_t> identity(const std::string& path) {
    // A file that is gone gives {0, 0}, so a part lost between two calls shows as a change.
    struct stat s {};
    if (stat(path.c_str(), &s) != 0) return {0, 0};
    // Widened before the multiplication, since the product needs 64 bits: 2 s and 5 ns give
    // 2000000005.
    return {s.st_ino, static_cast<std::int64_t>(s.st_mtim.tv_sec) * 1000000000 + s.st_mtim.tv_nsec};
}

// One cluster serves all tests of the suite, as bringing it up takes seconds; the folder, the
// input and the expected packets are made anew for each test.
class SlurmSubmit : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        clusterDir = std::make_unique<cli_test::TempDir>();
        slurm = std::make_unique<OneMachineSlurm>(clusterDir->str());
    }
    static void TearDownTestSuite() {
        // The daemons must be stopped while the folder with their configuration, socket and logs
        // is still there.
        slurm.reset();
        clusterDir.reset();
    }

    void SetUp() override {
        // A skip here also keeps the test's body from running.
        if (!slurm->whyNot().empty()) GTEST_SKIP() << "no Slurm for this test: " << slurm->whyNot();
        cli_test::ClipRecipe clip(speckledFilm(), AV_PIX_FMT_BGR0, true);
        clip.keyFrameInterval = 10;
        cli_test::writeClip(input, clip);
        // The reference is one plain run with the threshold that submit() passes too; the two must
        // stay equal, or the packets differ.
        const ProcessResult whole = runFlimmers({"-q", "--threshold", "9", input, dir / "whole.mkv"});
        ASSERT_EQ(whole.status, 0) << whole.err;
        expected = cli_test::readPackets(dir / "whole.mkv");
    }

    // With --wait the call returns only when the join has ended, so the output can be read
    // straight away.
    ProcessResult submit(const std::string& output, const std::string& parts) {
        return runFlimmers({"submit", "--parts", parts, "--wait", input, output, "--threshold", "9"});
    }

    void expectWholeRun(const std::string& path) {
        const cli_test::FilePackets actual = cli_test::readPackets(path);
        EXPECT_EQ(actual.streams, expected.streams);
        EXPECT_EQ(actual.packets, expected.packets);
    }

    static std::unique_ptr<cli_test::TempDir> clusterDir;
    static std::unique_ptr<OneMachineSlurm> slurm;
    cli_test::TempDir dir;
    // Initialised from dir, which must therefore be declared before it.
    const std::string input = dir / "in.mkv";
    cli_test::FilePackets expected;
};

std::unique_ptr<cli_test::TempDir> SlurmSubmit::clusterDir;
std::unique_ptr<OneMachineSlurm> SlurmSubmit::slurm;

TEST_F(SlurmSubmit, JoinsTheWholeRunAndRedoesOnlyAMissingPart) {
    const std::string output = dir / "out.mkv";
    // The job's folder beside the output, with the list of ranges, the parts and the logs.
    const std::string job = output + ".flimmers";
    const ProcessResult first = submit(output, "3");
    ASSERT_EQ(first.status, 0) << first.out << first.err;
    EXPECT_NE(first.out.find("submitted 3 of 3 ranges (1-3) as job array"), std::string::npos) << first.out;
    expectWholeRun(output);

    std::vector<std::string> ranges;
    std::istringstream lines(cli_test::readFile(job + "/ranges"));
    for (std::string line; std::getline(lines, line);) ranges.push_back(line);
    ASSERT_EQ(ranges.size(), 3u);
    const std::vector<std::string> parts{job + "/part-1.mkv", job + "/part-2.mkv", job + "/part-3.mkv"};
    std::filesystem::remove(parts[1]);
    // Joins by hand into another file, so that the output of the first submit plays no part.
    const ProcessResult named =
        runFlimmers({"join", input, dir / "joined.mkv", parts[0], parts[1], parts[2]});
    EXPECT_EQ(named.status, 1) << named.err;
    EXPECT_NE(named.err.find(parts[1] + ": No such file or directory"), std::string::npos) << named.err;
    // A line holds the first and last frame around a colon: "26:50" would give 26 and 50.
    const std::string first2 = ranges[1].substr(0, ranges[1].find(':'));
    const std::string last2 = ranges[1].substr(ranges[1].find(':') + 1);
    EXPECT_NE(named.err.find("frames " + first2 + " to " + last2 + " are in no part"), std::string::npos)
        << named.err;

    const auto kept1 = identity(parts[0]);
    const auto kept3 = identity(parts[2]);
    // Without this, the check at the end could pass on the file the first submit left.
    std::filesystem::remove(output);
    const ProcessResult again = submit(output, "3");
    ASSERT_EQ(again.status, 0) << again.out << again.err;
    EXPECT_NE(again.out.find("submitted 1 of 3 ranges (2) as job array"), std::string::npos) << again.out;
    EXPECT_EQ(identity(parts[0]), kept1) << "part 1 was not redone";
    EXPECT_EQ(identity(parts[2]), kept3) << "part 3 was not redone";
    expectWholeRun(output);
}

TEST_F(SlurmSubmit, AFailedRangeFailsTheJoinAndWaitReturnsItsStatus) {
    const std::string output = dir / "out.mkv";
    const std::string job = output + ".flimmers";
    // Part 2 cannot be written where a directory stands.
    std::filesystem::create_directories(job + "/part-2.mkv");
    const ProcessResult run = submit(output, "2");
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_NE(run.err.find("ended FAILED"), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(output));
    // The join ran in spite of the failed range, and its own log names the gap.
    const std::string log = cli_test::readFile(job + "/logs/join.log");
    EXPECT_NE(log.find("are in no part"), std::string::npos) << log;
}

// Outside the fixture, because it needs a cluster of its own. Two must not live at once: both set
// SLURM_CONF, and the first to go unsets it.
TEST(OneMachineSlurmFaults, AControllerThatNeverAnswersIsNamedAndEveryDaemonStopped) {
    cli_test::TempDir dir;
    std::string why;
    std::vector<int> pids;
    {
        const OneMachineSlurm slurm(dir.str(), OneMachineSlurm::Controller::stopped);
        why = slurm.whyNot();
        // Copied while the cluster lives, to be probed after its destructor has run.
        pids = slurm.pids();
    }
    const std::string unanswered = "did not become idle within 15 s; slurmctld: ";
    // Any other reason, such as a missing package, skips the test. An empty one goes on and fails
    // below: the node came up although its controller was stopped.
    if (!why.empty() && why.find(unanswered) == std::string::npos)
        GTEST_SKIP() << "no Slurm for this test: " << why;
    EXPECT_NE(why.find(unanswered), std::string::npos) << why;
    // The opening quote appears only if a line was found; an empty log is reported without one.
    EXPECT_NE(why.find("; slurmd: \""), std::string::npos) << "no log line of slurmd quoted: " << why;
    EXPECT_EQ(pids.size(), 3u) << "munged, slurmctld and slurmd were running";
    // Signal 0 only asks whether the process exists. The destructor has reaped each daemon, so no
    // zombie answers for it.
    for (const int pid : pids) EXPECT_NE(kill(pid, 0), 0) << "daemon " << pid << " outlived its cluster";
}

}  // namespace
}  // namespace cluster_test
