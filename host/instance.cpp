// One filter instance driven as the real host drives it: the record, the callbacks, the bitmaps.
#include <algorithm>
#include <cstring>

#include "host/host.h"
#include "host/script_line.h"
#include "host/services.h"

namespace host {

namespace {

constexpr std::size_t scriptBufferBytes = 4096;
constexpr std::size_t descriptionBufferBytes = 2048;
// replayScript() accepts a function only when its arg_list equals this string exactly.
constexpr const char* replayedArguments = "0iiiiiii";
constexpr std::int32_t scriptValueInt = 1;

std::string geometryText(std::int32_t w, std::int32_t h) {
    return std::to_string(w) + "x" + std::to_string(h);
}

// The text a callback left in a host buffer; a buffer without its zero byte is a fault.
std::string terminatedText(const std::vector<char>& buffer, const char* callback) {
    // The text ends at the first zero byte, so a callback that fills the whole buffer without one
    // is an error and not a truncated string.
    const auto end = std::find(buffer.begin(), buffer.end(), '\0');
    if (end == buffer.end())
        throw Error(std::string(callback) + " left its buffer without a terminating zero byte");
    return std::string(buffer.begin(), end);
}

const ScriptFunctionDef* scriptFunction(const FilterDefinition& definition, const std::string& name) {
    if (!definition.script_obj || !definition.script_obj->func_list) return nullptr;
    // The list ends at the entry with a null func_ptr; an entry before it that has no name is
    // skipped.
    for (const ScriptFunctionDef* f = definition.script_obj->func_list; f->func_ptr; ++f) {
        if (f->name && name == f->name) return f;
    }
    return nullptr;
}

}  // namespace

Instance::Instance(const Module& module) : definition_(module.registered()) {
    if (definition_.inst_data_size < 0) throw Error("filter declares a negative instance size");
    // Sized once and not resized afterwards, because filter_data keeps pointing into this vector
    // for the life of the instance.
    record_.assign(static_cast<std::size_t>(definition_.inst_data_size), 0);
    activation_.filter = &definition_;
    activation_.filter_data = record_.empty() ? nullptr : record_.data();
    activation_.src = &src_;
    activation_.dst = &dst_;
    activation_.last = &last_;
    if (definition_.initProc && !record_.empty()) {
        const int result = definition_.initProc(&activation_, &hostFunctions());
        // The recorded fault is looked at before the result, so a call to Except is what gets
        // reported whatever initProc returned. Throwing from the constructor means the destructor
        // does not run, so deinitProc does not follow a failed initProc.
        throwIfFilterFaulted();
        if (result != 0)
            throw Error("filter refused to create an instance (initProc returned " + std::to_string(result) +
                        ")");
    }
}

Instance::~Instance() {
    try {
        // A run still under way has to end before deinitProc, while the filter's record is still
        // in use.
        end();
    } catch (const Error&) {
        // A destructor cannot report; end() was given its chance.
    }
    if (definition_.deinitProc) {
        definition_.deinitProc(&activation_, &hostFunctions());
        // Drops any fault deinitProc recorded; left in place, it would be thrown after the next
        // filter call on this thread, possibly for another instance.
        takeFilterFault();
    }
}

std::int32_t Instance::paramFlags() {
    if (!definition_.paramProc) return 0;
    const std::int32_t flags = definition_.paramProc(&activation_, &hostFunctions());
    throwIfFilterFaulted();
    return flags;
}

int Instance::lag() {
    // Shifted as unsigned so that a set top bit is not smeared into the result: flags of
    // 0x00030001 give a lag of 3.
    return static_cast<int>((static_cast<std::uint32_t>(paramFlags()) >> FILTERPARAM_LAG_SHIFT) & 0xFFFF);
}

bool Instance::separateOutput() { return (paramFlags() & FILTERPARAM_SWAP_BUFFERS) != 0; }

void* Instance::recordOfSize(std::size_t bytes) {
    // Only an exact match passes, since record() casts the returned pointer to the caller's type
    // without further checks.
    if (record_.size() != bytes) {
        throw Error("filter '" + std::string(definition_.name) + "' declares an instance record of " +
                    std::to_string(record_.size()) + " bytes, not the " + std::to_string(bytes) +
                    " this program reads: a module built for another record is refused");
    }
    return activation_.filter_data;
}

std::string Instance::scriptLine() {
    if (!definition_.fssProc) throw Error("filter writes no script line (no fssProc)");
    // Zero-filled, so a callback that returns true but writes nothing yields an empty line.
    std::vector<char> buffer(scriptBufferBytes, '\0');
    const bool written =
        definition_.fssProc(&activation_, &hostFunctions(), buffer.data(), static_cast<int>(buffer.size()));
    throwIfFilterFaulted();
    if (!written) throw Error("filter wrote no script line (fssProc returned false)");
    return terminatedText(buffer, "fssProc");
}

void Instance::replayScript(const std::string& line) {
    // Parsing, lookup and both argument checks come before the filter is called, so a rejected
    // line leaves the instance unchanged.
    const ScriptCall call = parseScriptLine(line, ScriptLineForm::call);
    const ScriptFunctionDef* function = scriptFunction(definition_, call.name);
    if (!function) throw Error("script line: the filter has no script function '" + call.name + "'");
    if (!function->arg_list || std::strcmp(function->arg_list, replayedArguments) != 0) {
        throw Error("script line: script function '" + call.name + "' takes \"" +
                    (function->arg_list ? function->arg_list : "") + "\"; this host replays only \"" +
                    replayedArguments + "\"");
    }
    // The leading 0 stands for no argument: eight characters make seven arguments.
    const std::size_t expected = std::strlen(replayedArguments) - 1;
    if (call.arguments.size() != expected) {
        throw Error("script line: expected " + std::to_string(expected) + " arguments, found " +
                    std::to_string(call.arguments.size()));
    }
    std::vector<CScriptValue> argv(expected);
    for (std::size_t i = 0; i < expected; ++i) {
        argv[i].type = scriptValueInt;
        argv[i].u.i = call.arguments[i];
    }
    function->func_ptr(nullptr, &activation_, argv.data(), static_cast<int>(argv.size()));
    throwIfFilterFaulted();
}

std::string Instance::description() {
    if (!definition_.stringProc) throw Error("filter gives no description (no stringProc)");
    // stringProc's result is not consulted; if it writes nothing, the zero fill makes the
    // description empty.
    std::vector<char> buffer(descriptionBufferBytes, '\0');
    definition_.stringProc(&activation_, &hostFunctions(), buffer.data());
    throwIfFilterFaulted();
    return terminatedText(buffer, "stringProc");
}

void Instance::start(std::int32_t w, std::int32_t h) {
    if (running_) throw Error("cannot start: the instance is already running");
    if (const std::string fault = Frame::sizeFault(w, h); !fault.empty()) {
        throw Error("cannot start on " + geometryText(w, h) + " frames: " + fault);
    }
    // Asked once per start and kept, so that every run() up to the next start treats its buffers
    // the same way.
    separateOutput_ = separateOutput();

    // Carries only the geometry and no pixels. The bitmaps copy its numbers, and run() sets their
    // data pointers on each call, so it may go out of scope here.
    Frame geometry;
    geometry.w = w;
    geometry.h = h;
    geometry.pitch = Frame::pitchFor(w);
    src_ = host::bitmapOf(geometry);
    dst_ = host::bitmapOf(geometry);

    // Set before startProc because end() does nothing unless running_ is true. A refused start
    // then still gets its endProc below, and after a fault thrown on the next lines the destructor
    // ends the run.
    running_ = true;
    const int result = definition_.startProc ? definition_.startProc(&activation_, &hostFunctions()) : 0;
    throwIfFilterFaulted();
    if (result != 0) {
        // If endProc records a fault here, that error is thrown in place of the refusal.
        end();
        throw Error("filter refused to start on " + geometryText(w, h) + " frames (startProc returned " +
                    std::to_string(result) + ")");
    }
}

void Instance::run(const Frame& in, Frame& out) {
    if (!running_) throw Error("cannot run: the instance has not been started");
    // The byte count is compared as well as the geometry, because a Frame's fields are public and
    // its vector may not match them; the filter gets only a raw pointer.
    const auto frameSize = static_cast<std::size_t>(src_.pitch) * static_cast<std::size_t>(src_.h);
    if (in.w != src_.w || in.h != src_.h || in.pitch != src_.pitch || in.bytes.size() != frameSize) {
        throw Error("cannot run: a " + geometryText(in.w, in.h) + " frame (pitch " +
                    std::to_string(in.pitch) + ") given to an instance started on " +
                    geometryText(src_.w, src_.h) + " (pitch " + std::to_string(src_.pitch) + ")");
    }
    // Checked before out is touched, as out may be replaced or overwritten while in is still
    // needed.
    if (&in == &out) throw Error("cannot run: input and output must be different frames");
    // A frame that already fits is reused without clearing, so it holds its earlier pixels until
    // the filter or the copy below overwrites them.
    if (out.w != in.w || out.h != in.h || out.pitch != in.pitch || out.bytes.size() != frameSize) {
        out = Frame::blank(in.w, in.h);
    }
    if (separateOutput_) {
        // The filter only reads its source bitmap.
        src_.data = reinterpret_cast<Pixel32*>(const_cast<std::uint8_t*>(in.bytes.data()));
    } else {
        // Source and destination then share out's pixels, so the filter works in place and the
        // caller's input stays unchanged.
        std::copy(in.bytes.begin(), in.bytes.end(), out.bytes.begin());
        src_.data = reinterpret_cast<Pixel32*>(out.bytes.data());
    }
    dst_.data = reinterpret_cast<Pixel32*>(out.bytes.data());
    definition_.runProc(&activation_, &hostFunctions());
    throwIfFilterFaulted();
}

void Instance::end() {
    if (!running_) return;
    // Cleared before endProc is called, so that a fault thrown below cannot lead to a second
    // endProc from a later end() or the destructor.
    running_ = false;
    // The frames belong to run()'s callers and may be gone by now, so endProc gets no pointers to
    // them.
    src_.data = dst_.data = nullptr;
    if (definition_.endProc) definition_.endProc(&activation_, &hostFunctions());
    throwIfFilterFaulted();
}

bool Instance::running() const { return running_; }

}  // namespace host
