// The memory floor of a whole raw run on one thread: reads each BGRA frame of IN into a frame
// buffer, does the floor's block operations on it (the input kept, the 8-byte-per-pixel history
// read and rewritten once, the output written from the frame of two inputs ago) and writes the
// output to OUT, as `flimmers --raw WxH IN OUT` does with its three frames and its history. The
// yardstick of bench/raw_run: what any implementation of the filter must move, and nothing more.
// Usage: raw_floor WxH IN OUT
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Reads up to `bytes` into `data`; returns how many it read (fewer only at the end), or -1.
ssize_t readUpTo(int fd, std::uint8_t* data, std::size_t bytes) {
    std::size_t got = 0;
    while (got < bytes) {
        const ssize_t n = read(fd, data + got, bytes - got);
        if (n < 0) return -1;
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(got);
}

// Writes the `bytes` of `data` whole; false on an error.
bool writeAll(int fd, const std::uint8_t* data, std::size_t bytes) {
    while (bytes > 0) {
        const ssize_t n = write(fd, data, bytes);
        if (n <= 0) return false;
        data += n;
        bytes -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    int w = 0;
    int h = 0;
    if (argc != 4 || std::sscanf(argv[1], "%dx%d", &w, &h) != 2 || w <= 0 || h <= 0) {
        std::fprintf(stderr, "usage: raw_floor WxH IN OUT\n");
        return 2;
    }
    const int in = open(argv[2], O_RDONLY);
    const int out = open(argv[3], O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0) {
        std::perror("raw_floor");
        return 1;
    }
    const std::size_t bytes = 4 * static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    std::array<std::vector<std::uint8_t>, 3> frames{
        std::vector<std::uint8_t>(bytes), std::vector<std::uint8_t>(bytes), std::vector<std::uint8_t>(bytes)};
    std::vector<std::uint8_t> kept(bytes), output(bytes), history(2 * bytes);
    for (std::size_t n = 0;; ++n) {
        std::vector<std::uint8_t>& source = frames[n % 3];
        const ssize_t got = readUpTo(in, source.data(), bytes);
        if (got == 0) break;
        if (got != static_cast<ssize_t>(bytes)) {
            std::fprintf(stderr, "raw_floor: %s: frame %zu is cut short or unreadable\n", argv[2], n);
            return 1;
        }
        std::memcpy(kept.data(), source.data(), bytes);
        std::memmove(history.data(), history.data() + 1, 2 * bytes - 1);
        std::memcpy(output.data(), frames[(n + 1) % 3].data(), bytes);
        if (!writeAll(out, output.data(), bytes)) {
            std::perror("raw_floor");
            return 1;
        }
    }
    return close(out) == 0 ? 0 : 1;
}
