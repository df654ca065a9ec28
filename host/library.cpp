/*
 * Opens a shared library, looks up its symbols and unloads it, with one set of small helpers for
 * Windows and one for the dlopen family. The constructor makes the path absolute and either holds
 * a loaded handle or throws, so symbol() has a handle to work with until unload(). The handle is
 * released once, by unload() or else by the destructor, and only unload() reports a failure.
 * Symbols must not be called after that release.
 */
#include "host/library.h"

#include <filesystem>

#include "host/host.h"

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace host {

namespace {

#if defined(_WIN32)

std::string systemReason() {
    // Read before anything else, because later system calls may overwrite the code.
    const DWORD code = GetLastError();
    char text[512] = {};
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                        code, 0, text, sizeof text, nullptr);
    std::string reason(text, length);
    // System messages usually end in a line break, which would split the sentence built below.
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == ' ')) {
        reason.pop_back();
    }
    if (reason.empty()) reason = "unknown error";
    return reason + " (error " + std::to_string(code) + ")";
}

void* open(const std::string& path) { return reinterpret_cast<void*>(LoadLibraryA(path.c_str())); }
HMODULE moduleOf(void* handle) { return reinterpret_cast<HMODULE>(handle); }
bool close(void* handle) { return FreeLibrary(moduleOf(handle)) != 0; }

Library::Symbol find(void* handle, const char* name) {
    return reinterpret_cast<Library::Symbol>(
        reinterpret_cast<void (*)()>(GetProcAddress(moduleOf(handle), name)));
}

#else

std::string systemReason() {
    // dlerror also clears the pending error, so its text is fetched once and kept.
    const char* text = dlerror();
    return text ? text : "unknown error";
}

// RTLD_NOW makes an unresolved function fail here instead of at its first call; RTLD_LOCAL keeps
// the module's symbols from resolving those of libraries loaded later.
void* open(const std::string& path) { return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL); }
bool close(void* handle) { return dlclose(handle) == 0; }
Library::Symbol find(void* handle, const char* name) {
    return reinterpret_cast<Library::Symbol>(dlsym(handle, name));
}

#endif

// An absolute path, so that neither loader searches its library path for a bare file name.
std::string absolutePath(const std::string& path) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return error ? path : absolute.string();
}

}  // namespace

Library::Library(const std::string& path) : path_(path) {
    if (path.empty()) throw Error("cannot load module: no path given");
    handle_ = open(absolutePath(path));
    if (!handle_) throw Error("cannot load module '" + path + "': " + systemReason());
}

Library::~Library() {
    if (handle_) close(handle_);
}

Library::Symbol Library::symbol(const char* name) const { return find(handle_, name); }

HostModuleHandle Library::moduleHandle() const {
#if defined(_WIN32)
    return moduleOf(handle_);
#else
    return nullptr;
#endif
}

void Library::unload() {
    void* handle = handle_;
    // Cleared before closing, so the destructor does not close the same handle again when this
    // throws.
    handle_ = nullptr;
    if (handle && !close(handle)) throw Error("cannot unload module '" + path_ + "': " + systemReason());
}

}  // namespace host
