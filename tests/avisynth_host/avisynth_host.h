// A second host of our own for a filter module, one that drives it the way AviSynth+ x64 drives a
// VirtualDub plug-in (LoadVirtualdubPlugin), unlike our host library, which drives it as
// VirtualDub does:
// - addFilter copies the definition and leaves the copy's `module` null; the host offers interface
//   version 20;
// - the script function is found by its arg_list (the table ends at a null arg_list), and its
//   integers arrive tagged 9 as 64-bit values, sign-extended;
// - the activation's preview is a dummy for the instance's whole life;
// - frames are RGB32 as AviSynth+ keeps them: rows bottom row first, pitch 4 * w rounded up to 64
//   bytes, 64-byte-aligned data, padding that is not zero, and every call gets a source and an
//   output buffer of its own;
// - the lag is not read: a call's output belongs to the frame fed in that call, and a seek starts
//   the filter again and feeds it some frames of preroll first.
// The bitmaps and the script values are laid out byte by byte where the host's own compiler puts
// their members, not through our declarations, so that a wrong declaration shows. A filter's call
// of the host's Except functions throws host::Error in the host's own frames; the dummy preview
// records any call made through it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/library.h"
#include "module/host_interface.h"
#include "tests/preview/raw_preview.h"

namespace avs {

// A picture as a raw stream holds it: h rows of 4 * w bytes (blue, green, red, spare), top row
// first.
struct Picture {
    std::int32_t w = 0;
    std::int32_t h = 0;
    std::vector<std::uint8_t> bytes;
};

// Picture `p` with its rows in the other order: the rows of a bottom-up frame as they lie in memory.
Picture upsideDown(const Picture& p);

// An RGB32 frame of AviSynth+'s layout.
class Frame {
public:
    // The picture stored bottom row first; the padding of every row filled from `paddingSeed`.
    Frame(const Picture& picture, std::uint64_t paddingSeed);
    // A frame of w x h whose every byte comes from `seed`: an output buffer as a host hands it out.
    Frame(std::int32_t w, std::int32_t h, std::uint64_t seed);

    std::ptrdiff_t pitch() const { return pitch_; }
    std::uint8_t* data() { return data_; }
    const std::uint8_t* data() const { return data_; }
    // The picture it shows: memory row h - 1 - r is picture row r.
    Picture picture() const;

private:
    std::int32_t w_;
    std::int32_t h_;
    std::ptrdiff_t pitch_;
    std::vector<std::uint8_t> storage_;
    std::uint8_t* data_;
};

// A loaded module, registered through a FilterFunctions table of AviSynth+'s behaviour. Throws
// host::Error when the module does not register exactly one filter or reports versions this host
// refuses.
class Module {
public:
    explicit Module(const std::string& path);
    ~Module();  // VirtualdubFilterModuleDeinit, then the library is unloaded
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    FilterDefinition& filter() { return copy_; }
    int sizeGiven() const { return sizeGiven_; }  // the definition size passed to addFilter
    int version() const { return version_; }
    int compatibleVersion() const { return compatibleVersion_; }

    static constexpr int hostVersion = 20;

private:
    friend struct Services;

    host::Library library_;
    FilterModule module_{};
    FilterDefinition copy_{};
    int registrations_ = 0;
    int sizeGiven_ = 0;
    int version_ = hostVersion;
    int compatibleVersion_ = 0;
    FilterModuleDeinitProc deinit_ = nullptr;
};

// One instance: a zero-filled record of inst_data_size bytes, initProc, then the script function
// "Config" with `config` when it is not empty (AviSynth+ calls it only when the script gives
// arguments).
class Instance {
public:
    Instance(Module& module, const std::vector<std::int32_t>& config);
    ~Instance();  // endProc when started, then deinitProc
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    // paramProc, then startProc on w x h; throws host::Error when the filter refuses.
    void start(std::int32_t w, std::int32_t h);
    // One runProc call from `in` into `out`, both of the started size.
    void run(Frame& in, Frame& out);
    void end();

    HostLong paramFlags() const { return paramFlags_; }
    void* record() { return record_.data(); }  // filter_data, for a caller that knows its layout
    const RawPreview& preview() const { return preview_; }

private:
    Module& module_;
    std::vector<std::uint8_t> record_;
    RawPreview preview_;
    FilterActivation activation_{};
    std::vector<std::uint8_t> src_;  // the bitmap records, in the host's layout
    std::vector<std::uint8_t> dst_;
    HostLong paramFlags_ = 0;
    bool started_ = false;
};

// The host functions' record of a filter's call of Except or ExceptOutOfMemory, cleared by reading.
std::string takeFault();

}  // namespace avs
