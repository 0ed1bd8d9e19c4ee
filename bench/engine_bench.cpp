// Per-frame cost of behaviours and of timed sequences in whole engine frames.
#include <benchmark/benchmark.h>

#include "platform/engine.h"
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

}  // namespace
