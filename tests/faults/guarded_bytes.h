// A block of bytes between two guard zones, for handing buffers to the filter and catching every
// access outside them. The guards hold a known byte; under AddressSanitizer they are also poisoned,
// so a read or write into them is reported at the faulting instruction. Without the sanitizer,
// guardsIntact() still catches every write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "module/host_interface.h"

#if defined(__SANITIZE_ADDRESS__)
#define FLIMMERS_GUARDS_POISONED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FLIMMERS_GUARDS_POISONED 1
#endif
#endif

#if defined(FLIMMERS_GUARDS_POISONED)
#include <sanitizer/asan_interface.h>
#endif

class GuardedBytes {
public:
    static constexpr std::size_t guardSize = 64;
    static constexpr std::uint8_t guardFill = 0xA5;

    explicit GuardedBytes(std::size_t size = 0) { resize(size); }
    ~GuardedBytes() { setPoisoned(false); }
    GuardedBytes(const GuardedBytes&) = delete;
    GuardedBytes& operator=(const GuardedBytes&) = delete;

    // New storage of `size` bytes, all zero, with fresh guards.
    void resize(std::size_t size) {
        setPoisoned(false);
        size_ = size;
        storage_ = std::make_unique<std::uint8_t[]>(size + 2 * guardSize);
        std::memset(storage_.get(), guardFill, guardSize);
        std::memset(data(), 0, size);
        std::memset(data() + size, guardFill, guardSize);
        setPoisoned(true);
    }

    std::uint8_t* data() { return storage_.get() + guardSize; }
    const std::uint8_t* data() const { return storage_.get() + guardSize; }
    std::size_t size() const { return size_; }

    bool guardsIntact() {
        setPoisoned(false);
        bool intact = true;
        for (std::size_t i = 0; i < guardSize; ++i) {
            intact = intact && storage_[i] == guardFill && data()[size_ + i] == guardFill;
        }
        setPoisoned(true);
        return intact;
    }

private:
    void setPoisoned([[maybe_unused]] bool poisoned) {
#if defined(FLIMMERS_GUARDS_POISONED)
        if (!storage_) return;
        if (poisoned) {
            ASAN_POISON_MEMORY_REGION(storage_.get(), guardSize);
            ASAN_POISON_MEMORY_REGION(data() + size_, guardSize);
        } else {
            ASAN_UNPOISON_MEMORY_REGION(storage_.get(), size_ + 2 * guardSize);
        }
#endif
    }

    std::unique_ptr<std::uint8_t[]> storage_;
    std::size_t size_ = 0;
};

// A bitmap whose pixels are GuardedBytes of h * pitch bytes, the extent the geometry declares
// (none when h or pitch is not positive).
struct GuardedBitmap {
    GuardedBytes pixels;
    VFBitmap bitmap{};

    void reshape(std::int32_t w, std::int32_t h, std::ptrdiff_t pitch, std::ptrdiff_t modulo) {
        pixels.resize(h > 0 && pitch > 0 ? static_cast<std::size_t>(h) * static_cast<std::size_t>(pitch) : 0);
        bitmap = VFBitmap{};
        bitmap.data = reinterpret_cast<Pixel32*>(pixels.data());
        bitmap.depth = 32;
        bitmap.w = w;
        bitmap.h = h;
        bitmap.pitch = pitch;
        bitmap.modulo = modulo;
        bitmap.size = static_cast<std::int32_t>(pixels.size());
    }
};
