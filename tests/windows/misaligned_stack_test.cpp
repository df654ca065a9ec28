// The DLL called as a 32-bit host may call it: with the stack pointer only 4-byte aligned. Every
// exported entry point and callback must work as when aligned (code that needs a more aligned
// frame realigns its own), so a whole regression run gives the table's hashes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/host.h"
#include "host/library.h"
#include "tests/engine/regression_table.h"
#include "tests/engine/scenes.h"
#include "tests/windows/misaligned_call.h"
#include "tests/windows/plugin_path.h"
#include "tests/windows/recording_host.h"

namespace {

TEST(MisalignedCall, PutsTheStackWhereAsked) {
    for (std::uint32_t offset : {0u, 4u, 8u, 12u}) {
        EXPECT_EQ(callMisaligned(offset, stackPointerAtCall) % 16, offset);
    }
}

class MisalignedStack : public ::testing::TestWithParam<std::uint32_t> {};

// What keeps code that needs an aligned frame (SSE) safe in the plug-in: the build realigns.
TEST_P(MisalignedStack, FramesThatNeedAlignmentAreRealigned) {
    const std::uint32_t values[4] = {1, 2, 3, 4};
    EXPECT_EQ(callMisaligned(GetParam(), alignedLocalOffset, values), 0u);
}

TEST_P(MisalignedStack, EntryPointsRegisterAndUnregister) {
    const std::uint32_t offset = GetParam();
    host::Library library(pluginPath());
    const auto init = reinterpret_cast<FilterModuleInitProc>(library.symbol("VirtualdubFilterModuleInit2"));
    const auto deinit =
        reinterpret_cast<FilterModuleDeinitProc>(library.symbol("VirtualdubFilterModuleDeinit"));
    ASSERT_NE(init, nullptr);
    ASSERT_NE(deinit, nullptr);
    FilterModule module{nullptr, nullptr, library.moduleHandle()};
    Registration registration;
    int version = 0;
    int compatible = 0;

    EXPECT_EQ(callMisaligned(offset, init, &module, &recordingFunctions(registration), version, compatible),
              0);
    EXPECT_EQ(version, 7);
    EXPECT_EQ(compatible, 4);
    EXPECT_EQ(registration.size, 72);
    callMisaligned(offset, deinit, &module, &recordingFunctions(registration));
    EXPECT_EQ(registration.removed, &registration.copy);
}

// One regression run with every callback called misaligned, on a record of our own.
TEST_P(MisalignedStack, CallbacksFilterAsWhenAligned) {
    const std::uint32_t offset = GetParam();
    host::Module module(pluginPath());
    FilterDefinition& d = const_cast<FilterDefinition&>(module.definition());
    const FilterFunctions functions{};
    const scenes::RegressionRun& run = scenes::regressionRuns().front();
    const scenes::Scene& scene = *run.scene;

    std::vector<std::uint8_t> record(static_cast<std::size_t>(d.inst_data_size), 0);
    host::Frame input = scene.frame(0);
    host::Frame output = host::Frame::blank(scene.w, scene.h);
    VFBitmap src = host::bitmapOf(input);
    VFBitmap dst = host::bitmapOf(output);
    FilterActivation fa{};
    fa.filter = &d;
    fa.filter_data = record.data();
    fa.src = &src;
    fa.dst = &dst;

    ASSERT_EQ(callMisaligned(offset, d.initProc, &fa, &functions), 0);
    restoreSettings(*reinterpret_cast<InstanceData*>(record.data()), run.settings);
    EXPECT_EQ(callMisaligned(offset, d.paramProc, &fa, &functions), 0x20001);
    ASSERT_EQ(callMisaligned(offset, d.startProc, &fa, &functions), 0);

    scenes::RunHashes hashes{run.name, {}, {}};
    for (int i = 0; i < scene.frameCount; ++i) {
        input = scene.frame(i);
        src = host::bitmapOf(input);
        callMisaligned(offset, d.runProc, &fa, &functions);
        hashes.inputs.push_back(scenes::frameHash(input));
        hashes.outputs.push_back(scenes::frameHash(output));
    }
    EXPECT_EQ(callMisaligned(offset, d.endProc, &fa, &functions), 0);
    for (const std::string& line : scenes::tableMismatches(hashes)) ADD_FAILURE() << line;

    // The script line and the description, misaligned and aligned.
    std::vector<char> line(4096, '\x7f');
    std::vector<char> alignedLine(4096, '\x7f');
    EXPECT_TRUE(callMisaligned(offset, d.fssProc, &fa, &functions, line.data(), 4096));
    ASSERT_TRUE(d.fssProc(&fa, &functions, alignedLine.data(), 4096));
    EXPECT_STREQ(line.data(), alignedLine.data());
    std::vector<char> description(2048, '\x7f');
    std::vector<char> alignedDescription(2048, '\x7f');
    callMisaligned(offset, d.stringProc, &fa, &functions, description.data());
    d.stringProc(&fa, &functions, alignedDescription.data());
    EXPECT_STREQ(description.data(), alignedDescription.data());
}

INSTANTIATE_TEST_SUITE_P(Offsets, MisalignedStack, ::testing::Values(4u, 8u, 12u),
                         [](const ::testing::TestParamInfo<std::uint32_t>& o) {
                             return "By" + std::to_string(o.param);
                         });

}  // namespace
