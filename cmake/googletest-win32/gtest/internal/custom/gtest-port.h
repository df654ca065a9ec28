// GoogleTest's customisation point, for the 32-bit Windows build only. GoogleTest 1.12 builds the
// notification that starts its threads on std::mutex, which MinGW-w64's win32 thread model does
// not offer with GCC 12; this one waits on an atomic flag instead. It serves GoogleTest's own
// threads only (our tests start none), so a polling wait is enough.
#ifndef FLIMMERS_GTEST_CUSTOM_PORT_H
#define FLIMMERS_GTEST_CUSTOM_PORT_H

#include <atomic>

// As <windows.h> declares it; GoogleTest's headers keep <windows.h> out on purpose.
extern "C" __declspec(dllimport) void __stdcall Sleep(unsigned long milliseconds);

#define GTEST_HAS_NOTIFICATION_ 1

namespace testing::internal {

class Notification {
public:
    Notification() = default;
    Notification(const Notification&) = delete;
    Notification& operator=(const Notification&) = delete;

    void Notify() { notified_.store(true); }
    void WaitForNotification() {
        while (!notified_.load()) Sleep(1);
    }

private:
    std::atomic<bool> notified_{false};
};

}  // namespace testing::internal

#endif
