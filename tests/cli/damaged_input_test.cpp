// A video whose data the decoder reports damaged, made by flipping bytes inside one video packet:
// in an FFV1 slice, whose CRC then does not match (the decoder conceals it), or in the slice sizes
// at the packet's end (the decoder refuses the packet). By default the run stops there, naming
// the frame and its time, and writes nothing (an existing output is kept as it was, no temporary
// file is left); with --salvage it goes on as FFmpeg does, every frame at its own time, the
// frames away from the damage those of the undamaged video, and says which frame was damaged or
// lost.
#include <gtest/gtest.h>

#include <filesystem>

#include "flimmers_process.h"
#include "temp_dir.h"
#include "test_frames.h"
#include "test_media.h"

namespace cli_test {
namespace {

constexpr int clipFrames = 30;
constexpr int damagedFrame = 13;  // at 0.52 s, 25 frames a second
const char* const keptBytes = "an output of an earlier run";

struct DamageCase {
    const char* name;
    int fromEnd;  // where the bytes are flipped: 0 in the packet's middle, else before its end
    std::vector<std::string> options;
    int status;
    std::vector<std::string> said;  // on standard error
};

const DamageCase damageCases[] = {
    {"StopsAtTheDamagedFrameWritingNothing",
     0,
     {},
     1,
     {"(slice CRC mismatch", ") in frame 13 (0.52 s)", "--salvage"}},
    {"SalvageGoesOnAndSaysWhere",
     0,
     {"--salvage"},
     0,
     {"1 frame concealed, 0 frames lost:", "in frame 13 (0.52 s): slice CRC"}},
    {"StopsAtTheLostFrameWritingNothing",
     8,
     {},
     1,
     {"where a frame was lost, before frame 13 (0.52 s)", "--salvage"}},
    {"SalvageLeavesOutTheLostFrame",
     8,
     {"--salvage"},
     0,
     {"0 frames concealed, 1 frame lost:", "where a frame was lost, before frame 13 (0.52 s)"}},
};

class DamagedInput : public ::testing::TestWithParam<DamageCase> {
protected:
    void SetUp() override {
        ClipRecipe clip(testScene(clipFrames, {{4, 3, 4, 2, 20}, {20, 10, 6, 3, 240}}));
        clip.sliceChecksums = true;
        clip.keyFrameInterval = 1;
        writeClip(dir / "clean.mkv", clip);
        std::filesystem::copy_file(dir / "clean.mkv", dir / "in.mkv");
        damageVideoPacket(dir / "in.mkv", damagedFrame, GetParam().fromEnd);
        writeFile(dir / "out.mkv", keptBytes);
    }

    TempDir dir;
};

TEST_P(DamagedInput, TheRunStopsOrSalvagesAsAsked) {
    std::vector<std::string> args = GetParam().options;
    args.insert(args.end(), {dir / "in.mkv", dir / "out.mkv"});
    const ProcessResult run = runFlimmers(args);
    EXPECT_EQ(run.status, GetParam().status) << run.err;
    for (const std::string& words : GetParam().said)
        EXPECT_NE(run.err.find(words), std::string::npos) << run.err;
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir.str()))
        files.push_back(entry.path().filename().string());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"clean.mkv", "in.mkv", "out.mkv"}))
        << "no temporary file left";
    if (run.status != 0) {
        EXPECT_EQ(readFile(dir / "out.mkv"), keptBytes);
        return;
    }

    ASSERT_EQ(runFlimmers({"-q", dir / "clean.mkv", dir / "clean-out.mkv"}).status, 0);
    const ClipContents clean = readClip(dir / "clean-out.mkv");
    const ClipContents salvaged = readClip(dir / "out.mkv");
    // The frames kept, as numbered in the clean video: every one but a lost frame.
    std::vector<std::size_t> kept;
    const bool lost = GetParam().fromEnd > 0;
    for (std::size_t i = 0; i < clipFrames; ++i) {
        if (!lost || i != damagedFrame) kept.push_back(i);
    }
    ASSERT_EQ(salvaged.frames.size(), kept.size());
    for (std::size_t i = 0; i < kept.size(); ++i) {
        EXPECT_EQ(salvaged.microseconds[i], clean.microseconds[kept[i]]) << "the time of frame " << kept[i];
    }
    // The filter's output for a frame depends on the frames from 5 before it to 2 after it; a
    // concealed frame is the decoder's guess.
    if (!lost) {
        EXPECT_FALSE(samePixels(salvaged.frames[damagedFrame], clean.frames[damagedFrame]));
    }
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (kept[i] + 2 < damagedFrame || kept[i] > damagedFrame + 6) {
            EXPECT_TRUE(samePixels(salvaged.frames[i], clean.frames[kept[i]])) << "frame " << kept[i];
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, DamagedInput, ::testing::ValuesIn(damageCases),
                         [](const ::testing::TestParamInfo<DamageCase>& c) { return c.param.name; });

}  // namespace
}  // namespace cli_test
