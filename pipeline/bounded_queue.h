// A small blocking queue between threads of a run. push() waits while the queue is full, pop()
// while it is empty; waitForRoom() lets a producer wait before it makes its next item, so that it
// holds none while the queue is full. Each of its producers calls close() once it has no more:
// once all have, the consumer drains what is queued and then sees the end. abort() drops
// everything and wakes every side at once, for a run that failed elsewhere.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <limits>
#include <mutex>
#include <optional>
#include <utility>

namespace pipeline {

template <typename T>
class BoundedQueue {
public:
    explicit BoundedQueue(std::size_t capacity, int producers = 1)
        : capacity_(capacity), producers_(producers) {}

    // False when the queue was closed by every producer or aborted: the item is not taken.
    bool push(T&& item) {
        std::unique_lock lock(mutex_);
        spaceFreed_.wait(lock, [&] { return items_.size() < capacity_ || closed_; });
        if (closed_) return false;
        items_.push_back(std::move(item));
        itemAdded_.notify_one();
        return true;
    }

    // Returns once the queue has room for an item (true) or was closed or aborted (false). With a
    // single producer, the next push() then does not wait.
    bool waitForRoom() {
        std::unique_lock lock(mutex_);
        spaceFreed_.wait(lock, [&] { return items_.size() < capacity_ || closed_; });
        return !closed_;
    }

    // The next item, or nothing once the queue is closed and empty, or aborted.
    std::optional<T> pop() {
        std::unique_lock lock(mutex_);
        itemAdded_.wait(lock, [&] { return !items_.empty() || closed_; });
        if (items_.empty()) return std::nullopt;
        T item = std::move(items_.front());
        items_.pop_front();
        spaceFreed_.notify_one();
        return item;
    }

    void close() {
        std::lock_guard lock(mutex_);
        if (--producers_ > 0) return;
        closed_ = true;
        itemAdded_.notify_all();
        spaceFreed_.notify_all();
    }

    void abort() {
        std::lock_guard lock(mutex_);
        closed_ = true;
        items_.clear();
        itemAdded_.notify_all();
        spaceFreed_.notify_all();
    }

private:
    std::size_t capacity_;
    int producers_;
    std::mutex mutex_;
    std::condition_variable itemAdded_;
    std::condition_variable spaceFreed_;
    std::deque<T> items_;
    bool closed_ = false;
};

// Frames that have been used and may be filled again, so that a run allocates frames only until
// as many are in flight as its queues hold. Any thread may give and take. take() gives an empty
// item, for the caller to make, when no spare is there; a pool with a limit makes no more than that
// many so (items given that it never made come on top) and waits for a spare instead, until
// abort(), after which it waits no more.
template <typename T>
class SparePool {
public:
    SparePool() = default;
    explicit SparePool(std::size_t limit) : limit_(limit) {}

    T take() {
        std::unique_lock lock(mutex_);
        given_.wait(lock, [&] { return !spares_.empty() || made_ < limit_ || aborted_; });
        if (spares_.empty()) {
            ++made_;
            return T{};
        }
        T item = std::move(spares_.back());
        spares_.pop_back();
        return item;
    }
    void give(T&& item) {
        std::lock_guard lock(mutex_);
        spares_.push_back(std::move(item));
        given_.notify_one();
    }
    void abort() {
        std::lock_guard lock(mutex_);
        aborted_ = true;
        given_.notify_all();
    }

private:
    std::size_t limit_ = std::numeric_limits<std::size_t>::max();
    std::size_t made_ = 0;
    bool aborted_ = false;
    std::mutex mutex_;
    std::condition_variable given_;
    std::deque<T> spares_;
};

}  // namespace pipeline
