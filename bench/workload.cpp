// The frame workload through the real engine, for the side-by-side comparison with other engines:
//   cinder_workload M FRAMES N STAGGER PERIOD
// prints one line: RESULT {json}
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/engine.h"
#include "workload_scene.h"

int main(int argc, char** argv) {
    const int m = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int frames = argc > 2 ? std::max(1, std::atoi(argv[2])) : 600;
    const int n = argc > 3 ? std::atoi(argv[3]) : 0;
    const int stagger = argc > 4 ? std::atoi(argv[4]) : 1;
    const double period = argc > 5 ? std::atof(argv[5]) : 0.25;
    constexpr double kDt = 1.0 / 60.0;
    using Clock = std::chrono::steady_clock;
    auto us = [](Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); };

    const auto t0 = Clock::now();
    cf::Engine engine;
    std::vector<cfbench::Actor*> actors;
    std::vector<cfbench::Looper*> loopers;
    cfbench::buildWorkload(engine, n, m, stagger != 0, period, &actors, &loopers);
    engine.frame(kDt);  // first-frame steps start every sequence (runs each to its first wait)
    const double setupUs = us(Clock::now() - t0);
    long resumesBefore = 0;
    for (auto* l : loopers) resumesBefore += l->a;

    std::vector<double> frameUs(static_cast<size_t>(frames));
    const auto loopStart = Clock::now();
    auto last = loopStart;
    for (int f = 0; f < frames; ++f) {
        engine.frame(kDt);
        const auto t = Clock::now();
        frameUs[size_t(f)] = us(t - last);
        last = t;
    }
    const double loopUs = us(Clock::now() - loopStart);

    // Each resume after the first wait saves once; the first-delay wake is one more resume per sequence
    // that had a delay and reached it.
    long saves = 0;
    for (auto* l : loopers) saves += l->a;
    long resumes = saves - resumesBefore;
    for (auto* l : loopers) {
        if (l->firstDelay > 0 && l->a > 0) ++resumes;
    }
    double checksum = 0;
    for (auto* l : loopers) checksum += double(l->a);
    for (auto* a : actors) checksum += a->acc;

    std::vector<double> steady(frameUs.begin() + std::min(30, frames), frameUs.end());
    std::vector<double> sorted = frameUs;
    std::sort(sorted.begin(), sorted.end());
    std::sort(steady.begin(), steady.end());
    std::printf(
        "RESULT {\"engine\":\"cinderfront\",\"m\":%d,\"n\":%d,\"frames\":%d,\"stagger\":%d,\"period\":%g,"
        "\"setup_ms\":%.3f,\"loop_ms\":%.3f,\"frame_mean_us\":%.2f,\"frame_p50_us\":%.2f,\"steady_p99_us\":%."
        "2f,"
        "\"steady_max_us\":%.2f,\"resumes\":%ld,\"ns_per_resume_all_in\":%.2f,\"physics_steps\":%llu,"
        "\"checksum\":%.6g}\n",
        m, n, frames, stagger, period, setupUs / 1e3, loopUs / 1e3, loopUs / frames,
        sorted[size_t(frames / 2)], steady.empty() ? 0.0 : steady[size_t(double(steady.size()) * 0.99)],
        steady.empty() ? 0.0 : steady.back(), resumes, resumes ? loopUs * 1e3 / double(resumes) : 0.0,
        static_cast<unsigned long long>(engine.time().physicsSteps), checksum);
    return 0;
}
