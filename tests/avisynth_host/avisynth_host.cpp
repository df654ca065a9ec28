/*
 * Plays the host's side of the VirtualDub filter interface. Module loads a library and copies the
 * definition it registers; Instance sets up a filter from that copy, and start(), run() and end()
 * call its procedures on bitmap records built here as raw bytes. The callbacks find the module
 * through `current`, set just while an entry point runs, and leave messages in `fault`, which is
 * checked after the filter's call returns. Both are plain globals, so calls must not overlap
 * across threads.
 */
#include "tests/avisynth_host/avisynth_host.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "host/host.h"
#include "tests/engine/scenes.h"

namespace avs {

namespace {

constexpr std::ptrdiff_t frameAlign = 64;
constexpr std::int32_t scriptValueLong = 9;

std::ptrdiff_t pitchFor(std::int32_t w) {
    // Rounds a row of 4-byte pixels up to a multiple of 64: width 16 gives 64 bytes, width 17
    // needs 68 and gives 128.
    return (4 * std::ptrdiff_t{w} + frameAlign - 1) / frameAlign * frameAlign;
}

// Byte offsets of what the host writes into its records, as its 64-bit and its 32-bit build lay
// them out: the script value (its size, which is the stride of the argument array, its tag and its
// value) and the bitmap (pitch, modulo and size are pointer-sized).
struct RecordLayout {
    std::size_t valueSize, valueType, value;
    std::size_t bitmapSize, data, depth, w, h, pitch, modulo, size;
};
constexpr RecordLayout layout = sizeof(void*) == 8 ? RecordLayout{24, 0, 16, 88, 8, 24, 28, 32, 40, 48, 56}
                                                   : RecordLayout{16, 0, 8, 48, 4, 12, 16, 20, 24, 28, 32};

// The type of `value` decides how many bytes are written, so callers pass exactly the type the
// record holds at that offset.
template <typename T>
void store(std::vector<std::uint8_t>& record, std::size_t at, T value) {
    std::memcpy(record.data() + at, &value, sizeof value);
}

// A bitmap record of w x h RGB32 frames at `data`; every member not written is zero.
std::vector<std::uint8_t> bitmapRecord(std::uint8_t* data, std::int32_t w, std::int32_t h) {
    std::vector<std::uint8_t> record(layout.bitmapSize, 0);
    const std::ptrdiff_t pitch = pitchFor(w);
    store(record, layout.data, static_cast<void*>(data));
    store(record, layout.depth, std::int32_t{32});
    store(record, layout.w, w);
    store(record, layout.h, h);
    store(record, layout.pitch, pitch);
    // The bytes from the end of one row's pixels to the start of the next: 128 - 68 = 60 for width
    // 17.
    store(record, layout.modulo, pitch - 4 * std::ptrdiff_t{w});
    store(record, layout.size, pitch * h);
    return record;
}

// The module whose entry point is running; addFilter and removeFilter serve only it.
Module* current = nullptr;
// Empty means no failure; a later message replaces an earlier one.
std::string fault;

}  // namespace

// Static members, so their addresses fit the table of plain function pointers.
struct Services {
    static FilterDefinition* VD_CDECL addFilter(FilterModule* module, FilterDefinition* definition,
                                                int size) {
        Module& m = *current;
        // Counted before the checks, so a refused registration counts too.
        ++m.registrations_;
        m.sizeGiven_ = size;
        if (module != &m.module_ || !definition || size < 0) return nullptr;
        m.copy_ = FilterDefinition{};
        // A definition shorter than ours leaves the remaining members zero, and a longer one is
        // cut off at our size.
        std::memcpy(&m.copy_, definition, std::min(static_cast<std::size_t>(size), sizeof m.copy_));
        m.copy_.module = nullptr;
        return &m.copy_;
    }

    static void VD_CDECL removeFilter(FilterDefinition*) {}
};

namespace {

bool VD_CDECL isFPUEnabled() { return true; }
bool VD_CDECL isMMXEnabled() { return true; }
void VD_CDECL initVTables(void*) {}
void VD_CDECL exceptOutOfMemory() { fault = "filter called ExceptOutOfMemory"; }
// Keeps the format text with its placeholders unfilled and returns to the filter; host::Error is
// thrown later, outside the filter's code.
void VD_CDECL except(const char* format, ...) {
    fault = std::string("filter called Except: ") + (format ? format : "");
}
HostLong VD_CDECL getCPUFlags() { return 0x173e; }

HostLong VD_CDECL getHostVersionInfo(char* buffer, int length) {
    if (buffer && length > 0)
        std::snprintf(buffer, static_cast<std::size_t>(length), "Avisynth+ VirtualDub interface");
    return 2;
}

constexpr FilterFunctions functions = {
    Services::addFilter,     // addFilter
    Services::removeFilter,  // removeFilter
    isFPUEnabled,            // isFPUEnabled
    isMMXEnabled,            // isMMXEnabled
    initVTables,             // InitVTables
    exceptOutOfMemory,       // ExceptOutOfMemory
    except,                  // Except
    getCPUFlags,             // getCPUFlags
    getHostVersionInfo,      // getHostVersionInfo
};

// Sets `current` for one scope and clears it even when an exception leaves that scope. It does not
// restore an earlier value, so scopes must not nest.
class Running {
public:
    explicit Running(Module& module) { current = &module; }
    ~Running() { current = nullptr; }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;
};

template <typename Proc>
Proc entryPoint(const host::Library& library, const char* name) {
    const host::Library::Symbol symbol = library.symbol(name);
    if (!symbol) throw host::Error(std::string("no entry point ") + name);
    return reinterpret_cast<Proc>(symbol);
}

// AviSynth+ walks the table up to the first entry without an argument list.
const ScriptFunctionDef* scriptFunction(const FilterDefinition& definition, const char* name) {
    if (!definition.script_obj) return nullptr;
    for (const ScriptFunctionDef* f = definition.script_obj->func_list; f && f->arg_list; ++f) {
        if (f->name && std::strcmp(f->name, name) == 0) return f;
    }
    return nullptr;
}

// Takes the message as it checks, so one failure is not reported again by the next call.
void throwIfFaulted() {
    if (const std::string f = takeFault(); !f.empty()) throw host::Error(f);
}

}  // namespace

std::string takeFault() {
    std::string f;
    f.swap(fault);
    return f;
}

// Rows are packed at 4 * w bytes without padding; row 0 trades places with row h - 1.
Picture upsideDown(const Picture& p) {
    Picture flipped = p;
    const std::size_t rowBytes = 4 * static_cast<std::size_t>(p.w);
    for (std::int32_t r = 0; r < p.h; ++r) {
        std::memcpy(flipped.bytes.data() + static_cast<std::size_t>(p.h - 1 - r) * rowBytes,
                    p.bytes.data() + static_cast<std::size_t>(r) * rowBytes, rowBytes);
    }
    return flipped;
}

// The storage has 64 spare bytes so that an aligned start fits wherever the allocation falls.
Frame::Frame(std::int32_t w, std::int32_t h, std::uint64_t seed)
    : w_(w), h_(h), pitch_(pitchFor(w)), storage_(static_cast<std::size_t>(pitch_ * h + frameAlign)) {
    const auto address = reinterpret_cast<std::uintptr_t>(storage_.data());
    // An address 16 past a boundary moves on by 48; the outer remainder turns a shift of 64 into 0
    // when it is already aligned.
    data_ = storage_.data() + (frameAlign - static_cast<std::ptrdiff_t>(address % frameAlign)) % frameAlign;
    scenes::SplitMix64 random(seed);
    // Noise fills the padding and spare bytes as well as the pixels, and the same seed gives the
    // same bytes.
    for (std::uint8_t& byte : storage_) byte = static_cast<std::uint8_t>(random.next() >> 56);
}

// The delegated constructor fills everything with noise first, so after the copy just the bytes
// outside the pixels still depend on the seed. Rows are stored bottom-up: the picture's top row
// goes last in memory.
Frame::Frame(const Picture& picture, std::uint64_t paddingSeed) : Frame(picture.w, picture.h, paddingSeed) {
    const std::size_t rowBytes = 4 * static_cast<std::size_t>(w_);
    for (std::int32_t r = 0; r < h_; ++r) {
        std::memcpy(data_ + (h_ - 1 - r) * pitch_,
                    picture.bytes.data() + static_cast<std::size_t>(r) * rowBytes, rowBytes);
    }
}

// Undoes the bottom-up order and drops the padding, so pictures compare equal whatever their
// frames' padding held.
Picture Frame::picture() const {
    Picture p{w_, h_,
              std::vector<std::uint8_t>(4 * static_cast<std::size_t>(w_) * static_cast<std::size_t>(h_))};
    const std::size_t rowBytes = 4 * static_cast<std::size_t>(w_);
    for (std::int32_t r = 0; r < h_; ++r) {
        std::memcpy(p.bytes.data() + static_cast<std::size_t>(r) * rowBytes, data_ + (h_ - 1 - r) * pitch_,
                    rowBytes);
    }
    return p;
}

Module::Module(const std::string& path) : library_(path) {
    const auto init = entryPoint<FilterModuleInitProc>(library_, "VirtualdubFilterModuleInit2");
    // Both entry points are looked up before init runs, so a library lacking either one is
    // rejected uninitialised.
    deinit_ = entryPoint<FilterModuleDeinitProc>(library_, "VirtualdubFilterModuleDeinit");
    module_.hInstModule = library_.moduleHandle();
    int result = 0;
    {
        Running running(*this);
        result = init(&module_, &functions, version_, compatibleVersion_);
    }
    // Checked before the result, so the filter's own message wins over a bare return code.
    throwIfFaulted();
    if (result != 0) throw host::Error("VirtualdubFilterModuleInit2 returned " + std::to_string(result));
    if (registrations_ != 1) throw host::Error("registered " + std::to_string(registrations_) + " filters");
    if (version_ < 4 || compatibleVersion_ > hostVersion) {
        throw host::Error("versions " + std::to_string(version_) + " and " +
                          std::to_string(compatibleVersion_));
    }
}

Module::~Module() {
    Running running(*this);
    deinit_(&module_, &functions);
}

// A negative record size counts as 0, and without a record initProc is not called. An empty
// `config` leaves the settings as initProc made them.
Instance::Instance(Module& module, const std::vector<std::int32_t>& config)
    : module_(module), record_(static_cast<std::size_t>(std::max(module.filter().inst_data_size, 0)), 0) {
    const FilterDefinition& d = module_.filter();
    activation_.filter = &module_.filter();
    activation_.filter_data = record_.data();
    activation_.ifp = preview_.object();
    if (d.initProc && !record_.empty() && d.initProc(&activation_, &functions) != 0) {
        throw host::Error("initProc refused the instance");
    }
    throwIfFaulted();
    if (config.empty()) return;
    const ScriptFunctionDef* f = scriptFunction(d, "Config");
    if (!f) throw host::Error("the filter has no script function Config");
    std::vector<std::uint8_t> argv(config.size() * layout.valueSize, 0);
    for (std::size_t i = 0; i < config.size(); ++i) {
        // Each argument fills one stride: in the 64-bit layout argument 1 has its tag at byte 24
        // and its value at byte 40.
        store(argv, i * layout.valueSize + layout.valueType, scriptValueLong);
        store(argv, i * layout.valueSize + layout.value, std::int64_t{config[i]});
    }
    f->func_ptr(nullptr, &activation_, reinterpret_cast<CScriptValue*>(argv.data()),
                static_cast<int>(config.size()));
    throwIfFaulted();
}

Instance::~Instance() {
    // endProc has to come before deinitProc when the filter is still started.
    end();
    if (module_.filter().deinitProc) module_.filter().deinitProc(&activation_, &functions);
}

void Instance::start(std::int32_t w, std::int32_t h) {
    const FilterDefinition& d = module_.filter();
    paramFlags_ = d.paramProc ? d.paramProc(&activation_, &functions) : 0;
    // The pixel pointers stay null until run() sets them; size and pitch are fixed here, so every
    // frame run later must have this size.
    src_ = dst_ = bitmapRecord(nullptr, w, h);
    activation_.src = reinterpret_cast<VFBitmap*>(src_.data());
    activation_.dst = reinterpret_cast<VFBitmap*>(dst_.data());
    // Set before startProc, so endProc follows even a start that failed: at once when refused, or
    // from a later end() or the destructor after a fault.
    started_ = true;
    const int result = d.startProc ? d.startProc(&activation_, &functions) : 0;
    throwIfFaulted();
    if (result != 0) {
        end();
        throw host::Error("startProc refused " + std::to_string(w) + "x" + std::to_string(h));
    }
}

void Instance::run(Frame& in, Frame& out) {
    store(src_, layout.data, static_cast<void*>(in.data()));
    store(dst_, layout.data, static_cast<void*>(out.data()));
    module_.filter().runProc(&activation_, &functions);
    // Cleared before the fault check, so the records keep no pointer to the caller's frames even
    // when this throws.
    store(src_, layout.data, static_cast<void*>(nullptr));
    store(dst_, layout.data, static_cast<void*>(nullptr));
    throwIfFaulted();
}

// Does nothing unless started, so calling it again, or from the destructor after an explicit end,
// is harmless.
void Instance::end() {
    if (!started_) return;
    started_ = false;
    if (module_.filter().endProc) module_.filter().endProc(&activation_, &functions);
}

}  // namespace avs
