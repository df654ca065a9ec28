// A plain timing program that builds for every target, so the 32-bit Windows build can be timed
// under Wine next to the native one: for each scene and frame size, the best of several rounds of
// runProc calls, in milliseconds per frame.
// Usage: bench_frames [rounds] [calls per round] [plain|sse2|avx2|auto] [still|moving|specks|all]
//                     [720x576|1920x1080|all]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/scene_feed.h"
#include "engine/kernels.h"

namespace {

double bestMillisecondsPerFrame(bench::Scene scene, std::int32_t w, std::int32_t h, int rounds, int calls,
                                std::uint8_t cpuRequest) {
    bench::SceneFeed feed(scene, w, h, cpuRequest);
    if (!feed.started()) return -1;
    double best = 1e30;
    for (int r = 0; r < rounds; ++r) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < calls; ++i) feed.feedNext();
        const std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - start;
        best = std::min(best, spent.count() / calls);
    }
    return best;
}

// An optional argument that picks one of several names; absent or "all" picks every one.
bool picked(int argc, char** argv, int index, const std::string& name) {
    return argc <= index || std::strcmp(argv[index], "all") == 0 || name == argv[index];
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const int calls = argc > 2 ? std::max(1, std::atoi(argv[2])) : 20;
    const std::uint8_t cpuRequest = argc > 3 ? cpuRequestNamed(argv[3]) : cpuAuto;
    std::printf("kernels: %s\n", nameOf(chooseCpuLevel(cpuRequest)));
    const std::int32_t sizes[][2] = {{720, 576}, {1920, 1080}};
    for (const bench::Scene scene : {bench::Scene::still, bench::Scene::moving, bench::Scene::specks}) {
        if (!picked(argc, argv, 4, bench::nameOf(scene))) continue;
        for (const auto& size : sizes) {
            if (!picked(argc, argv, 5, std::to_string(size[0]) + "x" + std::to_string(size[1]))) continue;
            const double ms = bestMillisecondsPerFrame(scene, size[0], size[1], rounds, calls, cpuRequest);
            std::printf("%-7s %4dx%-4d %8.3f ms/frame\n", bench::nameOf(scene), static_cast<int>(size[0]),
                        static_cast<int>(size[1]), ms);
        }
    }
    return 0;
}
