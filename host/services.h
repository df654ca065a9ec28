// What the host offers a module: the FilterFunctions table, the registry that addFilter and
// removeFilter keep for the module whose entry point is running, and the record of a filter that
// called one of the host's Except functions.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "module/host_interface.h"

namespace host {

// One module's registrations. addFilter serves only the module whose entry point runs under a
// ServiceScope on this thread, and only when it is given that module's own FilterModule.
struct Registrar {
    struct Registration {
        std::unique_ptr<FilterDefinition> copy;  // the host's copy, handed to the module
        bool removed = false;
    };

    FilterModule filterModule{};
    std::vector<Registration> registrations;
    std::string fault;  // the first misuse of addFilter or removeFilter; empty when none

    std::size_t active() const;  // registrations not yet removed
};

// Serves addFilter (when `registering`) and removeFilter for `registrar` on this thread while alive.
class ServiceScope {
public:
    ServiceScope(Registrar& registrar, bool registering);
    ~ServiceScope();
    ServiceScope(const ServiceScope&) = delete;
    ServiceScope& operator=(const ServiceScope&) = delete;
};

const FilterFunctions& hostFunctions();

// A filter must never call Except or ExceptOutOfMemory: the real host answers with an exception
// thrown through the filter's frames. Ours records the call on this thread and returns; after each
// call into a module the host turns the record into an Error in its own frames.
void throwIfFilterFaulted();
std::string takeFilterFault();  // the recorded call, cleared; "" when none

}  // namespace host
