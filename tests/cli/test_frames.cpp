/*
 * Builds synthetic frames whose pixels depend only on position and frame number, turns frames into
 * raw bytes and back, compares them, and runs them through the filter module inside the test
 * process. packed() and unpacked() both flip the row order, so each undoes the other. The BGR
 * comparisons leave out the fourth byte, while samePixels() includes it.
 */
#include "test_frames.h"

#include <cstring>
#include <stdexcept>

#include "engine/instance_data.h"
#include "flimmers_process.h"

namespace cli_test {

// Stays within 104..115: at (5, 4) the sum 23 leaves 11, giving 115. With grain of one level and a
// tint of 20 either way, bytes run from 83 to 136 and cannot wrap.
std::uint8_t cleanLevel(int x, int y) { return static_cast<std::uint8_t>(104 + (x * 3 + y * 2) % 12); }

std::vector<host::Frame> testScene(int frames, const std::vector<TestSpeck>& specks) {
    std::vector<host::Frame> scene;
    for (int f = 0; f < frames; ++f) {
        host::Frame frame = host::Frame::blank(testWidth, testHeight);
        for (int y = 0; y < testHeight; ++y) {
            for (int x = 0; x < testWidth; ++x) {
                // One of -1, 0 or 1. A step of f adds 5, which is 2 modulo 3, so each pixel's
                // grain differs between neighbouring frames.
                const int grain = (x * 7 + y * 13 + f * 5) % 3 - 1;
                const int level = cleanLevel(x, y) + grain;
                std::uint8_t* p = frame.row(y) + 4 * x;
                p[0] = static_cast<std::uint8_t>(level - 20);
                p[1] = static_cast<std::uint8_t>(level);
                p[2] = static_cast<std::uint8_t>(level + 20);
            }
        }
        // Painted after the background, so a speck replaces the grain under it. Nothing clips the
        // square, so it must lie wholly inside the picture.
        for (const TestSpeck& s : specks) {
            if (s.frame != f) continue;
            for (int y = s.y; y < s.y + s.size; ++y) {
                for (int x = s.x; x < s.x + s.size; ++x) {
                    std::uint8_t* p = frame.row(y) + 4 * x;
                    p[0] = p[1] = p[2] = s.grey;
                }
            }
        }
        scene.push_back(std::move(frame));
    }
    return scene;
}

const std::vector<TestSpeck>& specklySpecks() {
    static const std::vector<TestSpeck> specks{{8, 10, 6, 3, 20}, {9, 15, 10, 2, 240}};
    return specks;
}

std::vector<host::Frame> specklyScene() { return testScene(14, specklySpecks()); }

std::string packed(const std::vector<host::Frame>& frames) {
    std::string bytes;
    for (const host::Frame& f : frames) {
        for (std::int32_t y = f.h - 1; y >= 0; --y) {
            bytes.append(reinterpret_cast<const char*>(f.row(y)), 4 * static_cast<std::size_t>(f.w));
        }
    }
    return bytes;
}

std::vector<host::Frame> unpacked(const std::string& bytes, std::int32_t w, std::int32_t h) {
    const std::size_t frameBytes = 4 * static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    // A 24x16 frame takes 1536 bytes, so 1537 bytes throw and empty input gives no frames. Both w
    // and h must be above zero.
    if (bytes.size() % frameBytes != 0) throw std::runtime_error("raw output ends inside a frame");
    std::vector<host::Frame> frames;
    for (std::size_t at = 0; at < bytes.size(); at += frameBytes) {
        host::Frame f = host::Frame::blank(w, h);
        for (std::int32_t y = 0; y < h; ++y) {
            std::memcpy(f.row(h - 1 - y),
                        bytes.data() + at + static_cast<std::size_t>(y) * 4 * static_cast<std::size_t>(w),
                        4 * static_cast<std::size_t>(w));
        }
        frames.push_back(std::move(f));
    }
    return frames;
}

std::int64_t changedBgr(const host::Frame& a, const host::Frame& b) {
    std::int64_t changed = 0;
    // Walks a's size only, so b must be at least as large; sameBgr() compares the sizes before
    // calling this.
    for (std::int32_t y = 0; y < a.h; ++y) {
        for (std::int32_t x = 0; x < a.w; ++x) {
            if (std::memcmp(a.row(y) + 4 * x, b.row(y) + 4 * x, 3) != 0) ++changed;
        }
    }
    return changed;
}

bool sameBgr(const host::Frame& a, const host::Frame& b) {
    return a.w == b.w && a.h == b.h && changedBgr(a, b) == 0;
}

bool samePixels(const host::Frame& a, const host::Frame& b) {
    if (a.w != b.w || a.h != b.h) return false;
    for (std::int32_t y = 0; y < a.h; ++y) {
        if (std::memcmp(a.row(y), b.row(y), 4 * static_cast<std::size_t>(a.w)) != 0) return false;
    }
    return true;
}

bool allZero(const host::Frame& frame) {
    for (std::int32_t y = 0; y < frame.h; ++y) {
        for (std::int32_t i = 0; i < 4 * frame.w; ++i) {
            if (frame.row(y)[i] != 0) return false;
        }
    }
    return true;
}

std::vector<host::Frame> filterDirectly(const std::vector<host::Frame>& inputs, const std::string& configLine,
                                        bool debug, bool compensateLag) {
    host::Module module(modulePath());
    std::vector<host::Frame> outputs;
    {
        host::Instance instance(module);
        instance.replayScript(configLine);
        // Written after the replay and before start, so the argument decides the value whatever
        // the script line did.
        instance.record<InstanceData>().debug = debug ? 1 : 0;
        instance.start(inputs.front().w, inputs.front().h);
        if (compensateLag) {
            host::FrameStream stream(instance, true);
            host::Frame out;
            for (const host::Frame& in : inputs) {
                // push() may have no output yet; the flush loop below collects the ones still held
                // back.
                if (stream.push(in, out)) outputs.push_back(out);
            }
            while (stream.flush(out)) outputs.push_back(out);
        } else {
            for (const host::Frame& in : inputs) {
                host::Frame out;
                instance.run(in, out);
                outputs.push_back(out);
            }
        }
        instance.end();
    }
    // The inner block has destroyed the instance by now, so none is left using the module when it
    // closes.
    module.close();
    return outputs;
}

}  // namespace cli_test
