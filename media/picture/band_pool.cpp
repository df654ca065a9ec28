/*
 * Runs the bands of one task on the caller and on waiting workers. run() publishes the task and a
 * new round number under the mutex, then takes bands in work() like the threads in serve(). All
 * rounds share one set of fields, so run() must not be entered again before it returns, not even
 * from a band.
 */
#include "media/picture/band_pool.h"

namespace media {

BandPool::BandPool(int threads) {
    for (int i = 1; i < threads; ++i) workers_.emplace_back([this] { serve(); });
}

BandPool::~BandPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    started_.notify_all();
    for (std::thread& worker : workers_) worker.join();
}

void BandPool::run(int bands, const std::function<void(int band)>& work) {
    std::unique_lock lock(mutex_);
    work_ = &work;
    bands_ = bands;
    next_ = 0;
    done_ = 0;
    error_.clear();
    ++round_;
    started_.notify_all();
    this->work(lock);
    finished_.wait(lock, [this] { return done_ == bands_; });
    work_ = nullptr;
    error_.rethrow();
}

void BandPool::serve() {
    std::unique_lock lock(mutex_);
    std::uint64_t seen = 0;
    for (;;) {
        started_.wait(lock, [&] { return stopping_ || round_ != seen; });
        if (stopping_) return;
        seen = round_;
        work(lock);
    }
}

void BandPool::work(std::unique_lock<std::mutex>& lock) {
    // A worker that wakes late finds no band left and does not touch work_, which may be null by
    // then.
    while (next_ < bands_) {
        const int band = next_++;
        const std::function<void(int)>& task = *work_;
        lock.unlock();
        std::exception_ptr error;
        try {
            task(band);
        } catch (...) {
            error = std::current_exception();
        }
        lock.lock();
        if (error) error_.record(error);
        if (++done_ == bands_) finished_.notify_all();
    }
}

}  // namespace media
