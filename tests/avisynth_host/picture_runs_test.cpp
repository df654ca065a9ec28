// The filter module driven as AviSynth+ x64 drives it, and as our host library (VirtualDub's way)
// drives it: every call of every picture run gives the frame of the table that the native module
// made, and what a seek, a second instance and the script's 64-bit ints must leave as they were
// stays so. With FLIMMERS_PICTURE_TABLE=<file> the host-library test writes a new table instead.
#include <gtest/gtest.h>

#include "engine/instance_data.h"
#include "tests/avisynth_host/picture_runs.h"
#include "tests/preview/raw_preview.h"

namespace scenes {
namespace {

const std::string modulePath = FLIMMERS_MODULE_PATH;

void expectTheTable(const std::vector<RunHashes>& runs) {
    for (const RunHashes& run : runs) {
        for (const std::string& line : tableMismatches(run, pictureRunTable())) ADD_FAILURE() << line;
    }
}

class ThroughAvisynthHost : public ::testing::TestWithParam<PictureRun> {};

TEST_P(ThroughAvisynthHost, EveryCallGivesTheTablesFrame) {
    expectTheTable(throughAvisynthHost(GetParam(), modulePath));
}

INSTANTIATE_TEST_SUITE_P(Runs, ThroughAvisynthHost, ::testing::ValuesIn(pictureRuns()),
                         [](const ::testing::TestParamInfo<PictureRun>& r) { return testNameOf(r.param); });

TEST(ThroughHostLibrary, EveryCallOfEveryRunGivesTheTablesFrame) {
    std::vector<RunHashes> runs;
    for (const PictureRun& run : pictureRuns()) {
        for (RunHashes& hashes : throughHostLibrary(run, modulePath)) runs.push_back(std::move(hashes));
    }
    if (const std::string path = writeTableWhereAsked(runs, pictureTableFile); !path.empty()) {
        GTEST_SKIP() << "wrote the table to " << path << " instead of comparing";
    }
    expectTheTable(runs);
}

TEST(AvisynthHost, RegistersTheHostsRecordSizeAndNeedsNoModuleInTheCopy) {
    avs::Module module(modulePath);
    EXPECT_EQ(module.sizeGiven(), sizeof(void*) == 8 ? 144 : 72);
    EXPECT_EQ(module.version(), 7);
    EXPECT_EQ(module.compatibleVersion(), 4);
    EXPECT_STREQ(module.filter().name, "flimmers (0.2)");
    EXPECT_EQ(module.filter().module, nullptr);
}

// Ints arrive tagged as 64-bit values, negative ones sign-extended: each is read from its low 32
// bits and clamped as a signed number.
TEST(AvisynthHost, ScriptIntsAsSignExtended64BitValues) {
    avs::Module module(modulePath);
    avs::Instance instance(module, {25, -256, 300, 7, -1, 6, -3});
    const SettingsSnapshot expected{.threshold = 20,
                                    .blackLevel = 0,
                                    .whiteLevel = 255,
                                    .colorTolerance = 7,
                                    .stabilityWindow = 6,
                                    .maxWidth = 0,
                                    .denoise = 1,
                                    .debug = 0};
    EXPECT_EQ(storedSettings(*static_cast<const InstanceData*>(instance.record())), expected);
}

// The dummy preview is there for the instance's whole life; only the dialog may call it.
TEST(AvisynthHost, RunsAskForASeparateOutputAndLeaveThePreviewAlone) {
    avs::Module module(modulePath);
    avs::Instance instance(module, {});
    instance.start(5, 3);
    for (int t = 0; t < 10; ++t) {
        avs::Frame in(picture(5, 3, 0x53, t), 0x99);
        avs::Frame out(5, 3, 0x98);
        instance.run(in, out);
    }
    instance.end();
    EXPECT_EQ(instance.paramFlags(), 0x20001) << "a separate output, two frames behind";
    EXPECT_TRUE(instance.preview().calls().empty());
}

// After a seek the host starts the filter again and feeds it frames of preroll first: once they
// are in, every call gives the frame that the uninterrupted run gives for the same input.
TEST(Seeks, AfterThePrerollEveryCallGivesTheUninterruptedRunsFrame) {
    int compared = 0;
    for (const PictureRun& run : pictureRuns()) {
        if (run.segments.size() < 2) continue;
        SCOPED_TRACE(run.name);
        const RunHashes whole = throughAvisynthHost(alone(run).front(), modulePath).front();
        const RunHashes seeking = throughAvisynthHost(run, modulePath).front();
        std::size_t call = 0;
        for (const Segment& s : run.segments) {
            for (int t = s.first; t <= s.last; ++t, ++call) {
                if (t < s.first + s.preroll) continue;
                EXPECT_EQ(seeking.outputs[call], whole.outputs[static_cast<std::size_t>(t)]) << "frame " << t;
                ++compared;
            }
        }
    }
    EXPECT_GT(compared, 0);
}

// Instances fed call by call in turn keep to themselves: each gives the frames it gives alone.
TEST(TwoInstances, EachGivesTheFramesItGivesAlone) {
    int runs = 0;
    for (const PictureRun& run : pictureRuns()) {
        if (run.instances.size() < 2) continue;
        SCOPED_TRACE(run.name);
        const std::vector<RunHashes> together = throughAvisynthHost(run, modulePath);
        const std::vector<PictureRun> lone = alone(run);
        for (std::size_t i = 0; i < lone.size(); ++i) {
            EXPECT_EQ(together[i].outputs, throughAvisynthHost(lone[i], modulePath).front().outputs)
                << "instance " << i;
        }
        EXPECT_NE(together[0].outputs, together[1].outputs)
            << "their settings differ, and so must their frames";
        ++runs;
    }
    EXPECT_GT(runs, 0);
}

}  // namespace
}  // namespace scenes
