// Engine rules the architecture notes state that nothing else pins down: a zero scaled wait started in a
// per-frame step lasts one frame, a behaviour that disables itself in its first-frame step is never
// stepped, and engine() without an engine says so before it aborts.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/engine.h"

using namespace cf;

namespace {

constexpr double kDt = 1.0 / 60.0;

// Starts one sequence with a zero scaled wait from its per-frame step and notes the frames it ran in.
class ZeroWaiter : public Behaviour {
  public:
    CF_COMPONENT(ZeroWaiter);
    uint64_t startedIn = 0, resumedIn = 0;
    void update() override {
        if (startedIn != 0) return;
        startedIn = time().frameCount;
        startSequence(*this, waitZero());
    }

  private:
    Seq waitZero() {
        co_await waitSeconds(0.0);
        resumedIn = time().frameCount;
    }
};

// Disables itself in its first-frame step; counts the per-frame steps it gets anyway.
class SelfDisabler : public Behaviour {
  public:
    CF_COMPONENT(SelfDisabler);
    int steps = 0;
    void start() override { setEnabled(false); }
    void fixedUpdate() override { ++steps; }
    void update() override { ++steps; }
    void lateUpdate() override { ++steps; }
};

TEST(EngineRules, AZeroScaledWaitStartedInAPerFrameStepLastsOneFrame) {
    Engine engine;
    Entity& e = engine.createEntity("Waiter");
    auto& w = e.add<ZeroWaiter>();
    engine.spawn(e);
    for (int i = 0; i < 4; ++i) engine.frame(kDt);
    ASSERT_NE(w.startedIn, 0u);
    EXPECT_EQ(w.resumedIn, w.startedIn + 1) << "neither in the same frame nor later than the next";
}

TEST(EngineRules, ABehaviourThatDisablesItselfInItsFirstFrameStepIsNeverStepped) {
    Engine engine;
    Entity& e = engine.createEntity("Quitter");
    auto& q = e.add<SelfDisabler>();
    engine.spawn(e);
    for (int i = 0; i < 10; ++i) engine.frame(0.05);  // long frames: physics steps run too
    EXPECT_FALSE(q.enabled());
    EXPECT_EQ(q.steps, 0);
}

TEST(EngineRulesDeathTest, EngineWithoutAnEngineSaysSoOnStderrBeforeAborting) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH((void)engine(), "engine\\(\\) was called with no engine running");
}

}  // namespace
