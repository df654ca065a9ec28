// Whole runs of the synthetic scenes through the callbacks, compared frame by frame with the
// expected table. With FLIMMERS_REGRESSION_TABLE=<file> the test writes a new table instead.
#include <gtest/gtest.h>

#include "tests/engine/engine_harness.h"
#include "tests/engine/regression_table.h"
#include "tests/engine/scenes.h"

namespace enginetest {
namespace {

scenes::RunHashes runHashes(const scenes::RegressionRun& run) {
    const scenes::Scene& scene = *run.scene;
    Engine engine(scene.w, scene.h);
    restoreSettings(engine.record(), run.settings);
    EXPECT_EQ(engine.start(), 0);
    scenes::RunHashes hashes{run.name, {}, {}};
    for (int i = 0; i < scene.frameCount; ++i) {
        const host::Frame input = scene.frame(i);
        hashes.inputs.push_back(scenes::frameHash(input));
        hashes.outputs.push_back(scenes::frameHash(engine.run(input)));
    }
    return hashes;
}

TEST(Regression, EveryRunMatchesTheTableFrameByFrame) {
    std::vector<scenes::RunHashes> runs;
    for (const scenes::RegressionRun& run : scenes::regressionRuns()) runs.push_back(runHashes(run));
    if (const std::string path = scenes::writeTableWhereAsked(runs, scenes::regressionTableFile);
        !path.empty()) {
        GTEST_SKIP() << "wrote the table to " << path << " instead of comparing";
    }
    for (const scenes::RunHashes& run : runs) {
        for (const std::string& line : scenes::tableMismatches(run)) ADD_FAILURE() << line;
    }
}

}  // namespace
}  // namespace enginetest
