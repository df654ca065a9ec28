// A shared library opened by path: dlopen on Linux, LoadLibraryA on Windows.
#pragma once

#include <string>

#include "module/host_interface.h"

namespace host {

class Library {
public:
    using Symbol = void (*)();

    // Opens the library at `path` (a relative path is taken from the current directory, never
    // searched for). Throws Error with the system's reason when it cannot be loaded.
    explicit Library(const std::string& path);
    ~Library();  // unloads, if unload() has not
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    Symbol symbol(const char* name) const;  // null when the library exports no such name
    HostModuleHandle moduleHandle() const;  // the Windows module handle; null elsewhere
    const std::string& path() const { return path_; }

    // Unloads the library; throws Error with the system's reason when that fails.
    void unload();

private:
    std::string path_;
    void* handle_ = nullptr;
};

}  // namespace host
