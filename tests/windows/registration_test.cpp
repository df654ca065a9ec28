// The DLL's exported entry points, called as the real host calls them: what the module registers
// and what it hands back.
#include <gtest/gtest.h>

#include "engine/instance_data.h"
#include "host/host.h"
#include "host/library.h"
#include "tests/windows/plugin_path.h"
#include "tests/windows/recording_host.h"

namespace {

class EntryPoints : public ::testing::Test {
protected:
    EntryPoints()
        : library_(pluginPath()),
          init_(reinterpret_cast<FilterModuleInitProc>(library_.symbol("VirtualdubFilterModuleInit2"))),
          deinit_(reinterpret_cast<FilterModuleDeinitProc>(library_.symbol("VirtualdubFilterModuleDeinit"))) {
        module_.hInstModule = library_.moduleHandle();
    }

    host::Library library_;
    FilterModuleInitProc init_;
    FilterModuleDeinitProc deinit_;
    FilterModule module_{};
    Registration registration_;
};

// The size of the host's own version-7 definition: 72 bytes on its 32-bit build, 144 on its 64-bit one.
constexpr int hostDefinitionSize = sizeof(void*) == 8 ? 144 : 72;

TEST_F(EntryPoints, RegisterTheDefinitionInTheHostsRecordSize) {
    ASSERT_NE(init_, nullptr);
    ASSERT_NE(deinit_, nullptr);
    int version = -5;
    int compatible = -5;
    EXPECT_EQ(init_(&module_, &recordingFunctions(registration_), version, compatible), 0);

    EXPECT_EQ(version, 7);
    EXPECT_EQ(compatible, 4);
    ASSERT_EQ(registration_.addCalls, 1);
    EXPECT_EQ(registration_.module, &module_) << "the module the entry point was given";
    EXPECT_EQ(registration_.size, hostDefinitionSize);
    const FilterDefinition& d = *registration_.given;
    EXPECT_STREQ(d.name, "flimmers (0.2)");
    EXPECT_STREQ(d.desc, "Smooths flimmers.\n");
    EXPECT_STREQ(d.maker, "Kestrin");
    EXPECT_EQ(d.inst_data_size, static_cast<std::int32_t>(sizeof(InstanceData)));
    EXPECT_EQ(d.module, nullptr) << "the plug-in's own record keeps no module";
    EXPECT_NE(d.configProc, nullptr);

    deinit_(&module_, &recordingFunctions(registration_));
    EXPECT_EQ(registration_.removeCalls, 1);
    EXPECT_EQ(registration_.removed, &registration_.copy) << "exactly what addFilter returned";
}

TEST_F(EntryPoints, RefusedRegistrationReturnsOneAndWritesNoVersion) {
    int version = -5;
    int compatible = -5;
    EXPECT_EQ(init_(&module_, &recordingFunctions(registration_, true), version, compatible), 1);
    EXPECT_EQ(registration_.addCalls, 1);
    EXPECT_EQ(version, -5);
    EXPECT_EQ(compatible, -5);
}

// The host picks the plug-in up under the name flimmers.vdf; the build's copy is the same module.
TEST(PluginFile, LoadsUnderTheNameTheHostPicksUp) {
    std::string path = pluginPath();
    path.replace(path.size() - 4, 4, ".vdf");
    host::Module module(path);
    EXPECT_STREQ(module.definition().name, "flimmers (0.2)");
}

}  // namespace
