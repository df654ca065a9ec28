#include "host/services.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "host/host.h"

namespace host {

namespace {

// Plain data only: these live in thread-local storage on every platform.
struct ServiceState {
    Registrar* registrar;
    bool registering;
};

struct FilterFault {
    bool raised;
    char message[256];
};

thread_local ServiceState service{};
thread_local FilterFault filterFault{};

void noteFault(Registrar& registrar, const char* fault) {
    if (registrar.fault.empty()) registrar.fault = fault;
}

FilterDefinition* VD_CDECL addFilter(FilterModule* module, FilterDefinition* definition, int size) {
    Registrar* registrar = service.registrar;
    if (!registrar) return nullptr;
    if (!service.registering) {
        noteFault(*registrar, "addFilter called outside VirtualdubFilterModuleInit2");
        return nullptr;
    }
    if (module != &registrar->filterModule) {
        noteFault(*registrar, "addFilter was given a FilterModule other than the one the host handed out");
        return nullptr;
    }
    if (!definition || size < 0) {
        noteFault(*registrar, "addFilter was given no definition or a negative size");
        return nullptr;
    }
    // The host keeps the first `size` bytes of the definition, as far as it knows the record, and
    // zero-fills the rest; its copy leads to its own FilterModule.
    auto copy = std::make_unique<FilterDefinition>();
    std::memcpy(copy.get(), definition, std::min(static_cast<std::size_t>(size), sizeof(FilterDefinition)));
    copy->module = &registrar->filterModule;
    registrar->registrations.push_back({std::move(copy), false});
    return registrar->registrations.back().copy.get();
}

void VD_CDECL removeFilter(FilterDefinition* registered) {
    Registrar* registrar = service.registrar;
    if (!registrar) return;
    for (Registrar::Registration& registration : registrar->registrations) {
        if (registration.copy.get() == registered && !registration.removed) {
            registration.removed = true;
            return;
        }
    }
    noteFault(*registrar, "removeFilter was given a pointer that addFilter did not return");
}

bool VD_CDECL isFPUEnabled() { return true; }

// Filters are asked to leave MMX alone: the host does not clear the MMX state after them.
bool VD_CDECL isMMXEnabled() { return false; }

// Fills the host's own tables of bitmap methods; our bitmaps have none.
void VD_CDECL initVTables(void*) {}

void raiseFault(const char* message) {
    if (filterFault.raised) return;
    filterFault.raised = true;
    std::snprintf(filterFault.message, sizeof filterFault.message, "%s", message);
}

void VD_CDECL exceptOutOfMemory() { raiseFault("filter called the host's ExceptOutOfMemory"); }

void VD_CDECL except(const char* format, ...) {
    char text[200] = "(no message)";
    if (format) {
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
    }
    char message[sizeof filterFault.message];
    std::snprintf(message, sizeof message, "filter called the host's Except: %s", text);
    raiseFault(message);
}

// No optional CPU features are announced.
HostLong VD_CDECL getCPUFlags() { return 0; }

HostLong VD_CDECL getHostVersionInfo(char* buffer, int length) {
    if (buffer && length > 0)
        std::snprintf(buffer, static_cast<std::size_t>(length), "flimmers host library");
    return 0;
}

constexpr FilterFunctions functions = {
    addFilter,           // addFilter
    removeFilter,        // removeFilter
    isFPUEnabled,        // isFPUEnabled
    isMMXEnabled,        // isMMXEnabled
    initVTables,         // InitVTables
    exceptOutOfMemory,   // ExceptOutOfMemory
    except,              // Except
    getCPUFlags,         // getCPUFlags
    getHostVersionInfo,  // getHostVersionInfo
};

}  // namespace

std::size_t Registrar::active() const {
    std::size_t count = 0;
    for (const Registration& registration : registrations) count += registration.removed ? 0 : 1;
    return count;
}

ServiceScope::ServiceScope(Registrar& registrar, bool registering) { service = {&registrar, registering}; }

ServiceScope::~ServiceScope() { service = {}; }

const FilterFunctions& hostFunctions() { return functions; }

std::string takeFilterFault() {
    if (!filterFault.raised) return "";
    const std::string message = filterFault.message;
    filterFault = {};
    return message;
}

void throwIfFilterFaulted() {
    const std::string fault = takeFilterFault();
    if (!fault.empty()) throw Error(fault);
}

}  // namespace host
