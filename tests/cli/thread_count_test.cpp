// A video's run converts, compares and builds its pictures on a thread per core, and its codecs
// take as many threads: the output pictures, the statistics and the comparison image are the same
// on one core as on all of them, with lag compensation and without (where the first inputs are
// shown by two outputs each), on pictures of several bands of rows that the filter changes.
#include <gtest/gtest.h>
#include <sched.h>

#include <random>

extern "C" {
#include <libavutil/pixdesc.h>
}

#include "flimmers_process.h"
#include "temp_dir.h"
#include "test_media.h"

namespace cli_test {
namespace {

constexpr std::int32_t width = 96;
constexpr std::int32_t height = 70;  // four bands of 16 rows and part of a fifth

// A steady picture with grain that changes every frame (the filter denoises it) and bright specks
// of one frame (it repairs them).
std::vector<host::Frame> grainWithSpecks() {
    std::mt19937 random(29);
    std::vector<host::Frame> frames;
    for (int f = 0; f < 12; ++f) {
        host::Frame frame = host::Frame::blank(width, height);
        for (std::int32_t y = 0; y < height; ++y) {
            for (std::int32_t x = 0; x < width; ++x) {
                std::uint8_t* pixel = frame.row(y) + 4 * x;
                const int level = 70 + (x * 7 + y * 3) % 60 + static_cast<int>(random() % 3);
                pixel[0] = static_cast<std::uint8_t>(level);
                pixel[1] = static_cast<std::uint8_t>(level + 10);
                pixel[2] = static_cast<std::uint8_t>(level + 5);
            }
        }
        for (int speck = 0; f >= 3 && f < 9 && speck < 4; ++speck) {
            const auto x0 = static_cast<std::int32_t>(random() % (width - 3));
            const auto y0 = static_cast<std::int32_t>(random() % (height - 3));
            for (std::int32_t y = y0; y < y0 + 2; ++y) {
                for (std::int32_t x = x0; x < x0 + 2; ++x) std::fill_n(frame.row(y) + 4 * x, 3, 235);
            }
        }
        frames.push_back(std::move(frame));
    }
    return frames;
}

// While it lives, the calling thread, and every process it starts, runs on its first core alone.
class OneCore {
public:
    OneCore() {
        sched_getaffinity(0, sizeof all_, &all_);
        cpu_set_t one;
        CPU_ZERO(&one);
        for (std::size_t cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (CPU_ISSET(cpu, &all_)) {
                CPU_SET(cpu, &one);
                break;
            }
        }
        sched_setaffinity(0, sizeof one, &one);
    }
    ~OneCore() { sched_setaffinity(0, sizeof all_, &all_); }
    OneCore(const OneCore&) = delete;
    OneCore& operator=(const OneCore&) = delete;

    static int available() {
        cpu_set_t cpus;
        return sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 1;
    }

private:
    cpu_set_t all_{};
};

struct ThreadCase {
    AVPixelFormat format;
    bool compensateLag;
};

class ThreadCount : public ::testing::TestWithParam<ThreadCase> {};

TEST_P(ThreadCount, GivesTheSameRunOnOneCoreAsOnAll) {
    if (OneCore::available() < 2) GTEST_SKIP() << "this machine gives the test one core only";
    TempDir dir;
    const std::string input = dir / "in.mkv";
    writeClip(input, ClipRecipe(grainWithSpecks(), GetParam().format));

    struct Outcome {
        std::vector<PictureSamples> pictures;
        std::string stats;
        std::string comparison;
    };
    const auto runOn = [&](const std::string& name) {
        std::vector<std::string> args{"-q",        "--stats", dir / (name + ".csv"),
                                      "--compare", "5",       dir / (name + ".png")};
        if (!GetParam().compensateLag) args.push_back("--no-lag-compensation");
        args.push_back(input);
        args.push_back(dir / (name + ".mkv"));
        const ProcessResult run = runFlimmers(args);
        EXPECT_EQ(run.status, 0) << run.err;
        return Outcome{readClip(dir / (name + ".mkv")).pictures, readFile(dir / (name + ".csv")),
                       readFile(dir / (name + ".png"))};
    };
    const Outcome all = runOn("all");
    const Outcome one = [&] {
        const OneCore pinned;
        return runOn("one");
    }();

    const std::vector<PictureSamples> inputs = readClip(input).pictures;
    ASSERT_EQ(all.pictures.size(), inputs.size());
    ASSERT_EQ(one.pictures.size(), inputs.size());
    int changed = 0;
    for (std::size_t f = 0; f < inputs.size(); ++f) {
        EXPECT_EQ(one.pictures[f].components, all.pictures[f].components) << "frame " << f;
        if (all.pictures[f].components != inputs[f].components) ++changed;
    }
    EXPECT_GT(changed, 6) << "the filter changes most frames";
    EXPECT_EQ(one.stats, all.stats);
    EXPECT_FALSE(all.comparison.empty());
    EXPECT_EQ(one.comparison, all.comparison);
}

INSTANTIATE_TEST_SUITE_P(Runs, ThreadCount,
                         ::testing::Values(ThreadCase{AV_PIX_FMT_YUV420P, true},
                                           ThreadCase{AV_PIX_FMT_YUV422P10LE, true},
                                           ThreadCase{AV_PIX_FMT_YUV420P, false},
                                           ThreadCase{AV_PIX_FMT_YUV422P10LE, false}),
                         [](const ::testing::TestParamInfo<ThreadCase>& param) {
                             return std::string(av_get_pix_fmt_name(param.param.format)) +
                                    (param.param.compensateLag ? "" : "_no_lag_compensation");
                         });

}  // namespace
}  // namespace cli_test
