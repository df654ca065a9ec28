// Loading and closing a module: the two entry points, the versions, and the one registration.
#include <string>

#include "host/host.h"
#include "host/library.h"
#include "host/services.h"

namespace host {

namespace {

constexpr int hostVersion = VIRTUALDUB_FILTERDEF_VERSION;
constexpr int oldestVersion = VIRTUALDUB_FILTERDEF_COMPATIBLE;

// Finds a required export and casts it to Proc. The cast is unchecked, so Proc must match the
// function's real signature and calling convention.
template <typename Proc>
Proc entryPoint(const Library& library, const char* name) {
    const Library::Symbol symbol = library.symbol(name);
    if (!symbol) throw Error("module '" + library.path() + "' has no entry point " + name);
    return reinterpret_cast<Proc>(symbol);
}

}  // namespace

// What a loaded module needs until it is closed. The library is declared first and so destroyed
// last, after the registrar and its copies of the definition.
struct Module::State {
    explicit State(const std::string& path) : library(path) {}

    Library library;
    Registrar registrar;
    FilterModuleDeinitProc deinit = nullptr;
    FilterDefinition* filter = nullptr;
    int version = 0;
    int compatibleVersion = 0;
    bool open = false;  // registered and loaded

    // The first reason not to serve a module whose VirtualdubFilterModuleInit2 succeeded.
    std::string registrationFault() const {
        // Misuse of the registry comes first, as it may be the cause of a wrong count below. The
        // count is checked before front() is used, which needs a non-empty list.
        if (!registrar.fault.empty()) return registrar.fault;
        if (version < oldestVersion) {
            return "interface version " + std::to_string(version) +
                   " is older than the oldest this host serves (" + std::to_string(oldestVersion) + ")";
        }
        if (compatibleVersion > hostVersion) {
            return "needs interface version " + std::to_string(compatibleVersion) +
                   " or later; this host offers " + std::to_string(hostVersion);
        }
        if (registrar.registrations.size() != 1) {
            return "registered " + std::to_string(registrar.registrations.size()) +
                   " filters; a module must register exactly one";
        }
        const FilterDefinition& registered = *registrar.registrations.front().copy;
        if (!registered.name) return "the registered filter has no name";
        if (!registered.runProc) return "the registered filter has no runProc";
        return "";
    }

    // Deinit and the check that it handed back the filter; "" when all went well.
    std::string deinitialise() {
        {
            // Without registering, removeFilter is served but an addFilter call is recorded as a
            // fault. The inner block ends the service before the results are examined.
            ServiceScope scope(registrar, false);
            deinit(&registrar.filterModule, &hostFunctions());
        }
        if (std::string fault = takeFilterFault(); !fault.empty()) return fault;
        if (!registrar.fault.empty()) return registrar.fault;
        if (registrar.active() != 0)
            return "VirtualdubFilterModuleDeinit did not remove the registered filter";
        return "";
    }

    // Unloads whatever happened before, then reports the first fault.
    void closeWith(std::string fault) {
        try {
            library.unload();
        } catch (const Error& error) {
            if (fault.empty()) fault = error.what();
        }
        if (!fault.empty()) throw Error("module '" + library.path() + "': " + fault);
    }
};

// Loads the library, lets it register its filter and accepts it only if registrationFault() finds
// nothing. A missing entry point throws here, and destroying state_ then unloads the library.
Module::Module(const std::string& path) : state_(std::make_unique<State>(path)) {
    State& s = *state_;
    const auto init = entryPoint<FilterModuleInitProc>(s.library, "VirtualdubFilterModuleInit2");
    s.deinit = entryPoint<FilterModuleDeinitProc>(s.library, "VirtualdubFilterModuleDeinit");
    s.registrar.filterModule.hInstModule = s.library.moduleHandle();

    int result = 0;
    {
        ServiceScope scope(s.registrar, true);
        result = init(&s.registrar.filterModule, &hostFunctions(), s.version, s.compatibleVersion);
    }
    // Taken even when init also returned an error, so that the record does not linger on this
    // thread.
    std::string fault = takeFilterFault();
    if (result != 0) {
        std::string refusal =
            "registration refused (VirtualdubFilterModuleInit2 returned " + std::to_string(result) + ")";
        if (!s.registrar.fault.empty()) refusal += ": " + s.registrar.fault;
        if (!fault.empty()) refusal += "; " + fault;
        // Always throws, since the text is not empty. A module whose init failed is unloaded
        // without a deinit call.
        s.closeWith(refusal);
    }

    if (fault.empty()) fault = s.registrationFault();
    if (!fault.empty()) {
        // Init succeeded, so deinit has to run before the unload. Its own fault is dropped in
        // favour of the one that led here.
        s.deinitialise();
        s.closeWith(fault);
    }
    // Points at the host's copy, which stays at this address because the registration owns it
    // through a unique_ptr.
    s.filter = s.registrar.registrations.front().copy.get();
    s.open = true;
}

Module::~Module() {
    try {
        close();
    } catch (const Error&) {
        // Reported only to a caller of close(); the library is unloaded by now.
    }
}

// Deinitialises and unloads once; later calls return at once, even if the first one threw.
// Instances must be destroyed before this, because their destructors call procs that live in the
// library.
void Module::close() {
    if (!state_->open) return;
    state_->open = false;
    state_->closeWith(state_->deinitialise());
}

const FilterDefinition& Module::definition() const { return *state_->filter; }
FilterDefinition& Module::registered() const { return *state_->filter; }
int Module::version() const { return state_->version; }
int Module::compatibleVersion() const { return state_->compatibleVersion; }

}  // namespace host
