// Timed sequences, time and physics steps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine.h"

using namespace cf;

namespace {

// Drives the engine one frame at a time and checks what became of sequences, clocks, physics
// steps, the seeded generator and Euler angles. The sequence tests share a fixture that builds a
// fresh engine with one spawned entity; its coroutine bodies append to the global g_trace, and a
// test compares that trace or a counter after a known number of frames. As a frame lasts 1/60 s, a
// wait translates into a frame count: 0.1 s is 6 frames. The remaining tests build their own
// engine and do not use the trace.
constexpr double kDt = 1.0 / 60.0;
std::vector<std::string> g_trace;

// Writes to g_trace when destroyed: shows a sequence's locals were destructed.
struct Sentinel {
    std::string name;
    // The entry is written during coroutine frame destruction, so its place in g_trace shows when
    // a stopped sequence was torn down relative to other events.
    ~Sentinel() { g_trace.push_back(name + " destructed"); }
};

class Host : public Behaviour {
  public:
    int counter = 0;
    bool flag = false;

    Seq countEvery(double seconds) {
        Sentinel s{"count"};
        // The loop has no exit, so this sequence ends only when something stops it; that is what
        // makes the sentinel's entry a sign of an outside stop.
        for (;;) {
            co_await waitSeconds(seconds);
            ++counter;
        }
    }
    Seq realThenMark(double seconds) {
        co_await waitRealSeconds(seconds);
        g_trace.push_back("real done");
    }
    Seq scaledThenMark(double seconds) {
        co_await waitSeconds(seconds);
        g_trace.push_back("scaled done");
    }
    Seq syncPrefix() {
        g_trace.push_back("before wait");
        co_await nextFrame();
        g_trace.push_back("after wait");
    }
    // The name is taken by value, so the coroutine frame holds its own copy and can still read it
    // after the wait.
    Seq child(std::string name) {
        g_trace.push_back(name + " start");
        co_await waitSeconds(0.1);
        g_trace.push_back(name + " end");
    }
    Seq parent() {
        g_trace.push_back("parent start");
        co_await child("a");
        g_trace.push_back("parent middle");
        co_await child("b");
        g_trace.push_back("parent end");
    }
    Seq untilFlag() {
        // The condition reads flag through the captured host pointer, so the host must outlive the
        // waiting sequence.
        co_await waitUntil([this] { return flag; });
        g_trace.push_back("flag seen");
    }
    Seq selfStopping() {
        g_trace.push_back("stopping myself");
        // Stopping everything includes the running sequence itself, but its body goes on until it
        // next suspends. The other sequences on the host are destroyed inside this call.
        stopAllSequences();
        g_trace.push_back("runs to the next wait");
        co_await nextFrame();
        g_trace.push_back("never");
    }
    Seq throwing() {
        // Waiting first moves the throw into a later engine frame, so it is the scheduler that
        // meets the exception and not the code that started the sequence.
        co_await nextFrame();
        throw std::runtime_error("bad data");
    }
};

struct Sequences : ::testing::Test {
    Engine engine;
    Host* host = nullptr;
    Entity* entity = nullptr;
    void SetUp() override {
        // The trace is global and outlives a fixture, so entries left by an earlier test would
        // upset the comparisons of the whole vector.
        g_trace.clear();
        setLogToStderr(false);
        entity = &engine.createEntity("Host");
        host = &entity->add<Host>();
        engine.spawn(*entity);
    }
    void TearDown() override { setLogToStderr(true); }
    void frames(int n) {
        for (int i = 0; i < n; ++i) engine.frame(kDt);
    }
};

TEST_F(Sequences, RunSynchronouslyToTheFirstWaitAndResumeNextFrame) {
    SeqRef r = startSequence(*host, host->syncPrefix());
    EXPECT_EQ(g_trace, (std::vector<std::string>{"before wait"}));
    EXPECT_TRUE(r.running());
    frames(1);
    EXPECT_EQ(g_trace.back(), "after wait");
    EXPECT_FALSE(r.running());
}

TEST_F(Sequences, ScaledWaitFreezesAtTinyTimeScaleWhileRealWaitCompletes) {
    startSequence(*host, host->scaledThenMark(0.5));
    startSequence(*host, host->realThenMark(0.5));
    engine.setTimeScale(0.0000001);
    // 120 frames are 2 s of real time but only 0.0000002 s of scaled time, so the real wait of 0.5
    // s ends and the scaled one has hardly begun.
    frames(120);
    EXPECT_EQ(g_trace, (std::vector<std::string>{"real done"}));
    engine.setTimeScale(1);
    // 30 frames make up the 0.5 s still owed to the scaled wait; the extra frame is a margin.
    frames(31);
    EXPECT_EQ(g_trace.back(), "scaled done");
}

TEST_F(Sequences, WaitsCompleteOnTheFrameTheirTimeIsReached) {
    startSequence(*host, host->countEvery(0.25));
    frames(14);
    EXPECT_EQ(host->counter, 0);
    frames(1);  // 15 frames of 1/60 s make 0.25 s
    EXPECT_EQ(host->counter, 1);
    // 75 frames in all make 1.25 s, which is five waits of 0.25 s. A wait that overran by a frame
    // each time would need 16 frames per count and reach only 4.
    frames(60);
    EXPECT_EQ(host->counter, 5);
}

TEST_F(Sequences, DeactivationEndsSequencesAndRunsDestructorsButComponentDisableDoesNot) {
    SeqRef counting = startSequence(*host, host->countEvery(0.1));
    host->setEnabled(false);
    frames(12);
    EXPECT_TRUE(counting.running());
    EXPECT_EQ(host->counter, 2) << "a disabled behaviour's sequence goes on (0.2 s of 0.1 s waits)";
    host->setEnabled(true);

    entity->setActive(false);
    // No frame runs between the deactivation and these checks, so the sequence must end, and its
    // locals be destroyed, within setActive itself.
    EXPECT_FALSE(counting.running());
    EXPECT_EQ(g_trace, (std::vector<std::string>{"count destructed"}));
    entity->setActive(true);
    // 30 frames are 0.5 s, enough for five more counts had reactivation revived the sequence.
    frames(30);
    EXPECT_EQ(host->counter, 2) << "never resumed after ending";
}

TEST_F(Sequences, NestedSequencesRunInOrderAndEndWithTheirOwner) {
    startSequence(*host, host->parent());
    frames(20);
    EXPECT_EQ(g_trace, (std::vector<std::string>{"parent start", "a start", "a end", "parent middle",
                                                 "b start", "b end", "parent end"}));

    g_trace.clear();
    startSequence(*host, host->parent());
    // Two frames are about 0.03 s, so child "a" is still inside its 0.1 s wait when the owner
    // goes. The 20 frames further down would have let it finish.
    frames(2);
    engine.destroy(entity);
    frames(1);
    frames(20);
    EXPECT_EQ(g_trace, (std::vector<std::string>{"parent start", "a start"}));
}

TEST_F(Sequences, StopOneOrAllAndSelfStopEndsAtTheNextWait) {
    SeqRef a = startSequence(*host, host->countEvery(0.1));
    SeqRef b = startSequence(*host, host->untilFlag());
    stopSequence(a);
    EXPECT_FALSE(a.running());
    EXPECT_TRUE(b.running());
    host->flag = true;
    frames(1);
    EXPECT_EQ(g_trace.back(), "flag seen");

    g_trace.clear();
    startSequence(*host, host->countEvery(0.1));
    startSequence(*host, host->selfStopping());
    frames(5);
    // The order matters: "count destructed" falls between the two entries of the stopping
    // sequence, so the other sequence was torn down before stopAllSequences returned.
    EXPECT_EQ(g_trace,
              (std::vector<std::string>{"stopping myself", "count destructed", "runs to the next wait"}));
    EXPECT_EQ(engine.scheduler().liveCount(), 0u);
}

TEST_F(Sequences, AThrowingSequenceIsReportedAndEnded) {
    std::vector<std::string> lines;
    setLogSink([&](std::string_view l) { lines.emplace_back(l); });
    SeqRef r = startSequence(*host, host->throwing());
    frames(2);
    // The sink holds a reference to the local vector, so it is removed before the ASSERT below can
    // leave the function early.
    setLogSink(nullptr);
    EXPECT_FALSE(r.running());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("/Host"), std::string::npos);
    EXPECT_NE(lines[0].find("bad data"), std::string::npos);
}

TEST_F(Sequences, CannotStartOnAnInactiveEntity) {
    entity->setActive(false);
    EXPECT_FALSE(startSequence(*host, host->countEvery(1)).running());
}

// Physics steps per real second at several time scales.
TEST(Time, PhysicsStepsFollowScaledTime) {
    struct Case {
        double scale;
        uint64_t steps;
    };
    // 60 frames make 1 s of real time. With a fixed step of 0.02 s, scale 1 gives 50 steps, scale
    // 0.5 gives 0.5 / 0.02 = 25, and the tiny scale never gathers enough time for one.
    for (const Case c : {Case{1.0, 50}, Case{0.5, 25}, Case{0.0000001, 0}}) {
        SCOPED_TRACE(c.scale);
        Engine engine;
        engine.setTimeScale(c.scale);
        engine.run(kDt, 60);
        EXPECT_EQ(engine.time().physicsSteps, c.steps);
        EXPECT_NEAR(engine.time().realTime, 1.0, 1e-9);
        EXPECT_NEAR(engine.time().time, c.scale, 1e-9);
    }
}

TEST(Time, DeltaInsideAPhysicsStepIsTheFixedStep) {
    struct Physics : Behaviour {
        double seen = 0;
        void fixedUpdate() override { seen = engine().time().deltaTime; }
    };
    Engine engine;
    Entity& e = engine.createEntity("P");
    auto& p = e.add<Physics>();
    engine.spawn(e);
    // One frame is shorter than the 0.02 s step; three make 0.05 s, which is room for at least one
    // fixedUpdate to record its delta.
    engine.run(kDt, 3);
    EXPECT_DOUBLE_EQ(p.seen, 0.02);
    EXPECT_DOUBLE_EQ(engine.time().deltaTime, kDt);
}

TEST(Random, SeededGeneratorIsReproducibleAndInRange) {
    Engine engine;
    engine.seedRandom(7);
    std::vector<int> first;
    for (int i = 0; i < 200; ++i) {
        const int v = engine.randomRange(2, 5);
        ASSERT_GE(v, 2);
        ASSERT_LT(v, 5);
        first.push_back(v);
        const float f = engine.randomValue();
        ASSERT_GE(f, 0.0f);
        ASSERT_LE(f, 1.0f);
    }
    engine.seedRandom(7);
    // The replay makes both kinds of draw in the same order as the first pass, so the two passes
    // stay comparable value by value.
    for (int i = 0; i < 200; ++i) {
        ASSERT_EQ(engine.randomRange(2, 5), first[size_t(i)]);
        (void)engine.randomValue();
    }
    // An empty range returns its lower bound, although the upper bound is otherwise excluded.
    EXPECT_EQ(engine.randomRange(4, 4), 4);
}

TEST(Transform, EulerRoundTripAndYaw) {
    struct Case {
        glm::vec3 euler;
    };
    for (const glm::vec3 e :
         {glm::vec3(0, 0, 0), glm::vec3(10, 20, 30), glm::vec3(350, 181, 5), glm::vec3(0, 270, 0)}) {
        const glm::vec3 back = eulerFromQuat(quatFromEuler(e));
        const glm::quat a = quatFromEuler(e), b = quatFromEuler(back);
        // One rotation can be written as several Euler triples, so the quaternions are compared
        // and not the angles. The absolute value is needed because q and -q are the same rotation.
        EXPECT_NEAR(std::abs(glm::dot(a, b)), 1.0f, 1e-5f) << e.x << "," << e.y << "," << e.z;
    }
    Engine engine;
    Entity& e = engine.createEntity("E");
    e.setEulerAngles({0, 90, 0});
    EXPECT_NEAR(e.yaw(), 90.0f, 1e-4f);
    EXPECT_NEAR(glm::distance(e.forward(), glm::vec3(1, 0, 0)), 0.0f, 1e-5f) << "positive yaw turns right";
    e.lookAt(e.position() + glm::vec3(0, 0, -1));
    EXPECT_NEAR(e.yaw(), 180.0f, 1e-3f);
}

}  // namespace
