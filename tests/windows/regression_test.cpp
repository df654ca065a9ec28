// The engine's regression runs through the DLL, driven by our host library: every frame's output
// must hash as in the table the native build keeps, so the DLL filters bit for bit alike.
#include <gtest/gtest.h>

#include "engine/instance_data.h"
#include "engine/kernels.h"
#include "host/host.h"
#include "tests/engine/regression_table.h"
#include "tests/engine/scenes.h"
#include "tests/windows/plugin_path.h"

namespace {

class PluginRegression : public ::testing::TestWithParam<scenes::RegressionRun> {};

TEST_P(PluginRegression, MatchesTheTableFrameByFrame) {
    const scenes::RegressionRun& run = GetParam();
    const scenes::Scene& scene = *run.scene;
    host::Module module(pluginPath());
    host::Instance instance(module);
    restoreSettings(instance.record<InstanceData>(), run.settings);
    instance.start(scene.w, scene.h);

    scenes::RunHashes hashes{run.name, {}, {}};
    host::Frame output;
    for (int i = 0; i < scene.frameCount; ++i) {
        const host::Frame input = scene.frame(i);
        instance.run(input, output);
        hashes.inputs.push_back(scenes::frameHash(input));
        hashes.outputs.push_back(scenes::frameHash(output));
    }
    instance.end();
    for (const std::string& line : scenes::tableMismatches(hashes)) ADD_FAILURE() << line;
}

// The DLL picks its kernels by the CPU, as every build does: the best level that this CPU runs
// (AVX2 or SSE2 where it has them), which the runs above must then match with.
TEST(PluginKernels, StartPicksTheBestLevelThisCpuRuns) {
    host::Module module(pluginPath());
    host::Instance instance(module);
    instance.start(16, 4);
    const CpuLevel best = detectCpuLevel();
    EXPECT_EQ(instance.record<InstanceData>().cpuLevel, static_cast<std::uint8_t>(best))
        << "this CPU runs " << nameOf(best);
}

std::string runName(const ::testing::TestParamInfo<scenes::RegressionRun>& r) {
    std::string name = r.param.name;
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Runs, PluginRegression, ::testing::ValuesIn(scenes::regressionRuns()), runName);

}  // namespace
