// A function whose frame holds a 16-byte-aligned local, compiled with the flags of the plug-in.
// GCC takes the incoming stack as 16-byte aligned here, so only realignment on entry keeps such a
// local aligned when the caller's stack is not.
#include <cstdint>

#include "tests/windows/misaligned_call.h"

extern "C" std::uint32_t alignedLocalOffset(const std::uint32_t* values) {
    alignas(16) volatile std::uint32_t local[4];
    for (int i = 0; i < 4; ++i) local[i] = values[i];
    // The compiler would fold the remainder to 0 from what it assumes; the address must be looked at.
    std::uintptr_t address = reinterpret_cast<std::uintptr_t>(&local[0]);
    asm volatile("" : "+r"(address));
    return static_cast<std::uint32_t>(address % 16);
}
