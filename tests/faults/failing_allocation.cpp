#include "tests/faults/failing_allocation.h"

#include <new>

namespace {

std::size_t callCount = 0;
bool failureChosen = false;
std::size_t failingCall = 0;

}  // namespace

namespace failing_allocation {

void failNth(std::size_t n) {
    failureChosen = true;
    failingCall = callCount + n;
}

void failNone() { failureChosen = false; }

std::size_t calls() { return callCount; }

}  // namespace failing_allocation

// Allocates through the ordinary operator new[], so that delete[] (and a sanitizer's bookkeeping)
// pairs with it as usual.
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    const std::size_t call = callCount++;
    if (failureChosen && call == failingCall) {
        failureChosen = false;
        return nullptr;
    }
    try {
        return ::operator new[](size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
