// Our own host for VirtualDub-style filter modules: it loads a module through its two entry points,
// creates and drives instances of the filter it registers, and compensates the output lag the way
// the real host does. Every failure is a host::Error whose message names what failed.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "host/frame.h"
#include "module/host_interface.h"

namespace host {

// A bitmap that points into `frame`, as the host describes a frame to a filter.
VFBitmap bitmapOf(Frame& frame);

// A loaded filter module. Loading calls VirtualdubFilterModuleInit2 with a FilterModule and a
// FilterFunctions of ours and checks the versions and the registration of exactly one filter;
// close() calls VirtualdubFilterModuleDeinit, checks that the module handed its filter back, and
// unloads the library. A library is loaded by one Module at a time: its registration handle is
// state of the library, shared by every load.
class Module {
public:
    explicit Module(const std::string& path);
    ~Module();  // closes the module if close() has not; a fault in closing is then dropped
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    // Throws Error when the module did not hand back its filter or the library will not unload;
    // the library is unloaded either way. Every Instance of the module must be gone before.
    void close();

    // The host's own copy, as addFilter kept it; its names and callbacks live while the module is open.
    const FilterDefinition& definition() const;
    int version() const;
    int compatibleVersion() const;

private:
    friend class Instance;
    FilterDefinition& registered() const;

    struct State;
    std::unique_ptr<State> state_;
};

// One instance of the module's filter: a zero-filled record of inst_data_size bytes given its
// defaults by initProc. The Module must outlive it. Every call into the filter that fails, and a
// filter that calls the host's Except functions, gives an Error.
class Instance {
public:
    explicit Instance(const Module& module);
    ~Instance();  // ends a run still under way, then calls deinitProc
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    std::int32_t paramFlags();  // paramProc's result
    int lag();                  // bits 16 to 31 of paramFlags
    bool separateOutput();      // bit 0 of paramFlags

    // filter_data seen as a Record, for a caller that knows the filter's layout. Throws Error when
    // the filter declares an instance size (inst_data_size) other than sizeof(Record), as a module
    // built with another record or another filter altogether does, so that none is read or written
    // at the wrong offsets.
    template <typename Record>
    Record& record() {
        static_assert(std::is_trivially_copyable_v<Record>, "an instance record is plain bytes");
        return *static_cast<Record*>(recordOfSize(sizeof(Record)));
    }
    std::string scriptLine();  // fssProc into a 4096-byte buffer, as a host saving its script
    void replayScript(const std::string& line);  // a strict Config(a,b,c,d,e,f,g) line
    std::string description();                   // stringProc into a 2048-byte buffer

    // paramProc, then startProc on host-like bitmaps of w x h; a refused start is ended again
    // (as the real host does) and reported.
    void start(std::int32_t w, std::int32_t h);
    // One runProc call; `in` must have the started geometry, `out` is given it. With an output in
    // place (no separate output), `in` is first copied into `out`.
    void run(const Frame& in, Frame& out);
    void end();  // endProc, when a run is under way
    bool running() const;

private:
    void* recordOfSize(std::size_t bytes);

    FilterDefinition& definition_;
    std::vector<std::uint8_t> record_;
    FilterActivation activation_{};
    VFBitmap src_{};
    VFBitmap dst_{};
    VFBitmap last_{};
    bool separateOutput_ = true;
    bool running_ = false;
};

// Runs a started instance over a sequence of frames. With lag compensation, output frame N is the
// output of the call fed frame N + lag, and the last frame is fed again at the end (as often as
// needed), so as many frames come out as went in; without it, every call's output comes out as the
// filter returned it and flush() gives nothing.
class FrameStream {
public:
    FrameStream(Instance& instance, bool compensateLag);

    // Feeds one input frame; returns true with `out` filled when an output frame is ready, false
    // with `out` of the frame's size and no output in it. The stream keeps a copy of the frame for
    // the flush.
    bool push(const Frame& in, Frame& out);
    // As push(), without the copy: the flush feeds `in` again, so the caller keeps it in place
    // until the flush is over, holding this frame whenever it calls flush(). In between, and until
    // the next push, the caller may use it for other pixels.
    bool pushHeld(const Frame& in, Frame& out);
    // After the last input: returns true with `out` filled while output frames remain.
    bool flush(Frame& out);

private:
    bool feed(const Frame& in, Frame& out);

    Instance& instance_;
    bool compensate_;
    std::int64_t lag_;
    std::int64_t inputs_ = 0;  // frames pushed
    std::int64_t calls_ = 0;   // runProc calls, the re-fed last frame included
    bool flushing_ = false;
    const Frame* last_ = nullptr;  // the last frame pushed: the caller's, or lastCopy_
    Frame lastCopy_;
};

}  // namespace host
