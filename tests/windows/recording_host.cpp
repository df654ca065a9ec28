/*
 * Hands out one fixed service table whose two filled entries write what they are given into shared
 * state. recordingFunctions must first point that state at a Registration, which has to outlive
 * the calls; calling it again redirects the recording and clears no counts.
 */
#include "tests/windows/recording_host.h"

#include <algorithm>
#include <cstring>

namespace {

Registration* recording = nullptr;
bool refusing = false;

FilterDefinition* VD_CDECL addFilter(FilterModule* module, FilterDefinition* definition, int size) {
    Registration& r = *recording;
    ++r.addCalls;
    r.module = module;
    r.given = definition;
    r.size = size;
    // Tested after the recording above, so a refused call still counts in addCalls.
    if (refusing || !definition || size < 0) return nullptr;
    // Bounded by the smaller size: a caller's larger record cannot overrun the copy.
    std::memcpy(&r.copy, definition, std::min<std::size_t>(static_cast<std::size_t>(size), sizeof r.copy));
    r.copy.module = module;
    return &r.copy;
}

void VD_CDECL removeFilter(FilterDefinition* registered) {
    ++recording->removeCalls;
    recording->removed = registered;
}

const FilterFunctions functions = {
    addFilter,     // addFilter
    removeFilter,  // removeFilter
    nullptr,       // isFPUEnabled
    nullptr,       // isMMXEnabled
    nullptr,       // InitVTables
    nullptr,       // ExceptOutOfMemory
    nullptr,       // Except
    nullptr,       // getCPUFlags
    nullptr,       // getHostVersionInfo
};

}  // namespace

const FilterFunctions& recordingFunctions(Registration& into, bool refuse) {
    recording = &into;
    refusing = refuse;
    return functions;
}
