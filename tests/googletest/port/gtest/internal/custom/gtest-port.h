// GoogleTest's hook for platform configuration, used by the cross build only. The win32 thread
// model of the MinGW-w64 toolchain has no std::mutex or std::condition_variable, which
// GoogleTest's Notification is built on; this Notification needs neither. GoogleTest uses it only
// to start threads of its own tests, never in ours.
#pragma once

#include <atomic>

namespace testing::internal {

class Notification {
public:
    Notification() = default;
    Notification(const Notification&) = delete;
    Notification& operator=(const Notification&) = delete;

    void Notify() { notified_.store(true); }
    void WaitForNotification() {
        while (!notified_.load()) {
        }
    }

private:
    std::atomic<bool> notified_{false};
};

}  // namespace testing::internal

#define GTEST_HAS_NOTIFICATION_ 1
