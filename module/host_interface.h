// The part of the VirtualDub video-filter interface (version 7, oldest compatible 4) that this
// filter uses, declared by us. Each member has the host's own type: pointer-sized where the host
// has pointers or ptrdiff_t, the host's `long` where it has long, fixed-width integers elsewhere.
// One declaration gives the real host's layout for its 32-bit (i686) and its 64-bit (x86-64) build,
// both checked at the end of this file; built natively on Linux, the same declarations serve the
// native module and our host library there, laid out as on 64-bit Windows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/pixel.h"

// Window and module handles. With STRICT, <windows.h> declares HWND and HINSTANCE as pointers to
// these same incomplete structs, so our declarations and the system's are one type.
struct HWND__;
struct HINSTANCE__;
using HostWindow = HWND__*;
using HostModuleHandle = HINSTANCE__*;

// The host's `long`: 32 bits on both Windows builds (Win64 keeps long at 4 bytes). Linux's long
// has 64, so there the module and our host library share the fixed 32-bit type instead.
#if defined(_WIN32)
using HostLong = long;
#else
using HostLong = std::int32_t;
#endif
static_assert(sizeof(HostLong) == 4);

struct FilterActivation;
struct FilterDefinition;
struct FilterFunctions;
struct FilterModule;
struct VFBitmap;
struct CScriptValue;
class IScriptInterpreter;

// Every callback and host function is cdecl on the 32-bit host; interface methods are thiscall,
// which is what MinGW-w64 g++ gives member functions on i686. x86-64 has one calling convention.
#if defined(_WIN32) && !defined(_WIN64)
#define VD_CDECL __cdecl
#else
#define VD_CDECL
#endif

using FilterInitProc = int(VD_CDECL*)(FilterActivation* fa, const FilterFunctions* ff);
using FilterDeinitProc = void(VD_CDECL*)(FilterActivation* fa, const FilterFunctions* ff);
using FilterRunProc = int(VD_CDECL*)(const FilterActivation* fa, const FilterFunctions* ff);
using FilterParamProc = HostLong(VD_CDECL*)(FilterActivation* fa, const FilterFunctions* ff);
using FilterConfigProc = int(VD_CDECL*)(FilterActivation* fa, const FilterFunctions* ff, HostWindow parent);
using FilterStringProc = void(VD_CDECL*)(const FilterActivation* fa, const FilterFunctions* ff, char* buf);
using FilterStartProc = int(VD_CDECL*)(FilterActivation* fa, const FilterFunctions* ff);
using FilterEndProc = int(VD_CDECL*)(FilterActivation* fa, const FilterFunctions* ff);
using FilterScriptStrProc = bool(VD_CDECL*)(FilterActivation* fa, const FilterFunctions* ff, char* buf,
                                            int buflen);

using ScriptFunctionPtr = void(VD_CDECL*)(IScriptInterpreter* isi, void* activation, CScriptValue* argv,
                                          int argc);
using ScriptObjectLookupProc = void*(VD_CDECL*)(IScriptInterpreter* isi, const void* obj, char* name);

// Results of paramProc: bit 0 asks for an output bitmap of its own, bits 16 to 31 carry the lag.
inline constexpr HostLong FILTERPARAM_SWAP_BUFFERS = 0x1;
inline constexpr int FILTERPARAM_LAG_SHIFT = 16;

// Interface version the filter is built for, and the oldest one it works with.
inline constexpr int VIRTUALDUB_FILTERDEF_VERSION = 7;
inline constexpr int VIRTUALDUB_FILTERDEF_COMPATIBLE = 4;

// A frame as the host hands it over: 32-bit pixels (blue, green, red, spare byte), row y at
// data + y * pitch, with pitch = 4 * w + modulo. The first member is the host's own table of
// virtual functions, never called.
struct VFBitmap {
    void* hostMethods;
    Pixel32* data;
    Pixel32* palette;
    std::int32_t depth;
    std::int32_t w;
    std::int32_t h;
    std::ptrdiff_t pitch;
    std::ptrdiff_t modulo;
    std::ptrdiff_t size;
    std::ptrdiff_t offset;
    std::uint32_t dwFlags;
    void* hdc;
};

// The host's live preview; only the slot order matters, so every slot is declared.
class IFilterPreview {
public:
    using ButtonCallback = void(VD_CDECL*)(bool enabled, void* context);
    using SampleCallback = void(VD_CDECL*)(VFBitmap* frame, HostLong frameNumber, HostLong frameCount,
                                           void* context);

    virtual void SetButtonCallback(ButtonCallback callback, void* context) = 0;
    virtual void SetSampleCallback(SampleCallback callback, void* context) = 0;
    virtual bool isPreviewEnabled() = 0;
    virtual void Toggle(HostWindow button) = 0;
    virtual void Display(HostWindow window, bool show) = 0;
    virtual void RedoFrame() = 0;
    virtual void RedoSystem() = 0;
    virtual void UndoSystem() = 0;
    virtual void InitButton(HostWindow button) = 0;
    virtual void Close() = 0;
    virtual bool SampleCurrentFrame() = 0;
    virtual HostLong SampleFrames() = 0;

protected:
    ~IFilterPreview() = default;
};

// The host's record of a loaded module; the 64-bit host's own record goes on after these three.
struct FilterModule {
    FilterModule* next;
    FilterModule* prev;
    HostModuleHandle hInstModule;
};

// Script value: a type tag, and an 8-byte value whose low 32 bits are the int. VirtualDub tags an
// int 1 and writes 32 bits; AviSynth+ tags it 9 and writes it sign-extended to 64 bits.
struct CScriptValue {
    std::int32_t type;
    void* reserved;
    union {
        int i;
        std::int64_t l;
        double d;
        char** s;
    } u;

    int asInt() const {
        int value;
        std::memcpy(&value, &u, sizeof value);
        return value;
    }
};

// A table of these ends with an entry whose func_ptr and arg_list are both null: VirtualDub stops
// at the first null func_ptr, AviSynth+ at the first null arg_list.
struct ScriptFunctionDef {
    ScriptFunctionPtr func_ptr;
    const char* name;
    const char* arg_list;  // result letter ('0' = none), then one letter per argument ('i' = int)
};

struct CScriptObject {
    ScriptObjectLookupProc Lookup;
    const ScriptFunctionDef* func_list;
    const void* obj_list;
};

// The version-7 definition. The host copies it in addFilter; which `module` the copy holds is the
// host's choice (AviSynth+ leaves it null).
struct FilterDefinition {
    FilterDefinition* next;
    FilterDefinition* prev;
    FilterModule* module;
    const char* name;
    const char* desc;
    const char* maker;
    void* private_data;
    std::int32_t inst_data_size;
    FilterInitProc initProc;
    FilterDeinitProc deinitProc;
    FilterRunProc runProc;
    FilterParamProc paramProc;
    FilterConfigProc configProc;
    FilterStringProc stringProc;
    FilterStartProc startProc;
    FilterEndProc endProc;
    const CScriptObject* script_obj;
    FilterScriptStrProc fssProc;
};

// The version-7 activation record; the host may append members we do not use.
struct FilterActivation {
    FilterDefinition* filter;
    void* filter_data;
    VFBitmap* dst;
    VFBitmap* src;
    VFBitmap* reserved;
    VFBitmap* last;
    std::uint32_t x1;
    std::uint32_t y1;
    std::uint32_t x2;
    std::uint32_t y2;
    void* pfsi;
    IFilterPreview* ifp;
};

// The host's service table. The two Except functions throw through our frames: never call them.
struct FilterFunctions {
    FilterDefinition*(VD_CDECL* addFilter)(FilterModule* module, FilterDefinition* definition, int size);
    void(VD_CDECL* removeFilter)(FilterDefinition* registered);
    bool(VD_CDECL* isFPUEnabled)();
    bool(VD_CDECL* isMMXEnabled)();
    void(VD_CDECL* InitVTables)(void* tables);
    void(VD_CDECL* ExceptOutOfMemory)();
    void(VD_CDECL* Except)(const char* format, ...);
    HostLong(VD_CDECL* getCPUFlags)();
    HostLong(VD_CDECL* getHostVersionInfo)(char* buffer, int length);
};

using FilterModuleInitProc = int(VD_CDECL*)(FilterModule* module, const FilterFunctions* ff, int& version,
                                            int& compatibleVersion);
using FilterModuleDeinitProc = void(VD_CDECL*)(FilterModule* module, const FilterFunctions* ff);

// The host's layouts, for every member the filter or our host library reads or writes. One table
// pointer and no data in the preview; its slot order is proven by a test through a raw table.
#if defined(__i386__)
static_assert(sizeof(FilterDefinition) == 72);
static_assert(offsetof(FilterDefinition, module) == 8);
static_assert(offsetof(FilterDefinition, name) == 12);
static_assert(offsetof(FilterDefinition, desc) == 16);
static_assert(offsetof(FilterDefinition, maker) == 20);
static_assert(offsetof(FilterDefinition, inst_data_size) == 28);
static_assert(offsetof(FilterDefinition, initProc) == 32);
static_assert(offsetof(FilterDefinition, deinitProc) == 36);
static_assert(offsetof(FilterDefinition, runProc) == 40);
static_assert(offsetof(FilterDefinition, paramProc) == 44);
static_assert(offsetof(FilterDefinition, configProc) == 48);
static_assert(offsetof(FilterDefinition, stringProc) == 52);
static_assert(offsetof(FilterDefinition, startProc) == 56);
static_assert(offsetof(FilterDefinition, endProc) == 60);
static_assert(offsetof(FilterDefinition, script_obj) == 64);
static_assert(offsetof(FilterDefinition, fssProc) == 68);

static_assert(sizeof(FilterActivation) == 48);
static_assert(offsetof(FilterActivation, filter_data) == 4);
static_assert(offsetof(FilterActivation, dst) == 8);
static_assert(offsetof(FilterActivation, src) == 12);
static_assert(offsetof(FilterActivation, last) == 20);
static_assert(offsetof(FilterActivation, pfsi) == 40);
static_assert(offsetof(FilterActivation, ifp) == 44);

static_assert(sizeof(VFBitmap) == 48);
static_assert(offsetof(VFBitmap, data) == 4);
static_assert(offsetof(VFBitmap, depth) == 12);
static_assert(offsetof(VFBitmap, w) == 16);
static_assert(offsetof(VFBitmap, h) == 20);
static_assert(offsetof(VFBitmap, pitch) == 24);
static_assert(offsetof(VFBitmap, modulo) == 28);
static_assert(offsetof(VFBitmap, size) == 32);
static_assert(offsetof(VFBitmap, offset) == 36);
static_assert(offsetof(VFBitmap, dwFlags) == 40);
static_assert(offsetof(VFBitmap, hdc) == 44);

static_assert(offsetof(FilterModule, hInstModule) == 8);
static_assert(sizeof(FilterFunctions) == 36);
static_assert(offsetof(FilterFunctions, removeFilter) == 4);
static_assert(offsetof(FilterFunctions, getHostVersionInfo) == 32);

static_assert(sizeof(CScriptObject) == 12);
static_assert(offsetof(CScriptObject, func_list) == 4);
static_assert(sizeof(ScriptFunctionDef) == 12);
static_assert(offsetof(ScriptFunctionDef, name) == 4);
static_assert(offsetof(ScriptFunctionDef, arg_list) == 8);
static_assert(sizeof(CScriptValue) == 16);
static_assert(offsetof(CScriptValue, u) == 8);

static_assert(sizeof(IFilterPreview) == 4);
#elif defined(__x86_64__)
static_assert(sizeof(FilterDefinition) == 144);
static_assert(offsetof(FilterDefinition, module) == 16);
static_assert(offsetof(FilterDefinition, name) == 24);
static_assert(offsetof(FilterDefinition, desc) == 32);
static_assert(offsetof(FilterDefinition, maker) == 40);
static_assert(offsetof(FilterDefinition, inst_data_size) == 56);
static_assert(offsetof(FilterDefinition, initProc) == 64);
static_assert(offsetof(FilterDefinition, deinitProc) == 72);
static_assert(offsetof(FilterDefinition, runProc) == 80);
static_assert(offsetof(FilterDefinition, paramProc) == 88);
static_assert(offsetof(FilterDefinition, configProc) == 96);
static_assert(offsetof(FilterDefinition, stringProc) == 104);
static_assert(offsetof(FilterDefinition, startProc) == 112);
static_assert(offsetof(FilterDefinition, endProc) == 120);
static_assert(offsetof(FilterDefinition, script_obj) == 128);
static_assert(offsetof(FilterDefinition, fssProc) == 136);

static_assert(sizeof(FilterActivation) == 80);
static_assert(offsetof(FilterActivation, filter_data) == 8);
static_assert(offsetof(FilterActivation, dst) == 16);
static_assert(offsetof(FilterActivation, src) == 24);
static_assert(offsetof(FilterActivation, last) == 40);
static_assert(offsetof(FilterActivation, x1) == 48);
static_assert(offsetof(FilterActivation, pfsi) == 64);
static_assert(offsetof(FilterActivation, ifp) == 72);

static_assert(sizeof(VFBitmap) == 88);
static_assert(offsetof(VFBitmap, data) == 8);
static_assert(offsetof(VFBitmap, depth) == 24);
static_assert(offsetof(VFBitmap, w) == 28);
static_assert(offsetof(VFBitmap, h) == 32);
static_assert(offsetof(VFBitmap, pitch) == 40);
static_assert(offsetof(VFBitmap, modulo) == 48);
static_assert(offsetof(VFBitmap, size) == 56);
static_assert(offsetof(VFBitmap, offset) == 64);
static_assert(offsetof(VFBitmap, dwFlags) == 72);
static_assert(offsetof(VFBitmap, hdc) == 80);

static_assert(offsetof(FilterModule, hInstModule) == 16);
static_assert(sizeof(FilterFunctions) == 72);
static_assert(offsetof(FilterFunctions, removeFilter) == 8);
static_assert(offsetof(FilterFunctions, getHostVersionInfo) == 64);

static_assert(sizeof(CScriptObject) == 24);
static_assert(offsetof(CScriptObject, func_list) == 8);
static_assert(sizeof(ScriptFunctionDef) == 24);
static_assert(offsetof(ScriptFunctionDef, name) == 8);
static_assert(offsetof(ScriptFunctionDef, arg_list) == 16);
static_assert(sizeof(CScriptValue) == 24);
static_assert(offsetof(CScriptValue, u) == 16);

static_assert(sizeof(IFilterPreview) == 8);
#endif
