// A stand-in for the host's preview object, laid out by hand the way the host's compiler lays it
// out: one pointer to a table of 12 functions, one pointer-sized slot each (4 bytes on the 32-bit
// host, 8 on the 64-bit one), called as methods. Slot k records the index k, its first argument
// and the watched record's settings at the moment of the call, so a call through the wrong slot
// shows as the wrong index, and a wrong argument count (on 32 bits) as a corrupted stack.
#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

#include "engine/instance_data.h"

struct PreviewCall {
    int slot;
    std::uintptr_t argument;    // first argument (a window for Toggle, Display, InitButton); 0 without
    SettingsSnapshot settings;  // of the watched record when the call came
};

// Slots of the host's interface, in table order.
enum PreviewSlot : int {
    SetButtonCallbackSlot = 0,
    SetSampleCallbackSlot = 1,
    IsPreviewEnabledSlot = 2,
    ToggleSlot = 3,
    DisplaySlot = 4,
    RedoFrameSlot = 5,
    RedoSystemSlot = 6,
    UndoSystemSlot = 7,
    InitButtonSlot = 8,
    CloseSlot = 9,
    SampleCurrentFrameSlot = 10,
    SampleFramesSlot = 11,
};

class RawPreview {
public:
    RawPreview();
    RawPreview(const RawPreview&) = delete;
    RawPreview& operator=(const RawPreview&) = delete;

    // The object as the filter sees it.
    IFilterPreview* object();
    void watch(const InstanceData* record) { watched_ = record; }

    const std::vector<PreviewCall>& calls() const { return calls_; }
    void clear() { calls_.clear(); }

    void record(int slot, std::uintptr_t argument);

    // What the filter is handed: the table pointer first, then the way back to the recorder.
    struct Object {
        const void* table;
        RawPreview* owner;
    };

private:
    Object object_;
    const InstanceData* watched_ = nullptr;
    std::vector<PreviewCall> calls_;
};

// The eight settings exactly as stored, flags unnormalised, so a test sees what the dialog wrote.
SettingsSnapshot storedSettings(const InstanceData& record);

// The eight settings by name, for a test's messages.
inline std::ostream& operator<<(std::ostream& out, const SettingsSnapshot& s) {
    return out << "{threshold " << s.threshold << ", blackLevel " << s.blackLevel << ", whiteLevel "
               << s.whiteLevel << ", colorTolerance " << s.colorTolerance << ", stabilityWindow "
               << s.stabilityWindow << ", maxWidth " << s.maxWidth << ", denoise " << int{s.denoise}
               << ", debug " << int{s.debug} << "}";
}
