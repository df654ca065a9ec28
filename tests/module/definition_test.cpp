// What the shipped module tells the host when it is loaded: versions, the definition, the script
// function table and the frame parameters.
#include <cstring>
#include <string>

#include "tests/module/loaded_filter.h"

namespace {

using DefinitionTest = LoadedFilter;

TEST_F(DefinitionTest, RegistersForInterfaceSevenCompatibleBackToFour) {
    EXPECT_EQ(module.version(), 7);
    EXPECT_EQ(module.compatibleVersion(), 4);
}

TEST_F(DefinitionTest, NamesTheFilter) {
    const FilterDefinition& d = module.definition();
    EXPECT_STREQ(d.name, "flimmers (0.2)");
    EXPECT_STREQ(d.desc, "Smooths flimmers.\n");
    EXPECT_STREQ(d.maker, "Kestrin");
    EXPECT_EQ(d.private_data, nullptr);
    EXPECT_EQ(d.next, nullptr);
    EXPECT_EQ(d.prev, nullptr);
}

// The fixture's data() views the record through InstanceData, so a module declaring another size
// would make the field checks in these tests read the wrong layout.
TEST_F(DefinitionTest, DeclaresTheInstanceRecordSize) {
    EXPECT_EQ(module.definition().inst_data_size, static_cast<std::int32_t>(sizeof(InstanceData)));
}

TEST_F(DefinitionTest, OffersEveryCallbackButInstanceTeardown) {
    const FilterDefinition& d = module.definition();
    EXPECT_NE(d.initProc, nullptr);
    EXPECT_EQ(d.deinitProc, nullptr);
    EXPECT_NE(d.runProc, nullptr);
    EXPECT_NE(d.paramProc, nullptr);
    EXPECT_NE(d.stringProc, nullptr);
    EXPECT_NE(d.startProc, nullptr);
    EXPECT_NE(d.endProc, nullptr);
    EXPECT_NE(d.fssProc, nullptr);
#if defined(_WIN32)
    EXPECT_NE(d.configProc, nullptr);
#else
    EXPECT_EQ(d.configProc, nullptr) << "the native module has no settings dialog";
#endif
}

// The table has no length: an entry of three nulls ends it, so finding that entry at index 1
// proves Config is the only function.
TEST_F(DefinitionTest, ListsConfigAsItsOnlyScriptFunction) {
    const CScriptObject* object = module.definition().script_obj;
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->Lookup, nullptr);
    EXPECT_EQ(object->obj_list, nullptr);
    const ScriptFunctionDef* functions = object->func_list;
    ASSERT_NE(functions, nullptr);
    EXPECT_NE(functions[0].func_ptr, nullptr);
    EXPECT_STREQ(functions[0].name, "Config");
    // One i stands for each of the seven integers in a line such as Config(12,64,192,12,48,7,1).
    EXPECT_STREQ(functions[0].arg_list, "0iiiiiii");
    EXPECT_EQ(functions[1].func_ptr, nullptr);
    EXPECT_EQ(functions[1].name, nullptr);
    EXPECT_EQ(functions[1].arg_list, nullptr);
}

TEST_F(DefinitionTest, AsksForASeparateOutputTwoFramesBehind) {
    // 0x20001 is 2 << 16 plus 1: the lag sits in the upper half and the request for a separate
    // output in the lowest bit, which the next two checks read apart.
    EXPECT_EQ(instance.paramFlags(), 0x20001);
    EXPECT_TRUE(instance.separateOutput());
    EXPECT_EQ(instance.lag(), 2);
}

TEST_F(DefinitionTest, DescribesTheRecordAsFreshFromInit) {
    EXPECT_EQ(instance.scriptLine(), "Config(12,64,192,12,48,7,1)");
    // The script line does not carry debug, so it has to be read from the record.
    EXPECT_EQ(data().debug, 0);
}

// The host loads and unloads a module several times in one session.
TEST(ModuleReloadTest, LoadsAndUnloadsRepeatedly) {
    // The round goes in as the first setting. Its values 0 to 4 lie inside that setting's range
    // and differ from the default 12, so the line must come back unclamped and cannot be a
    // leftover default.
    for (int round = 0; round < 5; ++round) {
        host::Module module(FLIMMERS_MODULE_PATH);
        EXPECT_EQ(module.version(), 7) << "round " << round;
        {
            // The instance uses the module's callbacks, so this block ends it before close() is
            // called below.
            host::Instance instance(module);
            instance.replayScript("Config(" + std::to_string(round) + ",64,192,12,48,7,1)");
            EXPECT_EQ(instance.scriptLine(), "Config(" + std::to_string(round) + ",64,192,12,48,7,1)");
            instance.start(16, 4);
            host::Frame out;
            instance.run(host::Frame::blank(16, 4), out);
        }
        // Closing explicitly lets a failed unload be reported with its round.
        EXPECT_NO_THROW(module.close()) << "round " << round;
    }
}

// All seven values given to the first instance differ from the defaults, so a setting shared
// between the two records would show in the second line.
TEST(ModuleReloadTest, TwoInstancesKeepTheirOwnSettings) {
    host::Module module(FLIMMERS_MODULE_PATH);
    host::Instance first(module);
    host::Instance second(module);
    first.replayScript("Config(3,4,200,5,6,8,0)");
    EXPECT_EQ(first.scriptLine(), "Config(3,4,200,5,6,8,0)");
    EXPECT_EQ(second.scriptLine(), "Config(12,64,192,12,48,7,1)");
}

}  // namespace
