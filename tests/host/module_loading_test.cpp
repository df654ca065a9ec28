// Loading modules: the entry points, the versions, the one registration and its return on close.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "tests/host/test_modules.h"

namespace {

// Loads modules by path and checks how the host reports those it cannot use. Constructing a
// host::Module does the whole load, so a refused module shows as a host::Error from the
// constructor, while faults in giving the filter back show only in close(). Messages start with
// "cannot load module" when no library could be loaded, and with "module '<path>'" once one was
// loaded but broke the rules. The tables pair a faulty test module with the exact text expected.
TEST(ModuleLoadingTest, LoadsAWellBehavedModule) {
    host::Module module(testModulePath("recorder"));
    EXPECT_EQ(module.version(), 7);
    EXPECT_EQ(module.compatibleVersion(), 4);
    EXPECT_STREQ(module.definition().name, "recorder");
    EXPECT_NE(module.definition().module, nullptr) << "the host's copy leads to the host's FilterModule";
    EXPECT_NO_THROW(module.close());
    EXPECT_NO_THROW(module.close()) << "closing twice does nothing more";
}

TEST(ModuleLoadingTest, LoadsAndUnloadsRepeatedly) {
    for (int round = 0; round < 10; ++round) {
        host::Module module(testModulePath("recorder"));
        // Declared after the module and so destroyed before it, while the filter's code is still
        // loaded.
        host::Instance instance(module);
        EXPECT_EQ(instance.description(), "recorder") << "round " << round;
    }
}

TEST(ModuleLoadingTest, MissingFileNamesThePathAndTheReason) {
    const std::string path = testModulePath("that_was_never_built");
    const std::string error = errorFrom([&] { host::Module module(path); });
    // Only this part is the host's own wording. The reason after it comes from the system and
    // varies, so the test asks merely that there is one.
    const std::string prefix = "cannot load module '" + path + "': ";
    ASSERT_EQ(error.substr(0, prefix.size()), prefix);
    EXPECT_GT(error.size(), prefix.size()) << "the system's reason follows";
}

TEST(ModuleLoadingTest, FileThatIsNoLibraryIsRefused) {
    // A name of its own in the shared temporary folder: other runs of this test may be under way.
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() /
        ("flimmers_host_not_a_module-" + std::to_string(std::random_device()()) + ".bin");
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the load opens it.
    std::ofstream(path) << "just text, no library\n";
    // errorFrom catches the refusal, so the file is still removed when the load fails, as it
    // should here.
    const std::string error = errorFrom([&] { host::Module module(path.string()); });
    std::filesystem::remove(path);
    // Searching backwards from position 0 can match only at the very start, so this tests for a
    // prefix.
    EXPECT_EQ(error.rfind("cannot load module '" + path.string() + "': ", 0), 0u) << error;
}

TEST(ModuleLoadingTest, EmptyPathIsRefused) {
    EXPECT_EQ(errorFrom([] { host::Module module(""); }), "cannot load module: no path given");
}

struct RefusedLoad {
    const char* variant;
    // Brings its own separator, since one message goes on with " has no entry point" and the
    // others with a colon.
    std::string fault;  // after "module '<path>'"
};

class RefusedLoadTest : public ::testing::TestWithParam<RefusedLoad> {};

TEST_P(RefusedLoadTest, ReportsTheFault) {
    const std::string path = testModulePath(GetParam().variant);
    EXPECT_EQ(errorFrom([&] { host::Module module(path); }), "module '" + path + "'" + GetParam().fault);
}

// The two version rows sit just outside the accepted range: 3 is one below the oldest version
// served, 4, and 8 is one above the version offered, 7. Variants double as test names, so they
// must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    EntryPoints, RefusedLoadTest,
    ::testing::Values(
        RefusedLoad{"no_entry_points", " has no entry point VirtualdubFilterModuleInit2"},
        RefusedLoad{"refuses", ": registration refused (VirtualdubFilterModuleInit2 returned 1)"},
        RefusedLoad{"foreign_module",
                    ": registration refused (VirtualdubFilterModuleInit2 returned 1): addFilter was given a "
                    "FilterModule other than the one the host handed out"},
        RefusedLoad{"old_version", ": interface version 3 is older than the oldest this host serves (4)"},
        RefusedLoad{"future_version", ": needs interface version 8 or later; this host offers 7"},
        RefusedLoad{"two_filters", ": registered 2 filters; a module must register exactly one"},
        RefusedLoad{"no_filter", ": registered 0 filters; a module must register exactly one"}),
    [](const ::testing::TestParamInfo<RefusedLoad>& param) { return std::string(param.param.variant); });

struct FaultyClose {
    const char* variant;
    const char* fault;
};

class FaultyCloseTest : public ::testing::TestWithParam<FaultyClose> {};

TEST_P(FaultyCloseTest, ReportsTheFault) {
    const std::string path = testModulePath(GetParam().variant);
    // Built outside errorFrom: these modules must load without fault, and an exception here fails
    // the test.
    host::Module module(path);
    EXPECT_EQ(errorFrom([&] { module.close(); }), "module '" + path + "': " + GetParam().fault);
    EXPECT_NO_THROW(module.close()) << "the module is closed all the same";
}

INSTANTIATE_TEST_SUITE_P(
    Deinit, FaultyCloseTest,
    ::testing::Values(
        FaultyClose{"keeps_filter", "VirtualdubFilterModuleDeinit did not remove the registered filter"},
        FaultyClose{"removes_own_record", "removeFilter was given a pointer that addFilter did not return"}),
    [](const ::testing::TestParamInfo<FaultyClose>& param) { return std::string(param.param.variant); });

// A refused load leaves nothing behind that would trouble the next one.
TEST(ModuleLoadingTest, LoadsAfterRefusedLoads) {
    // Each refused load is followed by a good one in the same process, so state left by a failure
    // would show in the next load.
    for (const char* variant : {"foreign_module", "two_filters", "refuses", "old_version"}) {
        // A constructor that throws normally gets no destructor call, so the refused load has to
        // clean up by itself.
        EXPECT_NE(errorFrom([&] { host::Module module(testModulePath(variant)); }), "no error") << variant;
        host::Module module(testModulePath("recorder"));
        EXPECT_NO_THROW(module.close()) << "after " << variant;
    }
}

}  // namespace
