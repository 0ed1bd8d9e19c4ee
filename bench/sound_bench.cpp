// The desktop's audio update with 64 audible sources: a fight's worth of looping world sources on
// characters (capsules) among 40 walls and 200 crates, the listener on a moving player; each frame the
// voices are placed around the listener and a quarter of them cast their occlusion ray. Prints the time of
// Sound::update() per frame (the mix itself is OpenAL's work, on its own thread with a sound card).
// Run it pinned to one core: taskset -c 3 build/release/bench/cinder_sound_bench
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "platform/audio.h"
#include "platform/desktop/sound.h"
#include "platform/engine.h"
#include "platform/entity.h"
#include "platform/log.h"
#include "platform/physics.h"

using namespace cf;

namespace {

// Each round builds a new engine, physics world and sound object, lets the scene settle, then
// times only the audio update across the measured frames. Every frame moves the player and the
// sources, advances the engine, times the update and then pulls that frame's mix, in that order,
// so the update works on current positions. A round is reduced to its median, and the last line
// printed is the median of those.
constexpr int kSources = 64;
constexpr int kWarmup = 120;
constexpr int kFrames = 3000;
constexpr int kRounds = 5;
constexpr double kDt = 1.0 / 60.0;

// The boxes stand on y = 0 because each centre is half its height up: a crate of height 1 sits at
// 0.5, a wall of height 4 at 2, and the ground, 1 thick at -0.5, has its top at 0.
void box(Engine& e, const char* name, glm::vec3 at, glm::vec3 size) {
    Entity& b = e.createEntity(name);
    b.setPosition(at);
    b.add<BoxCollider>().size = size;
    e.spawn(b);
}

}  // namespace

int main() {
    setLogToStderr(false);
    std::vector<double> medians;
    for (int round = 0; round < kRounds; ++round) {
        Engine engine;
        engine.addSystem<PhysicsWorld>();
        // The seed depends only on the round number, so a given build repeats the same five
        // layouts on each run.
        std::mt19937 rng(uint32_t(round + 1));
        std::uniform_real_distribution<float> u(-60, 60);
        box(engine, "Ground", {0, -0.5f, 0}, {200, 1, 200});
        for (int i = 0; i < 40; ++i) box(engine, "Wall", {u(rng), 2, u(rng)}, {8, 4, 0.4f});
        for (int i = 0; i < 200; ++i) box(engine, "Crate", {u(rng), 0.5f, u(rng)}, {1, 1, 1});
        Entity& player = engine.createEntity("Player");
        player.add<CapsuleCollider>();
        Entity& eye = engine.createEntity("Camera", &player);
        eye.setLocalPosition({0, 1.6f, 0});
        eye.add<AudioListener>();
        engine.spawn(player);
        desktop::Sound::Options o;
        // A loopback device mixes only when asked and hands the samples to the caller, so no sound
        // card is needed.
        o.device = desktop::Sound::Device::Loopback;
        desktop::Sound sound(CINDER_CONTENT_DIR, o);
        if (!sound.open()) {
            std::fprintf(stderr, "cinder_sound_bench: no OpenAL loopback device\n");
            return 1;
        }
        std::vector<Entity*> npcs;
        for (int i = 0; i < kSources; ++i) {
            Entity& npc = engine.createEntity("Soldier");
            npc.setPosition({u(rng), 0, u(rng)});
            npc.add<CapsuleCollider>();
            Entity& gun = engine.createEntity("Gun", &npc);
            gun.setLocalPosition({0, 1.4f, 0.3f});
            auto& s = gun.add<AudioSource>();
            s.clip = Asset{"clip", "enemyShot"};
            s.loop = true;
            s.spatialBlend = 1;
            engine.spawn(npc);
            npcs.push_back(&npc);
        }
        std::vector<double> times;
        // One frame of stereo samples: 44100 / 60 = 735 per channel, so 1470 floats.
        std::vector<float> mix(size_t(std::lround(kDt * 44100)) * 2);
        long rays = 0;
        int audible = 0;
        for (int f = 0; f < kWarmup + kFrames; ++f) {
            const float t = float(f * kDt);
            // A circle of radius 30 at 0.2 radians per second; the 3120 frames cover 52 seconds,
            // about 1.65 laps.
            player.setPosition({30 * std::cos(t * 0.2f), 0, 30 * std::sin(t * 0.2f)});
            player.setLocalEulerAngles({0, t * 20, 0});
            for (size_t i = 0; i < npcs.size(); ++i) {  // the fight moves
                glm::vec3 p = npcs[i]->position();
                // The index shifts the phase, so the soldiers don't sway in step.
                p.x += 0.05f * std::sin(t + float(i));
                npcs[i]->setPosition(p);
            }
            engine.frame(kDt);
            const auto a = std::chrono::steady_clock::now();
            sound.update();
            const auto b = std::chrono::steady_clock::now();
            // Mixing comes after the second clock reading, which keeps its cost out of the
            // measurement.
            sound.render(mix.data(), int(mix.size() / 2));
            if (f >= kWarmup) {
                times.push_back(std::chrono::duration<double, std::micro>(b - a).count());
                rays += sound.stats().occlusionRays;
                audible = std::max(audible, sound.stats().voices);
            }
        }
        std::sort(times.begin(), times.end());
        double mean = 0;
        for (double x : times) mean += x;
        mean /= double(times.size());
        const double median = times[times.size() / 2];
        // With 3000 sorted samples this is index 2970, leaving 29 slower frames above it.
        const double p99 = times[times.size() * 99 / 100];
        medians.push_back(median);
        std::printf(
            "round %d: %d audible sources, %.1f rays per frame; update per frame: median %.1f us, mean "
            "%.1f us, 99th percentile %.1f us\n",
            round + 1, audible, double(rays) / kFrames, median, mean, p99);
    }
    // Sorting puts the third of five medians in the middle, so one disturbed round can't set the
    // result.
    std::sort(medians.begin(), medians.end());
    std::printf(
        "audio update with %d audible sources: median of %d rounds %.1f us per frame (budget 200 us)\n",
        kSources, kRounds, medians[medians.size() / 2]);
    return 0;
}
