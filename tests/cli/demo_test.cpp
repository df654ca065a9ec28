// flimmers demo: a fresh directory with the input, the output and a comparison image, and a
// report of what it measured.
#include <gtest/gtest.h>

#include <filesystem>

#include "flimmers_process.h"
#include "temp_dir.h"
#include "test_media.h"

namespace cli_test {
namespace {

TEST(Demo, WritesItsClipsIntoAFreshDirectoryAndReportsTheSpecks) {
    TempDir cwd;
    const ProcessResult run = runFlimmers({"-q", "demo"}, {}, cwd.str());
    ASSERT_EQ(run.status, 0) << run.err;

    const std::string dir = cwd / "flimmers-demo";
    const ClipContents in = readClip(dir + "/input.mkv");
    const ClipContents out = readClip(dir + "/output.mkv");
    EXPECT_EQ(in.frames.size(), 100u);
    EXPECT_EQ(out.frames.size(), in.frames.size());
    EXPECT_EQ(out.microseconds, in.microseconds);

    bool comparison = false;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().extension() == ".png")
            comparison = readPng(entry.path()).w == 3 * in.frames.front().w;
    }
    EXPECT_TRUE(comparison);
    EXPECT_NE(run.out.find("specks removed: "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("pixels changed outside the specks: "), std::string::npos) << run.out;
}

}  // namespace
}  // namespace cli_test
