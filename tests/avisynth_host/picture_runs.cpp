/*
 * Generates deterministic test pictures and feeds them through a filter module in either of two
 * hosts, collecting a hash of every call's input and output pixels. Both drivers walk a run the
 * same way: load the module, create the instances, then for each segment start them all, feed
 * frame by frame with the instances taking turns, and end them all. Hashes accumulate in call
 * order across segments, so results from the two hosts can be compared entry by entry.
 */
#include "tests/avisynth_host/picture_runs.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <ostream>

#include "engine/history_depth.h"
#include "host/host.h"
#include "tests/engine/scenes.h"

namespace scenes {

namespace {

std::uint8_t byteOf(int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); }

// Pixels outside the picture are dropped, so callers may draw shapes that overlap an edge. Colours
// are clamped to 0 ... 255, while `spare` keeps only its low eight bits.
void put(avs::Picture& p, std::int32_t x, std::int32_t y, int r, int g, int b, unsigned spare) {
    if (x < 0 || x >= p.w || y < 0 || y >= p.h) return;
    std::uint8_t* at = p.bytes.data() + 4 * (static_cast<std::size_t>(y) * static_cast<std::size_t>(p.w) +
                                             static_cast<std::size_t>(x));
    at[0] = byteOf(b);
    at[1] = byteOf(g);
    at[2] = byteOf(r);
    at[3] = static_cast<std::uint8_t>(spare);
}

std::string instanceName(const PictureRun& run, std::size_t instance) {
    std::string name = run.name;
    if (run.instances.size() > 1) {
        name += '/';
        name += std::to_string(instance);
    }
    return name;
}

// Entry i belongs to run.instances[i]; both drivers index by that position.
std::vector<RunHashes> namedHashes(const PictureRun& run) {
    std::vector<RunHashes> hashes;
    for (std::size_t i = 0; i < run.instances.size(); ++i) hashes.push_back({instanceName(run, i), {}, {}});
    return hashes;
}

// The memory rows of a bottom-up frame of the picture, in our host library's layout.
host::Frame hostFrameOf(const avs::Picture& p) {
    // Copied row by row because the frame's pitch can exceed 4 * w: at w = 37 a row holds 148
    // bytes but the pitch is 160.
    host::Frame frame = host::Frame::blank(p.w, p.h);
    const avs::Picture rows = avs::upsideDown(p);
    const std::size_t rowBytes = 4 * static_cast<std::size_t>(p.w);
    for (std::int32_t y = 0; y < p.h; ++y) {
        std::memcpy(frame.row(y), rows.bytes.data() + static_cast<std::size_t>(y) * rowBytes, rowBytes);
    }
    return frame;
}

// Varies by frame and instance, so output that depended on padding would show up as a changed
// hash. The offset keeps it apart from seed ... seed + 5, which picture() uses.
std::uint64_t paddingSeed(const PictureRun& run, int frame, std::size_t instance) {
    return hashOf(run.seed + 0xAD, frame, static_cast<std::int64_t>(instance));
}

}  // namespace

// Depends on its arguments alone, so a seek or a lone instance gets exactly the same frame t
// again. Later layers overwrite earlier ones: background, block, specks.
avs::Picture picture(std::int32_t w, std::int32_t h, std::uint64_t seed, int t) {
    avs::Picture p{w, h,
                   std::vector<std::uint8_t>(4 * static_cast<std::size_t>(w) * static_cast<std::size_t>(h))};
    for (std::int32_t y = 0; y < h; ++y) {
        for (std::int32_t x = 0; x < w; ++x) {
            // The grain is hashed without t, which keeps it still from frame to frame; only `n`
            // below changes with time.
            const int base = 70 + y * 100 / h + static_cast<int>(hashBelow(24, seed, x, y));
            // One hash serves all four bytes, shifted by 8 bits for each; n % 5 - 2 gives -2 ...
            // 2.
            const std::uint64_t n = hashOf(seed + 1, t, x, y);
            put(p, x, y, base + static_cast<int>(n % 5) - 2 + (x * 3) % 16,
                base + static_cast<int>((n >> 8) % 5) - 2, base + static_cast<int>((n >> 16) % 5) - 2,
                static_cast<unsigned>(n >> 24) & 0xFF);
        }
    }
    // The block enters from the left: at t = 0 it covers x = -8 ... -4 and is wholly clipped, and
    // its first column shows at t = 4.
    for (std::int32_t dy = 0; dy < 4; ++dy) {
        for (std::int32_t dx = 0; dx < 5; ++dx) put(p, t - 8 + dx, t / 2 + dy, 210, 70, 40, 0x33);
    }
    if (t % 3 == 2) {
        // At least one speck even on tiny pictures: 7 x 5 gives 0, raised to 1; 48 x 36 gives 11;
        // 160 x 120 gives 128, cut to 12.
        const int specks = std::clamp(w * h / 150, 1, 12);
        for (int i = 0; i < specks; ++i) {
            const auto x = static_cast<std::int32_t>(hashBelow(static_cast<unsigned>(w), seed + 2, t, i));
            const auto y = static_cast<std::int32_t>(hashBelow(static_cast<unsigned>(h), seed + 3, t, i));
            const int level = i % 2 == 0 ? 15 + static_cast<int>(hashBelow(15, seed + 4, t, i))
                                         : 235 + static_cast<int>(hashBelow(15, seed + 4, t, i));
            const int size = 1 + static_cast<int>(hashBelow(2, seed + 5, t, i));
            for (int d = 0; d < size; ++d) put(p, x + d, y, level, level, level, 0x5A);
        }
    }
    return p;
}

const std::vector<PictureRun>& pictureRuns() {
    static const std::vector<PictureRun> runs{
        // No script call: the defaults of a fresh instance.
        {"defaults-160x120", 160, 120, 0x1600, {{}}, {{0, 23, 0}}},
        // The frame size of the measurement in AviSynth+ x64 (pitch 1344), with a negative int.
        {"script-321x239", 321, 239, 0x3210, {{10, -256, 180, 8, 20, 5, 0}}, {{0, 15, 0}}},
        {"odd-37x23", 37, 23, 0x3723, {{8, 80, 170, 6, 20, 5, 0}}, {{0, 23, 0}}},
        {"odd-7x5", 7, 5, 0x0705, {{}}, {{0, 19, 0}}},
        {"odd-3x1", 3, 1, 0x0301, {{}}, {{0, 15, 0}}},
        {"odd-1x3", 1, 3, 0x0103, {{12, 64, 192, 12, 48, 5, 1}}, {{0, 15, 0}}},
        {"odd-1x1", 1, 1, 0x0101, {{}}, {{0, 15, 0}}},
        // Two seeks, each started again with a preroll as long as the filter's history.
        {"restarts-64x48", 64, 48, 0x6448, {{}}, {{0, 11, 0}, {4, 19, historyDepth}, {12, 29, historyDepth}}},
        {"two-instances-48x36", 48, 36, 0x4836, {{}, {6, 40, 200, 4, 10, 6, 0}}, {{0, 23, 0}}},
    };
    return runs;
}

// GoogleTest accepts only letters, digits and underscores here and needs distinct names, so two
// runs must not differ in punctuation alone. The cast matters because isalnum is undefined for
// negative char values.
std::string testNameOf(const PictureRun& run) {
    std::string name = run.name;
    for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in PictureRun's namespace.
void PrintTo(const PictureRun& run, std::ostream* out) { *out << run.name; }

std::string configLine(const std::vector<std::int32_t>& config) {
    std::string line = "Config(";
    for (std::size_t i = 0; i < config.size(); ++i) {
        if (i > 0) line += ',';
        line += std::to_string(config[i]);
    }
    line += ')';
    return line;
}

// Starting at frame 0 makes output index equal frame number, which the seek comparison relies on.
// For segments ending at 11, 19 and 29 the result is one segment 0 ... 29.
std::vector<PictureRun> alone(const PictureRun& run) {
    int last = 0;
    for (const Segment& s : run.segments) last = std::max(last, s.last);
    std::vector<PictureRun> runs;
    for (const std::vector<std::int32_t>& config : run.instances) {
        runs.push_back({run.name, run.w, run.h, run.seed, {config}, {{0, last, 0}}});
    }
    return runs;
}

std::vector<RunHashes> throughAvisynthHost(const PictureRun& run, const std::string& modulePath) {
    // Declared before the instances, so it is destroyed after them: they hold a reference to it.
    avs::Module module(modulePath);
    std::vector<std::unique_ptr<avs::Instance>> instances;
    for (const std::vector<std::int32_t>& config : run.instances) {
        instances.push_back(std::make_unique<avs::Instance>(module, config));
    }
    std::vector<RunHashes> hashes = namedHashes(run);
    for (const Segment& segment : run.segments) {
        // The same instances are started again for each segment, so what one keeps beyond end()
        // would carry over into the next.
        for (auto& instance : instances) instance->start(run.w, run.h);
        for (int t = segment.first; t <= segment.last; ++t) {
            const avs::Picture shown = picture(run.w, run.h, run.seed, t);
            for (std::size_t i = 0; i < instances.size(); ++i) {
                avs::Frame in(shown, paddingSeed(run, t, i));
                avs::Frame out(run.w, run.h, paddingSeed(run, t, i) + 1);
                instances[i]->run(in, out);
                // Hashed after the call, so a filter that wrote into its input's pixels would
                // change this hash too.
                hashes[i].inputs.push_back(pixelRowsHash(in.data(), run.w, run.h, in.pitch()));
                hashes[i].outputs.push_back(pixelRowsHash(out.data(), run.w, run.h, out.pitch()));
            }
        }
        for (auto& instance : instances) instance->end();
    }
    return hashes;
}

std::vector<RunHashes> throughHostLibrary(const PictureRun& run, const std::string& modulePath,
                                          RowsHash hash) {
    host::Module module(modulePath);
    std::vector<std::unique_ptr<host::Instance>> instances;
    for (const std::vector<std::int32_t>& config : run.instances) {
        instances.push_back(std::make_unique<host::Instance>(module));
        // An empty list means no script call at all, leaving the fresh instance's defaults, rather
        // than an empty "Config()".
        if (!config.empty()) instances.back()->replayScript(configLine(config));
    }
    std::vector<RunHashes> hashes = namedHashes(run);
    // Shared by every call of every instance, so each output must be hashed before the next run.
    host::Frame out;
    for (const Segment& segment : run.segments) {
        for (auto& instance : instances) instance->start(run.w, run.h);
        for (int t = segment.first; t <= segment.last; ++t) {
            const host::Frame in = hostFrameOf(picture(run.w, run.h, run.seed, t));
            for (std::size_t i = 0; i < instances.size(); ++i) {
                instances[i]->run(in, out);
                hashes[i].inputs.push_back(hash(in.bytes.data(), in.w, in.h, in.pitch));
                hashes[i].outputs.push_back(hash(out.bytes.data(), out.w, out.h, out.pitch));
            }
        }
        for (auto& instance : instances) instance->end();
    }
    return hashes;
}

// The header's extern declaration gives this const object external linkage; without it the tests
// could not link to it.
const TableFile pictureTableFile{"the native picture-run test", "FLIMMERS_PICTURE_TABLE", "picture_runs.h",
                                 "tests/avisynth_host/picture_runs.h", "pictureRunTable"};

}  // namespace scenes
