// Time of one runProc call on three kinds of content at two frame sizes, next to the memory floor:
// the least whole-frame traffic any implementation of the filter must do per frame. Every case
// reports the frame's bytes (h * pitch) as bytes processed, so bytes per second compare directly.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/scene_feed.h"

namespace {

void setFrameBytes(benchmark::State& state, const host::Frame& frame) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * frame.h * frame.pitch);
}

void engineCall(benchmark::State& state, bench::Scene scene) {
    const auto w = static_cast<std::int32_t>(state.range(0));
    const auto h = static_cast<std::int32_t>(state.range(1));
    bench::SceneFeed feed(scene, w, h);
    if (!feed.started()) {
        state.SkipWithError("startProc refused the frame size");
        return;
    }
    for (auto _ : state) {
        feed.feedNext();
        benchmark::ClobberMemory();
    }
    setFrameBytes(state, feed.firstFrame());
}

// Output written from the delayed frame, the input kept, the history read and rewritten once (here
// as its ageing), each as one plain block operation over the whole frame.
void memoryFloor(benchmark::State& state) {
    const auto w = static_cast<std::int32_t>(state.range(0));
    const auto h = static_cast<std::int32_t>(state.range(1));
    host::Frame source = host::Frame::blank(w, h);
    host::Frame output = host::Frame::blank(w, h);
    const std::size_t bytes = source.bytes.size();
    std::vector<std::uint8_t> kept(bytes, 1), delayed(bytes, 2), history(2 * bytes, 3);
    for (auto _ : state) {
        std::memcpy(output.bytes.data(), delayed.data(), bytes);
        std::memcpy(kept.data(), source.bytes.data(), bytes);
        std::memmove(history.data(), history.data() + 1, 2 * bytes - 1);
        benchmark::ClobberMemory();
    }
    setFrameBytes(state, source);
}

// The same, reading the source from a cycle of as many frames as the engine is fed, in turn, as the
// engine reads its scenes: where the whole floor fits in the cache (720x576) the floor above keeps
// its one source there, while the engine fetches each of its sources from memory.
void memoryFloorOfCycle(benchmark::State& state) {
    const auto w = static_cast<std::int32_t>(state.range(0));
    const auto h = static_cast<std::int32_t>(state.range(1));
    std::vector<host::Frame> sources;
    for (int i = 0; i < bench::cycleFrames; ++i) sources.push_back(host::Frame::blank(w, h));
    host::Frame output = host::Frame::blank(w, h);
    const std::size_t bytes = output.bytes.size();
    std::vector<std::uint8_t> kept(bytes, 1), delayed(bytes, 2), history(2 * bytes, 3);
    std::size_t next = 0;
    for (auto _ : state) {
        std::memcpy(output.bytes.data(), delayed.data(), bytes);
        std::memcpy(kept.data(), sources[next].bytes.data(), bytes);
        std::memmove(history.data(), history.data() + 1, 2 * bytes - 1);
        next = (next + 1) % sources.size();
        benchmark::ClobberMemory();
    }
    setFrameBytes(state, output);
}

void frameSizes(benchmark::internal::Benchmark* b) {
    b->Args({720, 576})->Args({1920, 1080})->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(memoryFloor)->Apply(frameSizes);
BENCHMARK(memoryFloorOfCycle)->Apply(frameSizes);
BENCHMARK_CAPTURE(engineCall, still, bench::Scene::still)->Apply(frameSizes);
BENCHMARK_CAPTURE(engineCall, moving, bench::Scene::moving)->Apply(frameSizes);
BENCHMARK_CAPTURE(engineCall, specks, bench::Scene::specks)->Apply(frameSizes);

}  // namespace

BENCHMARK_MAIN();
