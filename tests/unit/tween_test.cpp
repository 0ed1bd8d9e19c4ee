// The tween service: end values, eases, loops, clocks, kills, sequences and bad input.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/camera.h"
#include "platform/engine.h"
#include "platform/tween.h"
#include "platform/ui.h"

using namespace cf;

namespace {

// A plain component with values to animate through the generic entry points.
class Gauge : public Component {
  public:
    float level = 0;
    glm::vec2 offset{0.0f};
};

// These free functions are the getter and setter handed to the generic tween calls, which read the
// start value through the one and write each step through the other.
float gaugeLevel(const Gauge& g) {
    return g.level;
}
void setGaugeLevel(Gauge& g, const float& v) {
    g.level = v;
}
glm::vec2 gaugeOffset(const Gauge& g) {
    return g.offset;
}
void setGaugeOffset(Gauge& g, const glm::vec2& v) {
    g.offset = v;
}

// Starts a tween from its per-frame step, to see when a tween made inside a frame begins.
class TweenStarter : public Behaviour {
  public:
    float target = 10;
    bool done = false;
    // The flag is set before the tween is made, so later frames return early and a single tween
    // exists, however long the test runs. It goes through the global tweens() rather than a
    // reference held by the test.
    void update() override {
        if (done) return;
        done = true;
        tweens().moveY(entity(), target, 1.0f).setEase(Ease::Linear);
    }
};

// The engine must stay declared above the service: members are initialised in order, and the
// service reference comes from a call on the engine.
struct TweenFixture : ::testing::Test {
    Engine engine;
    Tweens& service = engine.addSystem<Tweens>();
    std::vector<std::string> logs;
    static constexpr double kDt = 0.125;  // exact in binary: times add up without drift

    void SetUp() override {
        setLogToStderr(false);
        // The sink captures the fixture, so it has to be cleared in TearDown before the log vector
        // goes away.
        setLogSink([this](std::string_view line) { logs.emplace_back(line); });
    }
    void TearDown() override {
        setLogSink(nullptr);
        setLogToStderr(true);
    }
    // Only a root is spawned here. A child is just created under its parent, so pass a parent that
    // has already been spawned.
    Entity& spawned(const char* name, Entity* parent = nullptr) {
        Entity& e = engine.createEntity(name, parent);
        if (!parent) engine.spawn(e);
        return e;
    }
    // Every call makes a new entity, so two gauges in one test are separate tween targets.
    Gauge& gauge() { return spawned("Gauge").add<Gauge>(); }
    // The linear ease keeps expected values simple proportions: 0 to 10 over one second stands at
    // 2.5 after a quarter of a second.
    Tween level(Gauge& g, float to, float duration) {
        return service.to<Gauge, float>(g, to, duration, gaugeLevel, setGaugeLevel).setEase(Ease::Linear);
    }
    // Plays whole frames of kDt, rounding a partial one up: 0.25 gives 2 frames and 0.3 would give
    // 3. The small tolerance stops a rounding error in the requested time from adding an extra
    // frame.
    void run(double seconds) {
        for (double t = 0; t < seconds - 1e-9; t += kDt) engine.frame(kDt);
    }
    // Searches everything logged since SetUp. The list is not emptied between steps, so a match
    // may come from an earlier step of the same test.
    bool logged(std::string_view part) const {
        for (const auto& l : logs) {
            if (l.find(part) != std::string::npos) return true;
        }
        return false;
    }
};

// ---- eases -----------------------------------------------------------------------------------------------

TEST(TweenEase, EveryCurveRunsFromZeroToOne) {
    // Casting the index relies on the ease values running without gaps from 0 to kEaseCount - 1.
    for (int i = 0; i < kEaseCount; ++i) {
        const Ease e = Ease(i);
        SCOPED_TRACE(std::string(easeName(e)));
        EXPECT_NEAR(easeValue(e, 0.0f), 0.0f, 1e-6f);
        EXPECT_NEAR(easeValue(e, 1.0f), 1.0f, 1e-6f);
        EXPECT_EQ(easeFromName(easeName(e)), e);
    }
}

TEST(TweenEase, OutCurvesMirrorTheirInCurves) {
    const std::vector<std::pair<Ease, Ease>> pairs = {
        {Ease::InSine, Ease::OutSine},       {Ease::InQuad, Ease::OutQuad},
        {Ease::InCubic, Ease::OutCubic},     {Ease::InQuart, Ease::OutQuart},
        {Ease::InExpo, Ease::OutExpo},       {Ease::InBack, Ease::OutBack},
        {Ease::InElastic, Ease::OutElastic}, {Ease::InBounce, Ease::OutBounce},
    };
    // The mirror rule is out(t) = 1 - in(1 - t). For the quadratic pair at 0.3, in(0.7) is 0.49,
    // so out(0.3) must be 0.51.
    for (auto [in, out] : pairs) {
        for (float t : {0.1f, 0.3f, 0.5f, 0.8f}) {
            SCOPED_TRACE(std::string(easeName(out)) + " at " + std::to_string(t));
            EXPECT_NEAR(easeValue(out, t), 1.0f - easeValue(in, 1.0f - t), 1e-5f);
        }
    }
    // Fixed values are needed as well, because the mirror check would also pass if both curves of
    // a pair were plain lines. Here 1 - 0.5 * 0.5 gives 0.75.
    EXPECT_FLOAT_EQ(easeValue(Ease::OutQuad, 0.5f), 0.75f);
    EXPECT_FLOAT_EQ(easeValue(Ease::InOutCubic, 0.5f), 0.5f);
}

TEST(TweenEase, BackOvershootsAndBounceStaysInside) {
    // The bounce minimum starts at 1 so that the samples can pull it down; starting at 0 would
    // hide a curve that stays too high. The back extremes start at 0 and must be pushed past the
    // limits below.
    float lowBack = 0, highBack = 0, lowBounce = 1, highBounce = 0;
    for (int i = 0; i <= 100; ++i) {
        const float t = float(i) / 100;
        lowBack = std::min(lowBack, easeValue(Ease::InBack, t));
        highBack = std::max(highBack, easeValue(Ease::OutBack, t));
        lowBounce = std::min(lowBounce, easeValue(Ease::OutBounce, t));
        highBounce = std::max(highBounce, easeValue(Ease::InOutBounce, t));
    }
    // The back curves have to leave the 0 to 1 range by more than 0.05, so a curve that merely
    // touches its ends fails.
    EXPECT_LT(lowBack, -0.05f);
    EXPECT_GT(highBack, 1.05f);
    EXPECT_GE(lowBounce, 0.0f);
    EXPECT_LE(highBounce, 1.0f + 1e-6f);
}

TEST(TweenEase, NamesAreReadInAnyCaseAndUnknownOnesAreRefused) {
    EXPECT_EQ(easeFromName("outquad"), Ease::OutQuad);
    EXPECT_EQ(easeFromName("InOutBounce"), Ease::InOutBounce);
    // One letter too many is enough for a refusal, so names are matched whole and not by their
    // beginning.
    EXPECT_EQ(easeFromName("OutQuadd"), std::nullopt);
    EXPECT_EQ(easeFromName(""), std::nullopt);
    EXPECT_EQ(loopTypeFromName("yoyo"), LoopType::Yoyo);
    EXPECT_EQ(loopTypeFromName("Incremental"), LoopType::Incremental);
    EXPECT_EQ(loopTypeFromName("PingPong"), std::nullopt);

    // As scene-data fields: a known name sets the field, an unknown one leaves it and reports failure.
    Ease ease = Ease::Linear;
    FieldRef f = fieldRef(ease);
    EXPECT_EQ(f.kind, Kind::String);
    // The field reference describes the type, while the address of the value to change is passed
    // on each set.
    EXPECT_TRUE(f.set(&ease, Value(std::string("InBack"))));
    EXPECT_EQ(ease, Ease::InBack);
    EXPECT_FALSE(f.set(&ease, Value(std::string("Wobbly"))));
    // A number is refused even though 3 would convert to a valid ease; these fields accept names
    // only. The check below confirms that neither refusal disturbed the earlier value.
    EXPECT_FALSE(f.set(&ease, Value(3)));
    EXPECT_EQ(ease, Ease::InBack);
    LoopType loop = LoopType::Restart;
    EXPECT_FALSE(fieldRef(loop).set(&loop, Value(std::string("BackAndForth"))));
    EXPECT_TRUE(fieldRef(loop).set(&loop, Value(std::string("Yoyo"))));
    EXPECT_EQ(loop, LoopType::Yoyo);
}

// ---- end values ------------------------------------------------------------------------------------------

using TweenValues = TweenFixture;

TEST_F(TweenValues, EachTransformPropertyLandsExactlyOnItsEndValue) {
    Entity& mover = spawned("Mover");
    mover.setPosition({1, 2, 3});
    Entity& lifter = spawned("Lifter");
    lifter.setPosition({4, 5, 6});
    Entity& parent = spawned("Parent");
    // The parent's offset tells local from world space: the child's local x must end at 0.3, while
    // its world x would be 100.3.
    parent.setPosition({100, 0, 0});
    Entity& child = spawned("Child", &parent);
    Entity& turner = spawned("Turner");
    Entity& grower = spawned("Grower");
    Camera& camera = spawned("Camera").add<Camera>();

    service.moveTo(mover, {0.1f, -7.3f, 2.9f}, 1.0f);
    service.moveY(lifter, -2.5f, 0.5f);
    service.localMoveTo(child, {0.3f, 0.7f, -1.1f}, 1.0f);
    service.rotateTo(turner, {10, 200, 0}, 1.0f);
    service.localScaleTo(grower, {0.3f, 0.3f, 2.0f}, 0.75f);
    service.fieldOfViewTo(camera, 35, 1.0f);
    // The longest tween lasts one second, so this runs two frames past it and also shows that
    // nothing moves after the end.
    run(1.25);

    // Compared with plain equality on purpose. Values such as 0.1 have no exact binary form, so
    // adding up steps could miss by a rounding error; the last step must write the end value
    // itself.
    EXPECT_EQ(mover.position(), glm::vec3(0.1f, -7.3f, 2.9f));
    EXPECT_EQ(lifter.position(), glm::vec3(4, -2.5f, 6));  // only the height moves
    EXPECT_EQ(child.localPosition(), glm::vec3(0.3f, 0.7f, -1.1f));
    // A quaternion and its negative describe the same rotation, so the dot product may be 1 or -1
    // and its absolute value is compared.
    EXPECT_NEAR(std::abs(glm::dot(turner.rotation(), quatFromEuler({10, 200, 0}))), 1.0f, 1e-6f);
    EXPECT_EQ(grower.localScale(), glm::vec3(0.3f, 0.3f, 2.0f));
    EXPECT_EQ(camera.fieldOfView, 35.0f);
    // Finished tweens leave the service unless they were told to stay.
    EXPECT_EQ(service.activeCount(), 0u);
}

TEST_F(TweenValues, InterfacePropertiesLandOnTheirEndValuesAndKeepTheRestOfTheColour) {
    Entity& panel = spawned("Panel");
    auto& rect = panel.add<UITransform>();
    auto& image = panel.add<Image>();
    auto& text = panel.add<Text>();
    rect.anchoredPosition = {10, -20};
    image.color = {0.2f, 0.4f, 0.6f, 1.0f};
    text.color = {1, 0, 0, 0};
    service.anchorPosTo(rect, {-35.5f, 80}, 0.5f);
    service.fadeImage(image, 0.25f, 1.0f);
    service.fadeText(text, 1.0f, 0.25f);
    run(1.0);
    EXPECT_EQ(rect.anchoredPosition, glm::vec2(-35.5f, 80));
    // Only the alpha may change. The other three channels must still equal the values set above,
    // bit for bit.
    EXPECT_EQ(image.color, (Color{0.2f, 0.4f, 0.6f, 0.25f}));
    EXPECT_EQ(text.color, (Color{1, 0, 0, 1}));
}

TEST_F(TweenValues, AnchoredShakeComesBackAndIsKilledThroughItsTransform) {
    Entity& panel = spawned("Panel");
    auto& rect = panel.add<UITransform>();
    rect.anchoredPosition = {5, 5};
    service.shakeAnchorPos(rect, 0.5f, 3.0f);
    // Stops halfway through the shake, where the rect must be off its resting place. The next run
    // goes beyond the end, where it must be back exactly.
    run(0.25);
    EXPECT_NE(rect.anchoredPosition, glm::vec2(5, 5));
    run(0.5);
    EXPECT_EQ(rect.anchoredPosition, glm::vec2(5, 5));

    service.anchorPosTo(rect, {105, 5}, 1.0f).setEase(Ease::Linear);
    service.localScaleTo(panel, glm::vec3(2), 1.0f);
    run(0.5);
    EXPECT_EQ(service.killTweensOf(rect), 1);  // the scale tween belongs to the entity
    run(1.0);
    // Killed halfway from 5 to 105, the position stays at 55 through another full second, while
    // the entity's scale tween finishes undisturbed.
    EXPECT_EQ(rect.anchoredPosition, glm::vec2(55, 5));
    EXPECT_EQ(panel.localScale(), glm::vec3(2));
}

TEST_F(TweenValues, DefaultEaseIsOutQuadAndLinearIsEven) {
    Gauge& eased = gauge();
    Gauge& even = gauge();
    // Calls the service directly because the level() helper would set the linear ease and hide the
    // default.
    service.to<Gauge, float>(eased, 8, 1.0f, gaugeLevel, setGaugeLevel);
    level(even, 8, 1.0f);
    run(0.5);
    EXPECT_FLOAT_EQ(eased.level, 6.0f);  // 0.75 of the way
    EXPECT_FLOAT_EQ(even.level, 4.0f);
}

TEST_F(TweenValues, RotationTurnsTheShortWayRound) {
    Entity& e = spawned("Turner");
    e.setEulerAngles({0, 350, 0});
    service.rotateTo(e, {0, 10, 0}, 1.0f).setEase(Ease::Linear);
    // From 350 to 10 the short way is 20 degrees, so halfway is 0. The yaw may be reported just
    // above 0 or just below 360, and both are accepted.
    run(0.5);
    // Through 0, not back through 180.
    const float yaw = e.yaw();
    EXPECT_TRUE(yaw < 1e-3f || yaw > 360 - 1e-3f) << yaw;
}

TEST_F(TweenValues, StartValueIsReadWhenTheDelayEnds) {
    Gauge& g = gauge();
    level(g, 10, 1.0f).setDelay(0.5f);
    run(0.25);
    EXPECT_EQ(g.level, 0.0f);
    g.level = 6;  // moved by someone else during the delay
    // The first 0.25 uses up the delay and the other 0.5 is half the tween: 6 + (10 - 6) / 2 = 8.
    // A start value read at creation would have given 5.
    run(0.25 + 0.5);
    EXPECT_FLOAT_EQ(g.level, 8.0f);  // halfway from 6
}

TEST_F(TweenValues, ShakeStaysWithinStrengthAndComesBack) {
    Gauge& g = gauge();
    g.offset = {50, 20};
    service.shake<Gauge>(g, 1.0f, 4.0f, 10, 90, gaugeOffset, setGaugeOffset);
    float farthest = 0;
    // Seven frames reach 0.875 seconds, so every sample is taken while the one-second shake is
    // still running.
    for (int i = 0; i < 7; ++i) {
        engine.frame(kDt);
        farthest = std::max(farthest, glm::length(g.offset - glm::vec2(50, 20)));
        EXPECT_LE(glm::length(g.offset - glm::vec2(50, 20)), 4.0f + 1e-4f);
    }
    // A shake that never moved would satisfy the upper limit too, so some visible movement is
    // required.
    EXPECT_GT(farthest, 0.5f);
    run(0.25);
    EXPECT_EQ(g.offset, glm::vec2(50, 20));
}

TEST_F(TweenValues, ShakeRepeatsWithTheSameSeed) {
    auto trajectory = [&] {
        // Reseeding inside the lambda gives both runs the same random numbers; without it the
        // second shake would carry on from where the first left the generator.
        engine.seedRandom(7);
        Gauge& g = gauge();
        service.shake<Gauge>(g, 0.5f, 3.0f, 20, 45, gaugeOffset, setGaugeOffset);
        std::vector<glm::vec2> out;
        for (int i = 0; i < 4; ++i) {
            engine.frame(kDt);
            out.push_back(g.offset);
        }
        return out;
    };
    const auto first = trajectory();
    EXPECT_EQ(first, trajectory());
    // Guards against two equal but motionless trajectories, which would pass the comparison above.
    EXPECT_NE(first[0], first[1]);
}

// ---- loops -----------------------------------------------------------------------------------------------

struct LoopCase {
    const char* name;
    int loops;
    LoopType type;
    // Seconds to run. The tween lasts one second per cycle, so this is also the number of cycles
    // played.
    double at;
    // Level of a gauge going linearly from 0 to 10 in each cycle.
    float expected;
};

TEST_F(TweenFixture, LoopsByCountAndType) {
    // The whole part of the time picks the cycle and the fraction the place in it. Yoyo at 1.75 is
    // 0.75 into the way back, so 10 - 7.5 = 2.5. Incremental at 1.5 has one finished cycle behind
    // it, so 10 + 5 = 15. At 101.25 an endless yoyo is in an odd cycle, going back, and stands at
    // 7.5.
    const std::vector<LoopCase> cases = {
        {"restart mid second cycle", 3, LoopType::Restart, 1.5, 5},
        {"restart third cycle", 3, LoopType::Restart, 2.25, 2.5f},
        {"restart end", 3, LoopType::Restart, 4, 10},
        {"yoyo on the way back", 2, LoopType::Yoyo, 1.75, 2.5f},
        {"yoyo even count ends at the start", 2, LoopType::Yoyo, 3, 0},
        {"yoyo odd count ends at the end", 3, LoopType::Yoyo, 4, 10},
        {"incremental second cycle", 3, LoopType::Incremental, 1.5, 15},
        {"incremental end", 3, LoopType::Incremental, 4, 30},
        {"zero plays once", 0, LoopType::Restart, 1.5, 10},
        {"for ever restart", -1, LoopType::Restart, 100.25, 2.5f},
        {"for ever yoyo", -1, LoopType::Yoyo, 101.25, 7.5f},
        {"for ever incremental", -1, LoopType::Incremental, 20.5, 205},
    };
    for (const LoopCase& c : cases) {
        SCOPED_TRACE(c.name);
        Gauge& g = gauge();
        int completions = 0;
        Tween t = level(g, 10, 1.0f).setLoops(c.loops, c.type).onComplete([&] { ++completions; });
        run(c.at);
        EXPECT_FLOAT_EQ(g.level, c.expected);
        const bool finite = c.loops >= 0;
        // A loop count of 0 still plays one cycle, so the end is at one second and not at zero.
        const bool over = c.at >= std::max(c.loops, 1);
        EXPECT_EQ(completions, finite && over ? 1 : 0);
        EXPECT_EQ(t.isActive(), !(finite && over));
        // The cases share one engine, so an endless tween has to be killed here or it would keep
        // running through the cases that follow.
        t.kill();
    }
}

TEST_F(TweenFixture, RotationLoopsIncrementallyByTheSameTurn) {
    Entity& e = spawned("Turner");
    service.rotateTo(e, {0, 30, 0}, 1.0f).setLoops(3, LoopType::Incremental);
    // Three turns of 30 degrees end at 90 after three seconds. The ease is left at its default, as
    // it does not affect where a cycle ends.
    run(3.25);
    EXPECT_NEAR(e.yaw(), 90.0f, 1e-3f);
}

// ---- clocks ----------------------------------------------------------------------------------------------

using TweenTime = TweenFixture;

TEST_F(TweenTime, UnscaledTweenMovesWhileTheTimeScaleIsNearZeroAndScaledOneStands) {
    Gauge& scaled = gauge();
    Gauge& unscaled = gauge();
    level(scaled, 10, 1.0f);
    level(unscaled, 10, 1.0f).setUnscaled();
    // Half a real second now advances the scaled clock by 0.00000005 seconds, which moves a gauge
    // far less than the tolerance below.
    engine.setTimeScale(0.0000001);
    run(0.5);
    EXPECT_NEAR(scaled.level, 0.0f, 1e-4f);
    EXPECT_FLOAT_EQ(unscaled.level, 5.0f);
    run(0.75);
    EXPECT_EQ(unscaled.level, 10.0f);
    engine.setTimeScale(1);
    run(0.5);
    // With the scale back at 1, the scaled tween has about half a second of its own time behind
    // it, hence 5. The time spent nearly frozen is not made up.
    EXPECT_NEAR(scaled.level, 5.0f, 1e-4f);
}

TEST_F(TweenTime, ATweenMadeDuringAFrameStartsMovingInTheNextOne) {
    Entity& e = spawned("Starter");
    e.add<TweenStarter>();
    engine.frame(kDt);  // its first update() starts the tween
    EXPECT_EQ(e.position().y, 0.0f);
    engine.frame(kDt);
    // One frame of movement: 0.125 of the way to 10. If the tween had also advanced in the frame
    // that made it, this would read 2.5.
    EXPECT_FLOAT_EQ(e.position().y, 1.25f);
}

TEST_F(TweenTime, PausedTweensWaitAndPlayOnFromWhereTheyStood) {
    Gauge& g = gauge();
    Gauge& held = gauge();
    Tween t = level(g, 10, 1.0f);
    // This tween is held back from the start, so its value must not change until play() is called.
    Tween waiting = level(held, 10, 1.0f).setAutoPlay(false);
    run(0.25);
    t.pause();
    EXPECT_FALSE(t.isPlaying());
    EXPECT_TRUE(t.isActive());
    // Longer than what is left of the tween, so a pause that failed to hold would show as a
    // finished value.
    run(1.0);
    EXPECT_FLOAT_EQ(g.level, 2.5f);
    EXPECT_EQ(held.level, 0.0f);
    t.play();
    waiting.play();
    run(0.5);
    // 0.25 seconds before the pause and 0.5 after it make 7.5. The other tween had no head start
    // and stands at 5.
    EXPECT_FLOAT_EQ(g.level, 7.5f);
    EXPECT_FLOAT_EQ(held.level, 5.0f);
}

TEST_F(TweenTime, GlobalDefaultCreatesTweensPaused) {
    // Must come before the tween is made, as it sets the state new tweens begin in.
    service.setDefaultAutoPlay(false);
    Gauge& g = gauge();
    Tween t = level(g, 10, 1.0f);
    run(0.5);
    EXPECT_EQ(g.level, 0.0f);
    t.play();
    run(0.5);
    EXPECT_FLOAT_EQ(g.level, 5.0f);
}

TEST_F(TweenTime, KeptTweenStaysAtItsEndAndRestarts) {
    Gauge& g = gauge();
    int completions = 0;
    // With automatic killing off, the handle stays usable after the end; otherwise the restart
    // below would act on a dead tween.
    Tween t = level(g, 10, 1.0f).setAutoKill(false).onComplete([&] { ++completions; });
    run(1.5);
    EXPECT_TRUE(t.isActive());
    EXPECT_TRUE(t.isComplete());
    EXPECT_FALSE(t.isPlaying());
    EXPECT_EQ(g.level, 10.0f);
    t.restart();
    // The restart writes the start value straight away, without waiting for a frame.
    EXPECT_EQ(g.level, 0.0f);
    run(0.5);
    EXPECT_FLOAT_EQ(g.level, 5.0f);
    run(0.5);
    // The completion action survives the restart and fires again at the second end.
    EXPECT_EQ(completions, 2);
}

// ---- kills -----------------------------------------------------------------------------------------------

using TweenKill = TweenFixture;

TEST_F(TweenKill, KillLeavesTheValueWhereItIsAndSkipsTheCompletion) {
    Gauge& g = gauge();
    bool completed = false;
    Tween t = level(g, 10, 1.0f).onComplete([&] { completed = true; });
    run(0.25);
    t.kill();
    EXPECT_FALSE(t.isActive());
    run(2.0);
    EXPECT_FLOAT_EQ(g.level, 2.5f);
    EXPECT_FALSE(completed);
    t.play().setEase(Ease::InBack).kill(true);  // a dead handle ignores everything
    // The kill with completion would have jumped to 10 and set the flag if the handle had still
    // been alive.
    EXPECT_FLOAT_EQ(g.level, 2.5f);
    EXPECT_FALSE(completed);
}

TEST_F(TweenKill, KillWithCompletionJumpsToTheEnd) {
    Gauge& g = gauge();
    Gauge& forever = gauge();
    int completed = 0;
    Tween t = level(g, 10, 1.0f).onComplete([&] { ++completed; });
    Tween f = level(forever, 10, 1.0f).setLoops(-1, LoopType::Incremental);
    // The endless gauge is now at 22.5, a quarter into its third cycle, so finishing that cycle
    // brings it to 30.
    run(2.25);
    t.kill(true);  // already complete and gone: nothing more happens
    EXPECT_EQ(completed, 1);
    f.kill(true);  // for ever: ends where the cycle under way ends
    EXPECT_EQ(forever.level, 30.0f);

    // Starts from 10, where the first tween left the gauge, and is cut short near 7.5. The kill
    // must then write 0 and fire the action once.
    Tween again = level(g, 0, 1.0f).onComplete([&] { ++completed; });
    run(0.25);
    again.kill(true);
    EXPECT_EQ(g.level, 0.0f);
    EXPECT_EQ(completed, 2);
}

TEST_F(TweenKill, KillTweensOfReachesOnlyThatTarget) {
    Entity& a = spawned("A");
    Entity& b = spawned("B");
    Camera& cam = a.add<Camera>();
    bool completed = false;
    service.moveY(a, 10, 1.0f).setEase(Ease::Linear).onComplete([&] { completed = true; });
    service.localScaleTo(a, glm::vec3(2), 1.0f);
    service.moveY(b, 10, 1.0f).setEase(Ease::Linear);
    service.fieldOfViewTo(cam, 30, 1.0f).setEase(Ease::Linear);
    run(0.5);
    // Counts the move and the scale on the first entity. The other entity's move and the camera's
    // own tween are left alone.
    EXPECT_EQ(service.killTweensOf(a), 2);
    run(1.0);
    EXPECT_FLOAT_EQ(a.position().y, 5.0f);
    EXPECT_FALSE(completed);
    EXPECT_EQ(b.position().y, 10.0f);
    EXPECT_EQ(cam.fieldOfView, 30.0f);  // a component's tweens are its own
    // The camera's tween has already ended by itself, so there is nothing left to count.
    EXPECT_EQ(service.killTweensOf(cam), 0);
}

TEST_F(TweenKill, DestroyedTargetDropsItsTweenQuietly) {
    Entity& doomed = spawned("Doomed");
    Gauge& g = doomed.add<Gauge>();
    bool completed = false;
    level(g, 10, 1.0f).onComplete([&] { completed = true; });
    TweenSequence seq = service.sequence();
    seq.append(service.moveY(doomed, 3, 0.5f)).append(service.delay(0.5f));
    run(0.25);
    // From here on the checks read only the flag and the active count, not the entity or its
    // gauge.
    engine.destroy(&doomed);
    run(1.5);
    EXPECT_FALSE(completed);
    EXPECT_EQ(service.activeCount(), 0u);  // the sequence played on without its member and ended
}

// ---- sequences -------------------------------------------------------------------------------------------

using TweenSequences = TweenFixture;

TEST_F(TweenSequences, AppendRunsAfterJoinRunsAlongside) {
    Entity& cam = spawned("Cam");
    Camera& lens = cam.add<Camera>();
    std::vector<std::string> events;
    // append() places a tween at the end of the timeline, while join() starts it together with the
    // one before. The moves take 1 and 2 seconds, the joined zoom fits inside the first, and the
    // interval adds 0.5, which makes 3.5. The callback adds no length.
    TweenSequence seq = service.sequence();
    seq.append(service.moveTo(cam, {10, 0, 0}, 1.0f).setEase(Ease::Linear))
        .join(service.fieldOfViewTo(lens, 30, 0.5f).setEase(Ease::Linear))
        .append(service.moveTo(cam, {10, 0, 20}, 2.0f).setEase(Ease::Linear).onComplete([&] {
            events.push_back("second move at " + std::to_string(engine.time().time));
        }))
        .appendInterval(0.5f)
        .appendCallback([&] { events.push_back("callback at " + std::to_string(engine.time().time)); });
    seq.onComplete([&] { events.push_back("done at " + std::to_string(engine.time().time)); });
    EXPECT_FLOAT_EQ(seq.duration(), 3.5f);

    run(0.25);
    EXPECT_FLOAT_EQ(cam.position().x, 2.5f);
    // The zoom is linear and half done, so 45 lies midway between the camera's starting 60 and 30.
    EXPECT_FLOAT_EQ(lens.fieldOfView, 45.0f);
    run(0.75);
    EXPECT_EQ(cam.position(), glm::vec3(10, 0, 0));
    EXPECT_EQ(lens.fieldOfView, 30.0f);
    run(1.0);  // the second move starts from where the first ended
    EXPECT_EQ(cam.position(), glm::vec3(10, 0, 10));
    run(1.5);
    // std::to_string prints six decimals, so these texts depend on frame times being exact. The
    // order matters too: a callback at the very end runs before the sequence's own completion.
    const std::vector<std::string> expected = {"second move at 3.000000", "callback at 3.500000",
                                               "done at 3.500000"};
    EXPECT_EQ(events, expected);
    EXPECT_FALSE(seq.isActive());
}

TEST_F(TweenSequences, RestartLoopRewindsMembersAndRepeatsTheirActions) {
    Gauge& a = gauge();
    Gauge& b = gauge();
    int firstDone = 0, calls = 0;
    TweenSequence seq = service.sequence();
    seq.append(level(a, 10, 1.0f).onComplete([&] { ++firstDone; }))
        .append(level(b, 4, 1.0f))
        .appendCallback([&] { ++calls; });
    seq.setLoops(2, LoopType::Restart);
    // One pass of the timeline takes two seconds, so this is a quarter second into the second
    // pass.
    run(2.25);
    EXPECT_FLOAT_EQ(a.level, 2.5f);
    EXPECT_EQ(b.level, 0.0f);  // back at its start while waiting its turn again
    run(2.0);
    EXPECT_EQ(a.level, 10.0f);
    EXPECT_EQ(b.level, 4.0f);
    // Member completions and callbacks fire once per pass, not once for the whole sequence.
    EXPECT_EQ(firstDone, 2);
    EXPECT_EQ(calls, 2);
}

TEST_F(TweenSequences, YoyoPlaysTheTimelineBackwards) {
    Gauge& a = gauge();
    Gauge& b = gauge();
    TweenSequence seq = service.sequence();
    seq.append(level(a, 10, 1.0f)).append(level(b, 10, 1.0f));
    seq.setLoops(2, LoopType::Yoyo);
    run(2.5);  // half a second into the way back: b unwinds first
    EXPECT_EQ(a.level, 10.0f);
    EXPECT_FLOAT_EQ(b.level, 5.0f);
    // At 3.5 seconds the way back has finished unwinding b and is halfway through a. The last run
    // goes beyond the end at 4 seconds.
    run(1.0);
    EXPECT_FLOAT_EQ(a.level, 5.0f);
    EXPECT_EQ(b.level, 0.0f);
    run(1.0);
    EXPECT_EQ(a.level, 0.0f);
    EXPECT_FALSE(seq.isActive());
}

TEST_F(TweenSequences, KillingAMemberSilencesItAndTheRestPlaysOn) {
    Entity& e = spawned("E");
    Gauge& g = e.add<Gauge>();
    TweenSequence seq = service.sequence();
    // The gauge sits on the same entity, but its tween targets the component, so killing the
    // entity's tweens must leave it running.
    seq.append(service.moveY(e, 10, 1.0f).setEase(Ease::Linear)).join(level(g, 10, 1.0f));
    run(0.5);
    EXPECT_EQ(service.killTweensOf(e), 1);
    run(1.0);
    EXPECT_FLOAT_EQ(e.position().y, 5.0f);
    EXPECT_EQ(g.level, 10.0f);
}

TEST_F(TweenSequences, RefusesTweensThatCannotJoin) {
    Gauge& g = gauge();
    TweenSequence first = service.sequence();
    TweenSequence second = service.sequence();
    Tween t = level(g, 10, 1.0f);
    first.append(t);
    second.append(t);  // already a member of first
    EXPECT_TRUE(logged("already belongs to a sequence"));
    first.append(first);
    EXPECT_TRUE(logged("cannot contain itself"));
    // Nesting is allowed in this direction, so the first sequence now plays as part of the second.
    second.append(first);
    first.append(second);  // second holds first: refused
    // Refused members add no length. Had the second sequence also taken the tween directly, it
    // would last 2 seconds instead of 1.
    EXPECT_EQ(second.duration(), 1.0f);
    EXPECT_EQ(first.duration(), 1.0f);
    run(1.25);
    EXPECT_EQ(g.level, 10.0f);
}

TEST_F(TweenSequences, NestedSequenceAndInsertAtATime) {
    Gauge& a = gauge();
    Gauge& b = gauge();
    TweenSequence inner = service.sequence();
    inner.append(level(a, 10, 1.0f)).append(level(a, 0, 1.0f));
    TweenSequence outer = service.sequence();
    // The inner sequence runs from 0.5 to 2.5. The inserted tween runs from 1.0 to 1.5, inside
    // that span, so the total length stays 2.5.
    outer.appendInterval(0.5f).append(inner).insert(1.0f, level(b, 10, 0.5f));
    EXPECT_FLOAT_EQ(outer.duration(), 2.5f);
    run(1.0);
    EXPECT_FLOAT_EQ(a.level, 5.0f);
    EXPECT_EQ(b.level, 0.0f);
    run(1.0);
    // Now 1.5 seconds into the inner sequence, a is on its way back from 10 to 0. It reads 5 as
    // before, but from the other direction.
    EXPECT_FLOAT_EQ(a.level, 5.0f);
    EXPECT_EQ(b.level, 10.0f);
    run(0.5);
    EXPECT_EQ(a.level, 0.0f);
}

// ---- actions that change the service while it runs
// ----------------------------------------------------------

using TweenActions = TweenFixture;

TEST_F(TweenActions, CompletionMayCreateAndKillTweens) {
    Gauge& g = gauge();
    Gauge& other = gauge();
    Tween victim = level(other, 10, 4.0f);
    Tween chained;
    level(g, 10, 0.5f).onComplete([&] {
        victim.kill();
        chained = level(g, 0, 0.5f);
        for (int i = 0; i < 50; ++i) service.delay(1.0f);  // grows the service's storage mid-walk
    });
    run(0.5);
    // The chained tween was made during this frame's completion and has not moved yet, so the
    // gauge still shows the end value.
    EXPECT_EQ(g.level, 10.0f);
    EXPECT_TRUE(chained.isActive());
    EXPECT_FALSE(victim.isActive());
    run(0.25);
    EXPECT_FLOAT_EQ(g.level, 5.0f);
    // The victim ran for 0.5 of its 4 seconds, which gives 1.25, and the later run must not add to
    // that.
    EXPECT_FLOAT_EQ(other.level, 1.25f);
}

TEST_F(TweenActions, ActionThatReplacesOrKillsItsOwnTweenOrThrows) {
    Gauge& g = gauge();
    int calls = 0;
    Tween t;
    // An endless tween has no completion, so its action must not add to the count. The tween is
    // there to show that the service keeps running after the exception below.
    t = level(g, 10, 0.25f).setLoops(-1).onComplete([&] { ++calls; });
    TweenSequence seq = service.sequence();
    seq.appendCallback([&] {
        ++calls;
        seq.onComplete([] {});  // replaces the action that is running
        // Killing without completion means the action adding 100 must not run, and neither does
        // its empty replacement change the count. The callback itself accounts for the single
        // call.
        seq.kill();
    });
    seq.onComplete([&] { calls += 100; });
    // An exception from an action must be caught and logged by the service, not thrown out of the
    // frame loop.
    service.delay(0.25f).onComplete([] { throw MissingReference("missing reference to an entity"); });
    run(0.5);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(logged("threw"));
    EXPECT_TRUE(t.isActive());
}

// ---- bad input -------------------------------------------------------------------------------------------

using TweenBadInput = TweenFixture;

TEST_F(TweenBadInput, NegativeDurationIsLoggedAndCompletesAtOnce) {
    Entity& e = spawned("Lift");
    bool completed = false;
    service.moveY(e, 4, -1.0f).onComplete([&] { completed = true; });
    // The message appears when the tween is made, before any frame, and names both the call and
    // the target's path.
    EXPECT_TRUE(logged("moveY on /Lift"));
    // The end value and the completion come with the next frame rather than inside the creating
    // call.
    engine.frame(kDt);
    EXPECT_EQ(e.position().y, 4.0f);
    EXPECT_TRUE(completed);

    Gauge& g = gauge();
    // Three bad settings at once: a duration that is not a number, a negative delay and endless
    // looping. One frame must still be enough to finish and remove the tween.
    level(g, 1, std::nanf("")).setDelay(-3).setLoops(-1);  // a zero-length tween cannot loop for ever
    engine.frame(kDt);
    EXPECT_EQ(g.level, 1.0f);
    EXPECT_EQ(service.activeCount(), 0u);
}

TEST(TweenService, InertWithoutAnInstalledServiceAndLogsOnce) {
    std::vector<std::string> logs;
    setLogToStderr(false);
    setLogSink([&](std::string_view l) { logs.emplace_back(l); });
    {
        // No tween system is added to this engine, and the inner block ends it while the log sink
        // is still in place.
        Engine engine;
        Entity& e = engine.createEntity("E");
        engine.spawn(e);
        // The whole chain has to work on the inert service, so callers need not check whether one
        // is installed.
        Tween t = tweens().moveY(e, 5, 1.0f).setEase(Ease::Linear).onComplete([] {});
        TweenSequence seq = tweens().sequence();
        seq.append(t).appendCallback([] {});
        tweens().delay(1);
        // Covers 2.5 seconds, well beyond the one-second tween, so a tween that was really running
        // would have moved the entity.
        for (int i = 0; i < 10; ++i) engine.frame(0.25);
        EXPECT_FALSE(t.isActive());
        EXPECT_EQ(e.position().y, 0.0f);
    }
    // The sink refers to the local log list and must be removed before this function returns.
    setLogSink(nullptr);
    setLogToStderr(true);
    int notices = 0;
    for (const auto& l : logs) notices += l.find("no tween service") != std::string::npos;
    EXPECT_LE(notices, 1);  // once per process: an earlier test may have seen it already
}

TEST_F(TweenFixture, SceneLoadDropsTweensThatCannotOutliveIt) {
    engine.setScene(0, std::make_unique<CodeScene>("empty", [](Engine&, std::vector<Entity*>&) {}));
    Entity& kept = spawned("Kept");
    kept.keepAcrossLoads();
    Entity& local = spawned("Local");
    int timers = 0;
    Tween keptMove = service.moveY(kept, 5, 1.0f);
    Tween localMove = service.moveY(local, 5, 1.0f);
    // This timer has no target and no link, so nothing carries it over the load. The linked one
    // below survives because its owner is kept.
    Tween bareTimer = service.delay(0.5f).onComplete([&] { ++timers; });
    Tween linkedTimer = service.delay(0.5f).setLink(kept).onComplete([&] { ++timers; });
    engine.frame(kDt);
    // Stops the test if the load fails, since the checks below mean nothing without it.
    ASSERT_TRUE(engine.loadSceneNow(0));
    EXPECT_TRUE(keptMove.isActive());
    EXPECT_FALSE(localMove.isActive());
    EXPECT_FALSE(bareTimer.isActive());
    EXPECT_TRUE(linkedTimer.isActive());
    run(1.0);
    // Only the linked timer fires. The bare one was dropped before its half second was up.
    EXPECT_EQ(timers, 1);
    EXPECT_EQ(kept.position().y, 5.0f);
}

TEST_F(TweenFixture, LinkedTweenEndsWithItsOwner) {
    Entity& owner = spawned("Owner");
    bool fired = false;
    // A delay has no target of its own, so the link is the only thing that ties it to the owner.
    Tween t = service.delay(0.5f).setLink(owner).onComplete([&] { fired = true; });
    engine.destroy(&owner);
    run(1.0);
    EXPECT_FALSE(fired);
    EXPECT_FALSE(t.isActive());
}

}  // namespace
