// The two entry points called directly with a fake host that records what the module hands it.
#include <gtest/gtest.h>

#include <cstring>

#include "module/entry_points.h"

namespace {

// addFilter and removeFilter carry no context, so the fake host's state is file-wide; each test
// starts from a fresh one.
struct FakeHost {
    bool refuse = false;
    FilterDefinition copy{};  // what "the host" hands back
    int addCalls = 0;
    FilterModule* addedModule = nullptr;
    FilterDefinition added{};  // the definition as it was handed over
    int addedSize = 0;
    int removeCalls = 0;
    FilterDefinition* removed = nullptr;
};

FakeHost fake;

FilterDefinition* VD_CDECL fakeAddFilter(FilterModule* module, FilterDefinition* definition, int size) {
    ++fake.addCalls;
    fake.addedModule = module;
    fake.added = *definition;
    fake.addedSize = size;
    return fake.refuse ? nullptr : &fake.copy;
}

void VD_CDECL fakeRemoveFilter(FilterDefinition* registered) {
    ++fake.removeCalls;
    fake.removed = registered;
}

class EntryPointTest : public ::testing::Test {
protected:
    void SetUp() override {
        fake = FakeHost{};
        functions.addFilter = fakeAddFilter;
        functions.removeFilter = fakeRemoveFilter;
    }

    FilterModule module{};
    FilterFunctions functions{};
    int version = -55;
    int compatibleVersion = -66;
};

TEST_F(EntryPointTest, RegistersTheDefinitionWithTheHostsModule) {
    ASSERT_EQ(VirtualdubFilterModuleInit2(&module, &functions, version, compatibleVersion), 0);
    EXPECT_EQ(fake.addCalls, 1);
    EXPECT_EQ(fake.addedModule, &module);
    EXPECT_EQ(fake.addedSize, static_cast<int>(sizeof(FilterDefinition)));  // 72 on the 32-bit host
    EXPECT_STREQ(fake.added.name, "flimmers (0.2)");
    EXPECT_EQ(fake.added.module, nullptr) << "the module's own record never names a FilterModule";
    VirtualdubFilterModuleDeinit(&module, &functions);
}

TEST_F(EntryPointTest, SuccessReportsVersionsSevenAndFour) {
    EXPECT_EQ(VirtualdubFilterModuleInit2(&module, &functions, version, compatibleVersion), 0);
    EXPECT_EQ(version, 7);
    EXPECT_EQ(compatibleVersion, 4);
    VirtualdubFilterModuleDeinit(&module, &functions);
}

TEST_F(EntryPointTest, RefusalReturnsOneAndLeavesTheVersionsUntouched) {
    fake.refuse = true;
    EXPECT_EQ(VirtualdubFilterModuleInit2(&module, &functions, version, compatibleVersion), 1);
    EXPECT_EQ(version, -55);
    EXPECT_EQ(compatibleVersion, -66);
}

TEST_F(EntryPointTest, DeinitHandsBackExactlyWhatAddFilterReturned) {
    ASSERT_EQ(VirtualdubFilterModuleInit2(&module, &functions, version, compatibleVersion), 0);
    VirtualdubFilterModuleDeinit(&module, &functions);
    EXPECT_EQ(fake.removeCalls, 1);
    EXPECT_EQ(fake.removed, &fake.copy) << "not the module's own record, the host's copy";
}

// A refused registration after a successful one must not leave the old handle behind.
TEST_F(EntryPointTest, RefusedRegistrationKeepsNoStaleHandle) {
    ASSERT_EQ(VirtualdubFilterModuleInit2(&module, &functions, version, compatibleVersion), 0);
    VirtualdubFilterModuleDeinit(&module, &functions);
    fake.refuse = true;
    ASSERT_EQ(VirtualdubFilterModuleInit2(&module, &functions, version, compatibleVersion), 1);
    VirtualdubFilterModuleDeinit(&module, &functions);
    EXPECT_EQ(fake.removeCalls, 2);
    EXPECT_EQ(fake.removed, nullptr);
}

TEST_F(EntryPointTest, RegistersAgainAfterDeinit) {
    for (int round = 0; round < 3; ++round) {
        version = compatibleVersion = 0;
        ASSERT_EQ(VirtualdubFilterModuleInit2(&module, &functions, version, compatibleVersion), 0);
        EXPECT_EQ(version, 7);
        VirtualdubFilterModuleDeinit(&module, &functions);
        EXPECT_EQ(fake.removed, &fake.copy);
    }
    EXPECT_EQ(fake.addCalls, 3);
    EXPECT_EQ(fake.removeCalls, 3);
}

}  // namespace
