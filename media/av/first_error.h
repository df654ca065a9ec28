// The first failure among the threads of one piece of work: every thread records what it caught,
// the first record wins, and the owner rethrows it once the threads have ended. An optional
// callback runs once, on the first record, to wake whatever the other threads wait on.
#pragma once

#include <exception>
#include <functional>
#include <mutex>
#include <utility>

namespace media {

class FirstError {
public:
    FirstError() = default;
    explicit FirstError(std::function<void()> onFirst) : onFirst_(std::move(onFirst)) {}

    // Keeps `error` unless one is kept already; the first call also runs the callback.
    void record(std::exception_ptr error) {
        {
            std::lock_guard lock(mutex_);
            if (error_) return;
            error_ = std::move(error);
        }
        if (onFirst_) onFirst_();
    }
    bool failed() const {
        std::lock_guard lock(mutex_);
        return error_ != nullptr;
    }
    // Throws the kept failure, if any.
    void rethrow() const {
        std::lock_guard lock(mutex_);
        if (error_) std::rethrow_exception(error_);
    }
    // Forgets the kept failure, for work that starts over.
    void clear() {
        std::lock_guard lock(mutex_);
        error_ = nullptr;
    }

private:
    std::function<void()> onFirst_;
    mutable std::mutex mutex_;
    std::exception_ptr error_;
};

}  // namespace media
