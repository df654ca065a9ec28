// A program that faults, for the test that a crash under Wine fails its test: it says so, then
// writes through a null pointer.
#include <cstdio>

int main() {
    std::puts("faulting on purpose");
    std::fflush(stdout);
    volatile int* volatile nowhere = nullptr;
    *nowhere = 1;
    return 0;
}
