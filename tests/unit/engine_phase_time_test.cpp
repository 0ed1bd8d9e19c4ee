// The frame's time split by phase: nothing is kept until timing is turned on, and then the time a
// behaviour's step takes lands in that step's phase.
#include <gtest/gtest.h>

#include <chrono>
#include <numeric>

#include "platform/engine.h"

using namespace cf;

namespace {

// Spends about a millisecond in its per-frame step.
class Busy : public Behaviour {
  public:
    CF_COMPONENT(Busy);
    void update() override {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1);
        while (std::chrono::steady_clock::now() < until) {
        }
    }
};

TEST(EnginePhases, TimeGoesToThePhaseThatSpentItOnlyWhileTimingIsOn) {
    Engine engine;
    Entity& e = engine.createEntity("Busy");
    e.add<Busy>();
    engine.spawn(e);
    engine.run(1.0 / 60, 3);
    const auto& t = engine.phaseSeconds();
    EXPECT_EQ(std::accumulate(t.begin(), t.end(), 0.0), 0.0);
    engine.timePhases(true);
    engine.run(1.0 / 60, 5 * Engine::kPhaseSample);
    // One frame in kPhaseSample is timed and counts for all: at least a millisecond a frame in the update
    // step, none of it in the late step's.
    EXPECT_GE(t[Engine::kPhaseUpdate], 0.005 * Engine::kPhaseSample);
    EXPECT_LT(t[Engine::kPhaseLate], t[Engine::kPhaseUpdate]);
    EXPECT_STREQ(Engine::phaseName(Engine::kPhaseUpdate), "update");
}

}  // namespace
