// A host's service table that records what the module's entry points hand it, for calling the
// DLL's exported entry points directly. One recording at a time, on one thread.
#pragma once

#include "module/host_interface.h"

struct Registration {
    int addCalls = 0;
    FilterModule* module = nullptr;  // as given to addFilter
    const FilterDefinition* given = nullptr;
    int size = 0;
    FilterDefinition copy{};  // the host's copy, which addFilter returns
    int removeCalls = 0;
    FilterDefinition* removed = nullptr;  // as given to removeFilter
};

// The table; addFilter refuses (returns null) while `refuse` is set.
const FilterFunctions& recordingFunctions(Registration& into, bool refuse = false);
