// The part of the VirtualDub video-filter interface (version 7, oldest compatible 4) that this
// filter uses, declared by us. On 32-bit Windows every record has the real host's layout, checked
// at the end of this file; elsewhere the same declarations serve our own host library.
#pragma once

#include <cstdint>

// Window and module handles. With STRICT, <windows.h> declares HWND and HINSTANCE as pointers to
// these same incomplete structs, so our declarations and the system's are one type.
struct HWND__;
struct HINSTANCE__;
using HostWindow = HWND__*;
using HostModuleHandle = HINSTANCE__*;

struct FilterActivation;
struct FilterDefinition;
struct FilterFunctions;
struct FilterModule;
struct VFBitmap;
struct CScriptValue;
class IScriptInterpreter;

using Pixel32 = std::uint32_t;

// Every callback and host function is cdecl on the 32-bit host; interface methods are thiscall,
// which is what MinGW-w64 g++ gives member functions on i686.
#if defined(_WIN32) && !defined(_WIN64)
#define VD_CDECL __cdecl
#else
#define VD_CDECL
#endif

using FilterInitProc = int(VD_CDECL*)(FilterActivation* fa, const FilterFunctions* ff);
using FilterDeinitProc = void(VD_CDECL*)(FilterActivation* fa, const FilterFunctions* ff);
using FilterRunProc = int(VD_CDECL*)(const FilterActivation* fa, const FilterFunctions* ff);
using FilterParamProc = std::int32_t(VD_CDECL*)(FilterActivation* fa, const FilterFunctions* ff);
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
inline constexpr std::int32_t FILTERPARAM_SWAP_BUFFERS = 0x1;
inline constexpr int FILTERPARAM_LAG_SHIFT = 16;

// Interface version the filter is built for, and the oldest one it works with.
inline constexpr int VIRTUALDUB_FILTERDEF_VERSION = 7;
inline constexpr int VIRTUALDUB_FILTERDEF_COMPATIBLE = 4;

// A frame as the host hands it over: 32-bit pixels (blue, green, red, spare byte), row y at
// data + y * pitch. The first member is the host's own table of virtual functions, never called.
struct VFBitmap {
    void* hostMethods;
    Pixel32* data;
    Pixel32* palette;
    std::int32_t depth;
    std::int32_t w;
    std::int32_t h;
    std::int32_t pitch;
    std::int32_t modulo;
    std::int32_t size;
    std::int32_t offset;
    std::uint32_t dwFlags;
    void* hdc;
};

// The host's live preview; only the slot order matters, so every slot is declared.
class IFilterPreview {
public:
    using ButtonCallback = void(VD_CDECL*)(bool enabled, void* context);
    using SampleCallback = void(VD_CDECL*)(VFBitmap* frame, long frameNumber, long frameCount, void* context);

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
    virtual long SampleFrames() = 0;

protected:
    ~IFilterPreview() = default;
};

struct FilterModule {
    FilterModule* next;
    FilterModule* prev;
    HostModuleHandle hInstModule;
};

// Script value: a type tag and a union whose int is what asInt reads.
struct CScriptValue {
    std::int32_t type;
    void* reserved0;
    union {
        std::int32_t i;
        void* p;
    } u;
    void* reserved1;

    int asInt() const { return u.i; }
};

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
    long(VD_CDECL* getCPUFlags)();
    long(VD_CDECL* getHostVersionInfo)(char* buffer, int length);
};

using FilterModuleInitProc = int(VD_CDECL*)(FilterModule* module, const FilterFunctions* ff, int& version,
                                            int& compatibleVersion);
using FilterModuleDeinitProc = void(VD_CDECL*)(FilterModule* module, const FilterFunctions* ff);

#if defined(_WIN32) && !defined(_WIN64)
#include <cstddef>

static_assert(sizeof(FilterDefinition) == 72);
static_assert(offsetof(FilterDefinition, name) == 12);
static_assert(offsetof(FilterDefinition, inst_data_size) == 28);
static_assert(offsetof(FilterDefinition, initProc) == 32);
static_assert(offsetof(FilterDefinition, runProc) == 40);
static_assert(offsetof(FilterDefinition, configProc) == 48);
static_assert(offsetof(FilterDefinition, script_obj) == 64);
static_assert(offsetof(FilterDefinition, fssProc) == 68);

static_assert(sizeof(FilterActivation) == 48);
static_assert(offsetof(FilterActivation, filter_data) == 4);
static_assert(offsetof(FilterActivation, dst) == 8);
static_assert(offsetof(FilterActivation, src) == 12);
static_assert(offsetof(FilterActivation, pfsi) == 40);
static_assert(offsetof(FilterActivation, ifp) == 44);

static_assert(sizeof(VFBitmap) == 48);
static_assert(offsetof(VFBitmap, data) == 4);
static_assert(offsetof(VFBitmap, w) == 16);
static_assert(offsetof(VFBitmap, h) == 20);
static_assert(offsetof(VFBitmap, pitch) == 24);
static_assert(offsetof(VFBitmap, modulo) == 28);
static_assert(offsetof(VFBitmap, hdc) == 44);

static_assert(offsetof(FilterModule, hInstModule) == 8);
static_assert(sizeof(FilterFunctions) == 36);
static_assert(offsetof(FilterFunctions, removeFilter) == 4);

static_assert(sizeof(CScriptObject) == 12);
static_assert(offsetof(CScriptObject, func_list) == 4);
static_assert(sizeof(ScriptFunctionDef) == 12);
static_assert(offsetof(ScriptFunctionDef, arg_list) == 8);
static_assert(sizeof(CScriptValue) == 16);
static_assert(offsetof(CScriptValue, u) == 8);

// One table pointer and no data; the slot order above is proven by a test through a raw table.
static_assert(sizeof(IFilterPreview) == 4);
#endif
