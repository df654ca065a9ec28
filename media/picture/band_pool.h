// A few threads that share the work on one picture: run() hands out band indices 0 ... bands - 1,
// each to one thread (the caller's among them), and returns once every band is done. Bands write
// disjoint parts of their output, so the result does not depend on which thread takes which band
// or on how many threads there are.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "media/av/first_error.h"

namespace media {

class BandPool {
public:
    // `threads` in all, the caller's included; fewer than 2 means the caller does every band.
    explicit BandPool(int threads);
    ~BandPool();
    BandPool(const BandPool&) = delete;
    BandPool& operator=(const BandPool&) = delete;

    // Calls work(band) once for every band; the first exception any band throws is rethrown here
    // after all bands have ended.
    void run(int bands, const std::function<void(int band)>& work);

private:
    void serve();
    // Does bands until none is left; the lock is held on entry and on return.
    void work(std::unique_lock<std::mutex>& lock);

    std::mutex mutex_;
    std::condition_variable started_;
    std::condition_variable finished_;
    const std::function<void(int)>* work_ = nullptr;
    int bands_ = 0;
    int next_ = 0;
    int done_ = 0;
    std::uint64_t round_ = 0;
    bool stopping_ = false;
    FirstError error_;
    std::vector<std::thread> workers_;
};

}  // namespace media
