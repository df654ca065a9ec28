// Allocation failure on demand, for an executable that links failing_allocation.cpp. It replaces
// the global nothrow operator new[] (the one the filter allocates its buffers with) by one that
// counts its calls and returns null for a chosen one; the filter itself carries no hook.
#pragma once

#include <cstddef>

namespace failing_allocation {

// The nothrow array allocation `n` calls from now (0: the next one) returns null; every other
// one succeeds. Replaces any failure chosen before.
void failNth(std::size_t n);

// Every allocation succeeds again.
void failNone();

// Nothrow array allocations made since the program started, the failed one included.
std::size_t calls();

}  // namespace failing_allocation
