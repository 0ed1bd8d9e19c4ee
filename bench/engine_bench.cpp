// Per-frame cost of behaviours and of timed sequences in whole engine frames.
#include <benchmark/benchmark.h>

#include <chrono>

#include "platform/engine.h"
#include "platform/physics.h"
#include "workload_scene.h"

namespace {

constexpr double kDt = 1.0 / 60.0;

// (a) One frame of N behaviours, each with a small per-frame step.
void BM_BehaviourFrame(benchmark::State& state) {
    const int n = int(state.range(0));
    cf::Engine engine;
    cfbench::buildWorkload(engine, n, 0, false, 0.25);
    engine.frame(kDt);
    for (auto _ : state) engine.frame(kDt);
    // Seconds per behaviour step, shown with an SI prefix (n = nanoseconds).
    state.counters["per_behaviour"] = benchmark::Counter(
        double(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BehaviourFrame)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// (b) One frame of M sequences looping "wait 0.25 s scaled, write a value", spread over 15 frames.
void BM_SequenceFrame(benchmark::State& state) {
    const int m = int(state.range(0));
    cf::Engine engine;
    std::vector<cfbench::Looper*> loopers;
    cfbench::buildWorkload(engine, 0, m, true, 0.25, nullptr, &loopers);
    engine.frame(kDt);
    long before = 0;
    for (auto* l : loopers) before += l->a;
    for (auto _ : state) engine.frame(kDt);
    long after = 0;
    for (auto* l : loopers) after += l->a;
    const double resumes = double(after - before);
    state.counters["resumes_per_frame"] = resumes / double(state.iterations());
    state.counters["per_resume"] =
        benchmark::Counter(resumes, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SequenceFrame)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// (c) A scene of N static box colliders (a grid of crates and walls): the load builds them, so the first
// physics step after it has nothing left to build. Reports the load, the first frame and the unload (the
// load of an empty scene after it) apart.
void BM_StaticColliderScene(benchmark::State& state) {
    const int n = int(state.range(0));
    using Clock = std::chrono::steady_clock;
    double loadUs = 0, firstUs = 0, unloadUs = 0;
    for (auto _ : state) {
        cf::Engine engine;
        engine.addSystem<cf::PhysicsWorld>();
        engine.setScene(
            1, std::make_unique<cf::CodeScene>("grid", [n](cf::Engine& e, std::vector<cf::Entity*>& roots) {
                cf::Entity& root = e.createEntity("Grid");
                for (int i = 0; i < n; ++i) {
                    cf::Entity& box = e.createEntity("Box", &root);
                    box.setLocalPosition({float(i % 100) * 2.0f, 0.5f, float(i / 100) * 2.0f});
                    box.add<cf::BoxCollider>();
                }
                roots.push_back(&root);
            }));
        engine.setScene(
            2, std::make_unique<cf::CodeScene>("empty", [](cf::Engine&, std::vector<cf::Entity*>&) {}));
        const auto t0 = Clock::now();
        engine.loadSceneNow(1);
        const auto t1 = Clock::now();
        engine.frame(0.02);
        const auto t2 = Clock::now();
        engine.loadSceneNow(2);
        const auto t3 = Clock::now();
        loadUs += std::chrono::duration<double, std::micro>(t1 - t0).count();
        firstUs += std::chrono::duration<double, std::micro>(t2 - t1).count();
        unloadUs += std::chrono::duration<double, std::micro>(t3 - t2).count();
    }
    state.counters["load_us"] = loadUs / double(state.iterations());
    state.counters["first_frame_us"] = firstUs / double(state.iterations());
    state.counters["unload_us"] = unloadUs / double(state.iterations());
}
BENCHMARK(BM_StaticColliderScene)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
