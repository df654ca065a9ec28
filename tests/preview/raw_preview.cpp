#include "tests/preview/raw_preview.h"

#include <type_traits>

namespace {

using AnySlot = void (*)();

template <typename T>
std::uintptr_t asWord(T value) {
    if constexpr (std::is_pointer_v<T>) {
        return reinterpret_cast<std::uintptr_t>(value);
    } else {
        return static_cast<std::uintptr_t>(value);
    }
}

std::uintptr_t firstWord() { return 0; }

template <typename First, typename... Rest>
std::uintptr_t firstWord(First first, Rest...) {
    return asWord(first);
}

// One slot, called as the host's compiler calls any method of its interface. On the 32-bit host
// `this` arrives in ECX and the callee pops its stack arguments (thiscall); on the 64-bit host
// `this` is simply the first argument. A long result serves the slots that return bool or long as
// well (0). GCC remarks under -Wpedantic that thiscall is meant for methods; a free function is the
// point.
#if defined(__i386__)
#define HOST_METHOD __attribute__((thiscall))
#else
#define HOST_METHOD
#endif
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wattributes"
template <int Slot, typename... Args>
long HOST_METHOD recordCall(RawPreview::Object* self, Args... args) {
    self->owner->record(Slot, firstWord(args...));
    return 0;
}
#pragma GCC diagnostic pop

template <int Slot, typename... Args>
AnySlot slot() {
    return reinterpret_cast<AnySlot>(&recordCall<Slot, Args...>);
}

using Callback = void*;
using Window = HostWindow;

const AnySlot table[12] = {
    slot<SetButtonCallbackSlot, Callback, void*>(),
    slot<SetSampleCallbackSlot, Callback, void*>(),
    slot<IsPreviewEnabledSlot>(),
    slot<ToggleSlot, Window>(),
    slot<DisplaySlot, Window, bool>(),
    slot<RedoFrameSlot>(),
    slot<RedoSystemSlot>(),
    slot<UndoSystemSlot>(),
    slot<InitButtonSlot, Window>(),
    slot<CloseSlot>(),
    slot<SampleCurrentFrameSlot>(),
    slot<SampleFramesSlot>(),
};

}  // namespace

RawPreview::RawPreview() : object_{table, this} {}

IFilterPreview* RawPreview::object() { return reinterpret_cast<IFilterPreview*>(&object_); }

void RawPreview::record(int slotIndex, std::uintptr_t argument) {
    calls_.push_back({slotIndex, argument, watched_ ? storedSettings(*watched_) : SettingsSnapshot{}});
}

SettingsSnapshot storedSettings(const InstanceData& r) {
    return {r.threshold,       r.blackLevel, r.whiteLevel, r.colorTolerance,
            r.stabilityWindow, r.maxWidth,   r.denoise,    r.debug};
}
