// Animation controllers (parameters, the record of fired triggers, declared parameter names) and keyframe
// animations (scaled-time playback and the events bound at their times).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/animation.h"
#include "platform/describe.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/trace.h"

using namespace cf;

namespace {

using V = std::vector<std::string>;
// Seconds per frame. At normal speed the scaled time in tenths equals the number of frames run,
// which is how the "@" numbers below can be read.
constexpr double kDt = 0.1;

// An animation-event target: notes what ran and when (in scaled seconds), and can stop the animation.
class AnimEventProbe : public Behaviour {
  public:
    CF_COMPONENT(AnimEventProbe);
    V calls;
    KeyframeAnimation* stopOnEvent = nullptr;
    void mark(std::string label) {
        // Rounded and not cut off, because sums of 0.1 are inexact: a time just below 0.3 still
        // gives "@3".
        calls.push_back(label + "@" + std::to_string(int(std::lround(cf::time().time * 10))));
        // Stops the clip from inside its own event, while it may have more events to run in the
        // same frame.
        if (stopOnEvent) stopOnEvent->stop();
    }
    void describe(Describer& d) override {
        Behaviour::describe(d);
        // Makes the method callable by name, which is how the bindings in the clips below reach
        // it.
        d.op("mark", &AnimEventProbe::mark);
    }
};

struct AnimationFixture : ::testing::Test {
    Trace trace{"", true};
    Engine engine;
    // Created but not spawned, so each test can add and set up its components before they are
    // enabled.
    Entity& e = engine.createEntity("Weapon");

    void SetUp() override { setLogToStderr(false); }
    void TearDown() override { setLogToStderr(true); }
    size_t logCount() const {
        size_t n = 0;
        // The comparison adds 1 for a log record and 0 for another kind.
        for (const auto& r : trace.records()) n += r.kind == "log";
        return n;
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) engine.frame(kDt);
    }
};

using AnimationControllerParams = AnimationFixture;
using KeyframeAnimationPlayback = AnimationFixture;

TEST_F(AnimationControllerParams, TriggersAreRecordedInTheOrderFiredAndTraceNothing) {
    auto& anim = e.add<AnimationController>();
    anim.setEnabled(false);  // fired on a disabled controller too: weapons switch while hidden
    engine.spawn(e);
    for (const char* t : {"Switch", "CamSwitch", "Switch", "Neutral"}) anim.setTrigger(t);
    EXPECT_EQ(anim.firedTriggers(), (V{"Switch", "CamSwitch", "Switch", "Neutral"}));
    EXPECT_TRUE(anim.isTriggerSet("Neutral"));
    // Whether a trigger is set and the record of what was fired are kept apart: a reset clears the
    // first and leaves the second at four entries.
    anim.resetTrigger("Neutral");
    EXPECT_FALSE(anim.isTriggerSet("Neutral"));
    EXPECT_EQ(anim.firedTriggers().size(), 4u);  // the record keeps what was fired
    EXPECT_TRUE(trace.records().empty());

    // Scenarios read the record as a list field, and may clear it.
    auto field = findField(anim, "firedTriggers");
    ASSERT_TRUE(field);
    const Value fired = field->get(field->target);
    // The typed access gives null for a value of another kind, so this has to hold before the
    // pointer is used below.
    ASSERT_NE(fired.as<ValueList>(), nullptr);
    EXPECT_EQ(fired.as<ValueList>()->size(), 4u);
    EXPECT_EQ(fired.as<ValueList>()->at(1), Value(std::string("CamSwitch")));
    // Writing through the field reaches the controller's own record, not a copy; here an empty
    // list clears it.
    EXPECT_TRUE(field->set(field->target, Value(ValueList{})));
    EXPECT_TRUE(anim.firedTriggers().empty());
}

TEST_F(AnimationControllerParams, ParametersByNameWithDefaultsForUnsetNames) {
    auto& anim = e.add<AnimationController>();
    engine.spawn(e);
    EXPECT_FALSE(anim.getBool("standUp"));
    EXPECT_EQ(anim.getFloat("Speed"), 0.0f);
    EXPECT_EQ(anim.getInteger("State"), 0);

    EXPECT_EQ(callOperation(anim, "setBool", {Value(std::string("standUp")), Value(true)}), "");
    anim.setFloat("Speed", 2.5f);
    anim.setInteger("State", 3);
    Value b;
    // The last argument receives what the operation returns, so this reads back through the
    // by-name route what was set by it.
    EXPECT_EQ(callOperation(anim, "getBool", {Value(std::string("standUp"))}, &b), "");
    EXPECT_EQ(b, Value(true));
    EXPECT_EQ(anim.getFloat("Speed"), 2.5f);
    EXPECT_EQ(anim.getInteger("State"), 3);
    // Kinds are separate: a bool named like a trigger is not a trigger.
    EXPECT_FALSE(anim.isTriggerSet("standUp"));
}

TEST_F(AnimationControllerParams, DeclaredParametersRefuseOtherNamesWithALogLine) {
    auto& anim = e.add<AnimationController>();
    // Once names are declared, only these are accepted, and case counts. With the list left empty,
    // as in the tests above, any name may be set.
    anim.parameters = {"walk", "jump", "idle", "Ready"};
    engine.spawn(e);
    anim.setBool("walk", true);
    anim.setBool("Walk", true);  // a typo
    anim.setTrigger("Ready");
    anim.setTrigger("Raedy");
    EXPECT_TRUE(anim.getBool("walk"));
    EXPECT_FALSE(anim.getBool("Walk"));
    EXPECT_EQ(anim.firedTriggers(), V{"Ready"});
    // One line each for "Walk" and "Raedy". Reading the undeclared "Walk" above gave false and
    // logged nothing.
    EXPECT_EQ(logCount(), 2u);
}

TEST_F(KeyframeAnimationPlayback, EventsRunAtTheirTimesInScaledTimeAndTheClipEnds) {
    auto& probe = e.add<AnimEventProbe>();
    auto& clip = e.add<KeyframeAnimation>();
    clip.length = 0.5f;
    // Events and times are matched by position in their two lists.
    clip.events.list = {Binding{Ref<Component>(&probe), "mark", Value(std::string("start"))},
                        Binding{Ref<Component>(&probe), "mark", Value(std::string("mid"))},
                        Binding{Ref<Component>(&probe), "mark", Value(std::string("end"))}};
    clip.eventTimes = {0.0f, 0.25f};  // the third has no time: it runs at the end
    engine.spawn(e);
    // Moves the engine's time off zero before play, so that clip time and engine time differ by
    // 0.1 and cannot be mistaken for each other.
    engine.frame(kDt);  // t = 0.1
    clip.play();
    EXPECT_TRUE(clip.isPlaying());
    frames(3);  // clip time 0.1, 0.2, 0.3
    // The event at 0 waits for the first frame after play, at engine time 0.2. The one at 0.25 is
    // passed when the clip goes from 0.2 to 0.3, at engine time 0.4.
    EXPECT_EQ(probe.calls, (V{"start@2", "mid@4"}));

    engine.setTimeScale(0.0000001);  // frozen: the clip stands still
    // Ten frames at this scale move the clip by about a ten-millionth of a second, far too little
    // to reach its end.
    frames(10);
    EXPECT_TRUE(clip.isPlaying());
    EXPECT_EQ(probe.calls.size(), 2u);
    engine.setTimeScale(1);
    // From about 0.3 the clip needs two frames to reach 0.5; the third leaves room for rounding.
    // For the same reason only the label of the last call is compared, not its time.
    frames(3);
    EXPECT_EQ(probe.calls.size(), 3u);
    EXPECT_EQ(probe.calls.back().substr(0, 4), "end@");
    EXPECT_FALSE(clip.isPlaying());
    frames(3);
    EXPECT_EQ(probe.calls.size(), 3u);
}

TEST_F(KeyframeAnimationPlayback, ALoopRunsItsEventsEachTimeAndStopEndsIt) {
    auto& probe = e.add<AnimEventProbe>();
    auto& clip = e.add<KeyframeAnimation>();
    clip.length = 0.2f;
    clip.loop = true;
    clip.playAutomatically = true;
    clip.events.list = {Binding{Ref<Component>(&probe), "mark", Value(std::string("tick"))}};
    clip.eventTimes = {0.15f};
    engine.spawn(e);  // plays on being enabled
    frames(6);        // 0.6 s: three loops
    // Each loop takes two frames: the clip reaches 0.1, then 0.2, passing 0.15 on the way and
    // starting over. The tick therefore falls in every second frame.
    EXPECT_EQ(probe.calls, (V{"tick@2", "tick@4", "tick@6"}));
    clip.stop();
    frames(4);
    EXPECT_EQ(probe.calls.size(), 3u);
    EXPECT_FALSE(clip.isPlaying());
}

TEST_F(KeyframeAnimationPlayback, AnEventThatStopsTheClipEndsThePassOverItsEvents) {
    auto& probe = e.add<AnimEventProbe>();
    auto& clip = e.add<KeyframeAnimation>();
    probe.stopOnEvent = &clip;
    clip.length = 1;
    clip.events.list = {Binding{Ref<Component>(&probe), "mark", Value(std::string("a"))},
                        Binding{Ref<Component>(&probe), "mark", Value(std::string("b"))}};
    // Both are due in the first frame, so "b" is next in the same pass when "a" stops the clip.
    // The pass has to look again after each event whether the clip still plays.
    clip.eventTimes = {0.05f, 0.05f};
    engine.spawn(e);
    clip.play();
    frames(3);
    EXPECT_EQ(probe.calls.size(), 1u);
    EXPECT_FALSE(clip.isPlaying());
}

}  // namespace
