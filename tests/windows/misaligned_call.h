// Calls a cdecl function with the stack pointer at a chosen distance from 16-byte alignment, as a
// 32-bit host that keeps only 4-byte alignment may call a plug-in.
#pragma once

#include <cstdint>
#include <type_traits>
#include <vector>

// Calls `function` with `words` as its stack arguments and the stack pointer, just before the
// call, at `offset` bytes (0, 4, 8 or 12) above a multiple of 16. Returns EAX.
extern "C" std::uint32_t callWithStackOffset(void (*function)(), const std::uint32_t* words,
                                             std::uint32_t count, std::uint32_t offset);

// The stack pointer just before the call that reached this function; for checking the above.
extern "C" std::uint32_t stackPointerAtCall();

// How far a 16-byte-aligned local of this function lies from a multiple of 16 (of four words read
// from `values`): 0 whenever the build realigns the frames that need it.
extern "C" std::uint32_t alignedLocalOffset(const std::uint32_t* values);

template <typename Parameter, typename Argument>
std::uint32_t asStackWord(Argument&& argument) {
    if constexpr (std::is_reference_v<Parameter>) {
        return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(&argument));
    } else if constexpr (std::is_pointer_v<Parameter>) {
        return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(argument));
    } else {
        return static_cast<std::uint32_t>(argument);
    }
}

// A typed call of `function` through callWithStackOffset.
template <typename Result, typename... Parameters, typename... Arguments>
Result callMisaligned(std::uint32_t offset, Result (*function)(Parameters...), Arguments&&... arguments) {
    static_assert(sizeof...(Parameters) == sizeof...(Arguments));
    const std::vector<std::uint32_t> words{asStackWord<Parameters>(arguments)...};
    const std::uint32_t result = callWithStackOffset(reinterpret_cast<void (*)()>(function), words.data(),
                                                     static_cast<std::uint32_t>(words.size()), offset);
    if constexpr (std::is_same_v<Result, bool>) {
        return (result & 0xFFu) != 0;
    } else if constexpr (!std::is_void_v<Result>) {
        return static_cast<Result>(result);
    }
}
