// The three constant records that describe the filter to the host, the registration handle and
// the module handle, and the two exported entry points. Every record is constant-initialised: loading the
// library runs no code; all setup happens in VirtualdubFilterModuleInit2.
#include "module/entry_points.h"

#include "engine/instance_data.h"
#include "engine/run_proc.h"
#include "module/lifecycle.h"
#include "module/module_handle.h"
#include "module/script.h"

#if defined(_WIN32)
#include "dialog/config_proc.h"
#endif

namespace {

#if defined(_WIN32)
constexpr FilterConfigProc settingsDialog = configProc;
#else
constexpr FilterConfigProc settingsDialog = nullptr;  // the native module has no dialog
#endif

constinit const ScriptFunctionDef scriptFunctions[] = {
    {
        Config,      // func_ptr
        "Config",    // name
        "0iiiiiii",  // arg_list: no result, seven integers
    },
    {
        nullptr,  // func_ptr: end of the table
        nullptr,  // name
        nullptr,  // arg_list
    },
};

constinit const CScriptObject scriptObject = {
    nullptr,          // Lookup
    scriptFunctions,  // func_list
    nullptr,          // obj_list
};

// The name the host lists the filter under, and by which saved jobs and scripts add it again
// ("VirtualDub.video.filters.Add"): fixed for good, whatever the release, so that a script
// written with an older release still finds the filter.
constexpr char filterName[] = "flimmers (0.2)";

// The host copies this record in addFilter; the filter never changes it.
constinit FilterDefinition filterDefinition = {
    nullptr,                // next
    nullptr,                // prev
    nullptr,                // module
    filterName,             // name
    "Smooths flimmers.\n",  // desc
    "Kestrin",              // maker
    nullptr,                // private_data
    sizeof(InstanceData),   // inst_data_size
    initProc,               // initProc
    nullptr,                // deinitProc
    runProc,                // runProc
    paramProc,              // paramProc
    settingsDialog,         // configProc
    stringProc,             // stringProc
    startProc,              // startProc
    endProc,                // endProc
    &scriptObject,          // script_obj
    fssProc,                // fssProc
};

// What addFilter returned: the host's copy of the definition while registered, null otherwise.
constinit FilterDefinition* registeredFilter = nullptr;

// The module handle that the host's FilterModule named at the last successful registration.
constinit HostModuleHandle moduleHandle = nullptr;

}  // namespace

HostModuleHandle registeredModuleHandle() { return moduleHandle; }

// sizeof(FilterDefinition) is the host's version-7 record: 72 bytes for the 32-bit host, 144 for
// the 64-bit one.
int VD_CDECL VirtualdubFilterModuleInit2(FilterModule* module, const FilterFunctions* functions, int& version,
                                         int& compatibleVersion) {
    registeredFilter = functions->addFilter(module, &filterDefinition, sizeof(FilterDefinition));
    if (!registeredFilter) return 1;
    moduleHandle = module->hInstModule;
    version = VIRTUALDUB_FILTERDEF_VERSION;
    compatibleVersion = VIRTUALDUB_FILTERDEF_COMPATIBLE;
    return 0;
}

void VD_CDECL VirtualdubFilterModuleDeinit(FilterModule*, const FilterFunctions* functions) {
    functions->removeFilter(registeredFilter);
}
