// A small filter module for testing the host library. Compile definitions choose how its entry
// points behave; its filter, a recorder, writes the inverse of its input and records what the host
// hands it.
#include <cstring>

#include "module/entry_points.h"
#include "tests/host/recorder_record.h"

#ifndef TEST_MODULE_REFUSES
// The macros choose a variant when the module is built; with the defaults it registers once,
// reports its versions and removes its filter again. Init2 hands the static definition to
// addFilter and keeps the returned pointer in registered, which Deinit gives back to removeFilter.
// In between, the host reaches the procs through the definition. They keep their state in the
// RecorderRecord behind filter_data, where the test sets switches and reads what the procs noted.
#define TEST_MODULE_REFUSES 0  // Init2 returns 1 without registering
#endif
#ifndef TEST_MODULE_FOREIGN_MODULE
#define TEST_MODULE_FOREIGN_MODULE 0  // registers with a FilterModule of its own
#endif
#ifndef TEST_MODULE_REGISTRATIONS
// How often Init2 calls addFilter; with 0 it registers nothing and still reports success.
#define TEST_MODULE_REGISTRATIONS 1
#endif
#ifndef TEST_MODULE_VERSION
#define TEST_MODULE_VERSION 7
#endif
#ifndef TEST_MODULE_COMPATIBLE
#define TEST_MODULE_COMPATIBLE 4
#endif
#ifndef TEST_MODULE_RECORD_SLACK
#define TEST_MODULE_RECORD_SLACK 0  // bytes declared beyond the record, as a module of another build
#endif
#ifndef TEST_MODULE_REMOVES
#define TEST_MODULE_REMOVES 1  // 0: removes nothing, 1: what addFilter returned, 2: its own record
#endif

namespace {

// Relies on filter_data pointing to at least sizeof(RecorderRecord) bytes, the size that
// inst_data_size asks for.
RecorderRecord& recordOf(const FilterActivation* fa) {
    return *static_cast<RecorderRecord*>(fa->filter_data);
}

int VD_CDECL initRecorder(FilterActivation* fa, const FilterFunctions*) {
    // Set here and not in paramRecorder, so that a test can replace the flags once the instance
    // exists.
    recordOf(fa).paramFlags = FILTERPARAM_SWAP_BUFFERS | (1 << FILTERPARAM_LAG_SHIFT);
    return 0;
}

int VD_CDECL runRecorder(const FilterActivation* fa, const FilterFunctions* ff) {
    RecorderRecord& r = recordOf(fa);
    // The switch is also the number in the message: 5 gives "bad value 5".
    if (r.callExcept) ff->Except("bad value %d", r.callExcept);
    r.sharedBuffers = fa->src->data == fa->dst->data;
    const auto* in = reinterpret_cast<const unsigned char*>(fa->src->data);
    auto* out = reinterpret_cast<unsigned char*>(fa->dst->data);
    // Counts whole rows with their padding: a pitch of 16 and 2 rows make 32 bytes. The loop also
    // works when src and dst share pixels, since each byte is read before the same position is
    // written.
    const std::ptrdiff_t bytes = fa->src->pitch * fa->src->h;
    for (std::ptrdiff_t i = 0; i < bytes; ++i) out[i] = static_cast<unsigned char>(~in[i]);
    return 0;
}

HostLong VD_CDECL paramRecorder(FilterActivation* fa, const FilterFunctions*) {
    return recordOf(fa).paramFlags;
}

int VD_CDECL startRecorder(FilterActivation* fa, const FilterFunctions*) { return recordOf(fa).refuseStart; }

int VD_CDECL endRecorder(FilterActivation* fa, const FilterFunctions*) {
    // The counter lies outside the record, so it can still be read once the instance's memory is
    // gone; it must outlive the instance.
    if (recordOf(fa).endCalls) ++*recordOf(fa).endCalls;
    return 0;
}

bool VD_CDECL writeRecorderLine(FilterActivation* fa, const FilterFunctions*, char* buf, int buflen) {
    const RecorderRecord& r = recordOf(fa);
    if (r.scriptResult == 1) return false;
    if (r.scriptResult == 2) {
        std::memset(buf, 'x', static_cast<std::size_t>(buflen));
        return true;
    }
    // The text has 21 characters, so buflen must be at least 22 for a zero byte to follow it.
    std::strncpy(buf, "Config(1,2,3,4,5,6,7)", static_cast<std::size_t>(buflen));
    return true;
}

void VD_CDECL describeRecorder(const FilterActivation*, const FilterFunctions*, char* buf) {
    std::strcpy(buf, "recorder");
}

void VD_CDECL recordConfig(IScriptInterpreter*, void* activation, CScriptValue* argv, int argc) {
    RecorderRecord& r = recordOf(static_cast<FilterActivation*>(activation));
    ++r.configCalls;
    r.argumentCount = argc;
    // Stops at the size of the record's arrays, while argumentCount keeps the full number: 9
    // arguments give a count of 9 and seven stored values.
    for (int i = 0; i < argc && i < 7; ++i) {
        r.arguments[i] = argv[i].asInt();
        r.types[i] = argv[i].type;
    }
}

// Does nothing; it gives the table a function whose signature differs from Config's.
void VD_CDECL recordOther(IScriptInterpreter*, void*, CScriptValue*, int) {}

// The row of nulls ends the table, so new functions go before it.
const ScriptFunctionDef scriptFunctions[] = {
    {recordConfig, "Config", "0iiiiiii"},
    {recordOther, "Other", "0ii"},
    {nullptr, nullptr, nullptr},
};

const CScriptObject scriptObject = {nullptr, scriptFunctions, nullptr};

// Initialized by position, so the entries must stay in the order of FilterDefinition's fields.
FilterDefinition definition = {
    nullptr,                                            // next
    nullptr,                                            // prev
    nullptr,                                            // module
    "recorder",                                         // name
    "Records what it gets.",                            // desc
    "tests",                                            // maker
    nullptr,                                            // private_data
    sizeof(RecorderRecord) + TEST_MODULE_RECORD_SLACK,  // inst_data_size
    initRecorder,                                       // initProc
    nullptr,                                            // deinitProc
    runRecorder,                                        // runProc
    paramRecorder,                                      // paramProc
    nullptr,                                            // configProc
    describeRecorder,                                   // stringProc
    startRecorder,                                      // startProc
    endRecorder,                                        // endProc
    &scriptObject,                                      // script_obj
    writeRecorderLine,                                  // fssProc
};

// Holds the pointer from the latest addFilter call; a second registration overwrites the first.
FilterDefinition* registered = nullptr;
FilterModule foreignModule{};

}  // namespace

// The versions are written only after every registration has succeeded; a return of 1 leaves both
// untouched.
int VD_CDECL VirtualdubFilterModuleInit2(FilterModule* module, const FilterFunctions* ff, int& version,
                                         int& compatibleVersion) {
    if (TEST_MODULE_REFUSES) return 1;
    FilterModule* given = TEST_MODULE_FOREIGN_MODULE ? &foreignModule : module;
    for (int i = 0; i < TEST_MODULE_REGISTRATIONS; ++i) {
        registered = ff->addFilter(given, &definition, sizeof definition);
        if (!registered) return 1;
    }
    version = TEST_MODULE_VERSION;
    compatibleVersion = TEST_MODULE_COMPATIBLE;
    return 0;
}

void VD_CDECL VirtualdubFilterModuleDeinit(FilterModule*, const FilterFunctions* ff) {
    if (TEST_MODULE_REMOVES == 1) ff->removeFilter(registered);
    // This is the address given to addFilter, not the one it returned, which the host must tell
    // apart.
    if (TEST_MODULE_REMOVES == 2) ff->removeFilter(&definition);
}
