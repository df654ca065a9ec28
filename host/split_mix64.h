// SplitMix64: a small seeded generator with the same sequence on every build, for synthetic
// frames whose every value must be reproducible (the tests' scenes, the demo's clip).
#pragma once

#include <cstdint>

namespace host {

// The generator's step, added to its state before each number.
inline constexpr std::uint64_t splitMixStep = 0x9E3779B97F4A7C15u;

// The generator's finaliser: a stateless hash of one 64-bit value.
constexpr std::uint64_t splitMixHash(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
}

class SplitMix64 {
public:
    explicit constexpr SplitMix64(std::uint64_t seed) : state_(seed) {}
    constexpr std::uint64_t next() {
        state_ += splitMixStep;
        return splitMixHash(state_);
    }
    // 0 ... bound - 1 (bound > 0).
    constexpr std::uint32_t below(std::uint32_t bound) { return static_cast<std::uint32_t>(next() % bound); }

private:
    std::uint64_t state_;
};

}  // namespace host
