// The command line on the picture runs that one instance makes in one go: fed every picture as a
// raw stream (top row first, as FFmpeg's rawvideo has it) and writing every call's output
// (--no-lag-compensation), it hands the filter the same bottom-up memory rows as a host does and
// gives the blue, green and red of the native module's frames, which are the table's and the
// DLLs' (its fourth byte is the input's, by the command line's own rule).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tests/avisynth_host/picture_runs.h"

namespace scenes {
namespace {

std::vector<PictureRun> commandLineRuns() {
    std::vector<PictureRun> runs;
    for (const PictureRun& run : pictureRuns()) {
        if (run.instances.size() == 1 && run.segments.size() == 1) runs.push_back(run);
    }
    return runs;
}

// The file's bytes; none when it is not there.
std::string fileText(const std::filesystem::path& path) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error) return "";
    std::string text(static_cast<std::size_t>(size), '\0');
    std::ifstream(path, std::ios::binary).read(text.data(), static_cast<std::streamsize>(text.size()));
    return text;
}

class ThroughCommandLine : public ::testing::TestWithParam<PictureRun> {};

TEST_P(ThroughCommandLine, EveryFrameIsTheTablesFrame) {
    const PictureRun& run = GetParam();
    const Segment& segment = run.segments.front();
    const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / ("picture-run-" + std::to_string(run.seed));
    std::filesystem::create_directories(dir);
    const std::size_t frameBytes = 4 * static_cast<std::size_t>(run.w) * static_cast<std::size_t>(run.h);

    RunHashes hashes{run.name, {}, {}};
    {
        std::ofstream in(dir / "in.raw", std::ios::binary);
        for (int t = segment.first; t <= segment.last; ++t) {
            const avs::Picture shown = picture(run.w, run.h, run.seed, t);
            in.write(reinterpret_cast<const char*>(shown.bytes.data()), static_cast<std::streamsize>(frameBytes));
            const avs::Picture rows = avs::upsideDown(shown);
            hashes.inputs.push_back(colourRowsHash(rows.bytes.data(), run.w, run.h, 4 * std::ptrdiff_t{run.w}));
        }
    }
    std::string command = std::string("'") + FLIMMERS_CLI_PATH + "' --raw " + std::to_string(run.w) + "x" +
                          std::to_string(run.h) + " --no-lag-compensation";
    if (!run.instances.front().empty()) command += " --config '" + configLine(run.instances.front()) + "'";
    command += " '" + (dir / "in.raw").string() + "' '" + (dir / "out.raw").string() + "' 2>'" +
               (dir / "err.txt").string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command << "\n" << fileText(dir / "err.txt");

    const std::string out = fileText(dir / "out.raw");
    ASSERT_EQ(out.size(), hashes.inputs.size() * frameBytes);
    // Each output picture's rows from the bottom up: the memory rows the filter wrote.
    const std::ptrdiff_t rowBytes = 4 * std::ptrdiff_t{run.w};
    for (std::size_t i = 0; i < hashes.inputs.size(); ++i) {
        const auto* bottomRow = reinterpret_cast<const std::uint8_t*>(out.data()) + (i + 1) * frameBytes -
                                static_cast<std::size_t>(rowBytes);
        hashes.outputs.push_back(colourRowsHash(bottomRow, run.w, run.h, -rowBytes));
    }
    const RunHashes module = throughHostLibrary(run, FLIMMERS_MODULE_PATH, colourRowsHash).front();
    ASSERT_EQ(hashes.inputs, module.inputs) << "the raw stream holds other rows than the module was fed";
    ASSERT_EQ(hashes.outputs.size(), module.outputs.size());
    for (std::size_t i = 0; i < module.outputs.size(); ++i) {
        EXPECT_EQ(hashes.outputs[i], module.outputs[i]) << run.name << " frame " << i;
    }
    std::filesystem::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Runs, ThroughCommandLine, ::testing::ValuesIn(commandLineRuns()),
                         [](const ::testing::TestParamInfo<PictureRun>& r) { return testNameOf(r.param); });

}  // namespace
}  // namespace scenes
