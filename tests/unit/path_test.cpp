// The path mover: motion along the points, waypoint events, pause, stop, speed, loops and bad data.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/path.h"
#include "platform/registry.h"
#include "platform/scene_loader.h"

using namespace cf;

namespace {

// What the waypoint events call.
class WaypointLog : public Behaviour {
  public:
    CF_COMPONENT(WaypointLog);
    std::vector<std::string> seen;
    // Waypoint numbers are kept as text, so that they share one list with the entity names from
    // arrived() and a test can compare the order across both.
    void note(int waypoint) { seen.push_back(std::to_string(waypoint)); }
    // A null entity is written as "nobody", so a call without its argument shows up in the list as
    // a wrong entry.
    void arrived(Entity* who) { seen.push_back(who ? who->name() : "nobody"); }
    // Bindings find these methods by the names given here. The strings "note" and "arrived" in
    // on() and in the scene text below must match them exactly.
    void describe(Describer& d) override {
        Behaviour::describe(d);
        d.op("note", &WaypointLog::note);
        d.op("arrived", &WaypointLog::arrived);
    }
};

// Registration lets scene data create the component from its type name, as the "Log" entity of the
// scene text does.
CF_REGISTER_COMPONENT(WaypointLog);

using V = std::vector<std::string>;

// Shared setting of the mover tests. Members are built in the order they are declared, and that
// order matters: the engine has to exist before the system, the entity and the component that the
// references below are bound to.
struct PathFixture : ::testing::Test {
    Engine engine;
    PathMovers& movers = engine.addSystem<PathMovers>();
    Entity& logEntity = engine.createEntity("Log");
    WaypointLog& log = logEntity.add<WaypointLog>();
    std::vector<std::string> logs;
    // A quarter second has an exact binary form, and so do the distances the tests derive from it
    // (4 * 0.25 = 1). That is why many positions can be compared with EXPECT_EQ and need no
    // tolerance.
    static constexpr double kDt = 0.25;

    void SetUp() override {
        setLogToStderr(false);
        // The sink writes into this fixture's own list, so it holds a pointer to the fixture and
        // must be taken out again before the fixture is gone.
        setLogSink([this](std::string_view line) { logs.emplace_back(line); });
        engine.spawn(logEntity);
    }
    void TearDown() override {
        // Dropping the sink first ends all use of the logs list. Without this, a later log line
        // would be written into a destroyed fixture.
        setLogSink(nullptr);
        setLogToStderr(true);
    }
    // An unspawned rig: add events, then spawn().
    PathMover& rig(std::vector<glm::vec3> points, float speed, const char* name = "Rig") {
        // The entity's name ends up in the text of log lines and in what arrived() records, so
        // tests that look for "Rig" depend on the default.
        Entity& e = engine.createEntity(name);
        PathMover& m = e.add<PathMover>();
        m.points = std::move(points);
        m.speed = speed;
        return m;
    }
    // Every waypoint notes its index.
    void noteAll(PathMover& m) {
        // The loop reads the number of points, so the points have to be set before this is called;
        // rig() does that.
        for (int i = 0; i < int(m.points.size()); ++i) on(m, i, "note", Value(i));
    }
    // Binds one operation to one waypoint. The target is the log component unless another is
    // given, such as the mover itself for "pause" and "changeSpeed". An empty argument leaves the
    // choice of argument to the caller of the binding.
    void on(PathMover& m, int waypoint, const char* op, std::optional<Value> arg,
            Component* target = nullptr) {
        // Every call adds a further WaypointEvent component, so one waypoint may have several. The
        // tests expect them to run in the order in which they were added.
        auto& ev = m.entity().add<WaypointEvent>();
        ev.waypoint = waypoint;
        ev.onReached.list.push_back(Binding{Ref<Component>(target ? target : &log), op, std::move(arg)});
    }
    void spawn(PathMover& m) { engine.spawn(m.entity()); }
    void frames(int n) {
        for (int i = 0; i < n; ++i) engine.frame(kDt);
    }
    // Counts lines, not occurrences: a line that holds the text twice still counts once.
    int logged(std::string_view part) const {
        int n = 0;
        for (const auto& l : logs) n += l.find(part) != std::string::npos;
        return n;
    }
};

// Three points one unit apart along x; speed 4 at 0.25 s a frame: one unit per frame.
const std::vector<glm::vec3> kLine = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};

// ---- motion and events -----------------------------------------------------------------------------------

using PathMoverEvents = PathFixture;

// At speed 4 a frame covers one unit, and the path is four units long. Frame 1 only places the
// mover, frame 2 ends at x = 1, frame 3 on the corner, frame 4 halfway up the second leg and frame
// 5 on the last point.
TEST_F(PathMoverEvents, MovesAtItsSpeedAndFiresEachWaypointOnArrival) {
    PathMover& m = rig({{0, 0, 0}, {2, 0, 0}, {2, 0, 2}}, 4);
    // A start far from the path shows that the mover is put on the first point and does not travel
    // there from where it stood.
    m.entity().setPosition({9, 9, 9});
    noteAll(m);
    spawn(m);
    frames(1);  // the move starts on the first frame and is put on its first point
    EXPECT_EQ(m.entity().position(), glm::vec3(0, 0, 0));
    // Being placed on the first point is not yet an arrival: waypoint 0 is reported with the first
    // real movement, one frame later.
    EXPECT_TRUE(log.seen.empty());
    frames(1);
    EXPECT_EQ(m.entity().position(), glm::vec3(1, 0, 0));
    EXPECT_EQ(log.seen, V{"0"});
    frames(1);
    EXPECT_EQ(log.seen, (V{"0", "1"}));
    frames(1);  // round the corner
    EXPECT_EQ(m.entity().position(), glm::vec3(2, 0, 1));
    EXPECT_TRUE(m.isMoving());
    frames(1);
    EXPECT_EQ(log.seen, (V{"0", "1", "2"}));
    EXPECT_FALSE(m.isMoving());
    EXPECT_TRUE(m.isFinished());
    // Further frames after the end must neither move the entity nor repeat the last event.
    frames(3);
    EXPECT_EQ(m.entity().position(), glm::vec3(2, 0, 2));
    EXPECT_EQ(log.seen.size(), 3u);
}

// Speed 40 gives 10 units in a quarter second, more than the 1 + 1 + 2 + 4 = 8 units of the path.
// The second frame therefore passes every waypoint, and the surplus must not carry the mover past
// the end.
TEST_F(PathMoverEvents, SeveralWaypointsInOneFrameFireInOrder) {
    PathMover& m = rig({{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {3, 0, 1}, {3, 0, 5}}, 40);
    noteAll(m);
    on(m, 2, "arrived", std::nullopt);  // no argument of its own: given the moving entity
    // Waypoint 2 now has three events: the one from noteAll(), the entity's name and this one.
    // They appear as "2", "Rig", "22", before anything from waypoint 3.
    on(m, 2, "note", Value(22));
    spawn(m);
    frames(2);
    EXPECT_EQ(log.seen, (V{"0", "1", "2", "Rig", "22", "3", "4"}));
    EXPECT_EQ(m.entity().position(), glm::vec3(3, 0, 5));
    EXPECT_EQ(m.currentWaypoint(), 4);
}

TEST_F(PathMoverEvents, PauseFromAnEventHoldsUntilResumed) {
    PathMover& m = rig(kLine, 6);
    noteAll(m);
    // Added after noteAll(), so the waypoint's own note is recorded before the mover pauses
    // itself.
    on(m, 1, "pause", std::nullopt, &m);
    spawn(m);
    frames(2);  // 1.5 units' worth, but it stops on waypoint 1
    EXPECT_EQ(m.entity().position(), glm::vec3(1, 0, 0));
    EXPECT_TRUE(m.isPaused());
    EXPECT_FALSE(m.isMoving());
    frames(4);
    EXPECT_EQ(m.entity().position(), glm::vec3(1, 0, 0));
    EXPECT_EQ(callOperation(m, "resume", {}), "");
    // The resume counts at once, before another frame has run.
    EXPECT_TRUE(m.isMoving());
    frames(1);
    EXPECT_EQ(m.entity().position(), glm::vec3(2, 0, 0));
    // Waypoint 1 appears once: going on from the point where it paused does not report that point
    // again.
    EXPECT_EQ(log.seen, (V{"0", "1", "2"}));
}

TEST_F(PathMoverEvents, SpeedChangedByAnEventGovernsTheRestOfTheFrame) {
    PathMover& m = rig({{0, 0, 0}, {1, 0, 0}, {5, 0, 0}}, 8);
    on(m, 1, "changeSpeed", Value(2.0f), &m);
    spawn(m);
    frames(2);  // waypoint 1 after 0.125 s, then 0.125 s at speed 2
    // At the old speed the whole frame would have covered two units and ended at x = 2. The result
    // 1.25 is 1 + 0.125 * 2.
    EXPECT_EQ(m.entity().position(), glm::vec3(1.25f, 0, 0));
    EXPECT_EQ(m.speed, 2.0f);
    // Zero is an accepted speed, unlike the negative one refused in the bad data tests, and the
    // move goes on existing without progress.
    EXPECT_EQ(callOperation(m, "changeSpeed", {Value(0.0f)}), "");
    frames(2);
    EXPECT_EQ(m.entity().position(), glm::vec3(1.25f, 0, 0));
    EXPECT_TRUE(m.isMoving());  // standing, not stopped
}

struct LoopCase {
    const char* name;
    PathLoop loop;
    bool closed;
    V expected;  // after six frames
};

// Frame 1 places the mover, so six frames give five units of travel along points one unit apart. A
// yoyo visits 1, 2, 1, 0, 1. On the closed path the way back from the last point is a leg of two
// units, so a lap takes four units and the fifth reaches waypoint 1 again. The plain restart jumps
// without using up distance.
TEST_F(PathMoverEvents, LoopTypesAndClosedPaths) {
    const std::vector<LoopCase> cases = {
        {"once", PathLoop::None, false, {"0", "1", "2"}},
        {"restart jumps back to the first point",
         PathLoop::Restart,
         false,
         {"0", "1", "2", "0", "1", "2", "0", "1"}},
        {"restart on a closed path goes round", PathLoop::Restart, true, {"0", "1", "2", "0", "1"}},
        {"yoyo turns at both ends", PathLoop::Yoyo, false, {"0", "1", "2", "1", "0", "1"}},
        {"once round a closed path ends on the first point", PathLoop::None, true, {"0", "1", "2", "0"}},
    };
    for (const LoopCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The log is shared by all cases, so what the previous one recorded has to go first.
        log.seen.clear();
        PathMover& m = rig(kLine, 4);
        m.loopType = c.loop;
        m.closed = c.closed;
        noteAll(m);
        spawn(m);
        frames(6);
        EXPECT_EQ(log.seen, c.expected);
        engine.destroy(&m.entity());
        // Lets the destroy take effect before the next rig is created under the same name.
        frames(1);
    }
}

// ---- control ---------------------------------------------------------------------------------------------

using PathMoverControl = PathFixture;

TEST_F(PathMoverControl, StopEndsTheMoveAndStartFromBeginningBeginsAgain) {
    PathMover& m = rig(kLine, 4);
    m.playOnStart = false;
    noteAll(m);
    spawn(m);
    frames(2);
    EXPECT_FALSE(m.isMoving());
    EXPECT_TRUE(log.seen.empty());
    EXPECT_EQ(callOperation(m, "startFromBeginning", {}), "");
    // Unlike a start on spawn, an explicit start places the mover within the call, so this single
    // frame already travels a full unit.
    frames(1);
    EXPECT_EQ(m.entity().position(), glm::vec3(1, 0, 0));
    m.stop();
    m.resume();  // a stop is not a pause
    frames(2);
    EXPECT_EQ(m.entity().position(), glm::vec3(1, 0, 0));
    m.startFromBeginning();
    EXPECT_EQ(m.entity().position(), glm::vec3(0, 0, 0));
    frames(1);
    // The stopped run and the new one each report waypoints 0 and 1; the stop itself adds nothing.
    EXPECT_EQ(log.seen, (V{"0", "1", "0", "1"}));
    Value moving;
    EXPECT_EQ(callOperation(m, "isMoving", {}, &moving), "");
    EXPECT_EQ(moving, Value(true));
}

TEST_F(PathMoverControl, StandsStillInNearFrozenTimeAndWhileDisabled) {
    PathMover& m = rig(kLine, 4);
    spawn(m);
    frames(2);
    // Eight frames at this scale add up to 8 * 0.25 * 0.0000001 * 4 = 0.0000008 units, far inside
    // the tolerance. The point is that tiny time steps must not upset the mover.
    engine.setTimeScale(0.0000001);
    frames(8);
    EXPECT_NEAR(m.entity().position().x, 1.0f, 1e-5f);
    engine.setTimeScale(1);
    m.setEnabled(false);
    frames(3);
    EXPECT_NEAR(m.entity().position().x, 1.0f, 1e-5f);
    // Disabling keeps the progress: the next frame goes on from x = 1 to x = 2 and does not begin
    // again at the first point.
    m.setEnabled(true);
    frames(1);
    EXPECT_NEAR(m.entity().position().x, 2.0f, 1e-5f);
}

// A mover that is disabled when it spawns keeps its automatic start for later. Once enabled it
// needs the usual two frames, one to be placed and one to travel.
TEST_F(PathMoverControl, SwitchedOnLaterItStartsThen) {
    PathMover& m = rig(kLine, 4);
    m.setEnabled(false);
    spawn(m);
    frames(3);
    EXPECT_FALSE(m.isMoving());
    m.setEnabled(true);
    frames(2);
    EXPECT_EQ(m.entity().position(), glm::vec3(1, 0, 0));
}

// The entity begins at the origin, two units from the first point. Frame 2 brings it halfway,
// facing +x, and frame 3 to the point, where waypoint 0 is reported. Frame 4 goes up the path
// itself, facing +z.
TEST_F(PathMoverControl, MoveToPathTravelsToTheFirstPointAndOrientFacesTheWay) {
    PathMover& m = rig({{2, 0, 0}, {2, 0, 5}}, 4);
    m.moveToPath = true;
    m.orientToPath = true;
    noteAll(m);
    spawn(m);
    frames(2);
    EXPECT_EQ(m.entity().position(), glm::vec3(1, 0, 0));
    EXPECT_NEAR(m.entity().forward().x, 1.0f, 1e-5f);
    EXPECT_TRUE(log.seen.empty());
    frames(2);
    EXPECT_EQ(log.seen, V{"0"});
    EXPECT_NEAR(m.entity().forward().z, 1.0f, 1e-5f);
}

// ---- bad data --------------------------------------------------------------------------------------------

using PathMoverBadData = PathFixture;

TEST_F(PathMoverBadData, EmptyPathIsLoggedOnceAndNothingMoves) {
    PathMover& m = rig({}, 4);
    m.entity().setPosition({3, 4, 5});
    on(m, 0, "note", Value(0));
    spawn(m);
    frames(3);
    // Explicit calls must not get an empty path going either, nor write the message a second time.
    m.startFromBeginning();
    m.resume();
    frames(3);
    EXPECT_EQ(m.entity().position(), glm::vec3(3, 4, 5));
    EXPECT_FALSE(m.isMoving());
    EXPECT_TRUE(log.seen.empty());
    EXPECT_EQ(logged("/Rig: PathMover has no points"), 1);
}

TEST_F(PathMoverBadData, BadValuesAreRefusedOrReportedAndNeverCrash) {
    // Both points lie in the same place, so the path has no length and a yoyo over it would turn
    // round endlessly within one frame.
    PathMover& m = rig({{0, 0, 0}, {0, 0, 0}}, 4);
    m.loopType = PathLoop::Yoyo;
    on(m, 7, "note", Value(7));
    on(m, -1, "note", Value(-1));
    on(m, 1, "nosuchop", std::nullopt);
    spawn(m);
    frames(3);
    EXPECT_EQ(logged("waypoint 7 is outside the path's 2 point(s)"), 1);
    EXPECT_EQ(logged("waypoint -1 is outside"), 1);
    EXPECT_EQ(logged("cannot loop over a path with no length"), 1);
    EXPECT_EQ(logged("nosuchop"), 1);  // the binding's own report, once: the path ran once
    EXPECT_TRUE(m.isFinished());

    m.changeSpeed(-3);
    // NaN compares false with everything, so a plain test for "less than zero" would let it
    // through. The speed must stay at 4 after both calls.
    m.changeSpeed(std::nanf(""));
    EXPECT_EQ(m.speed, 4.0f);
    EXPECT_EQ(logged("speed -3 refused"), 1);

    PathLoop loop = PathLoop::None;
    FieldRef f = fieldRef(loop);
    // An enum field is set from text: an unknown name is refused, while case does not matter for a
    // known one. Reading the field back gives the spelling "Yoyo".
    EXPECT_FALSE(f.set(&loop, Value(std::string("PingPong"))));
    EXPECT_TRUE(f.set(&loop, Value(std::string("yoyo"))));
    EXPECT_EQ(loop, PathLoop::Yoyo);
    ASSERT_TRUE(findField(m, "loopType"));
    EXPECT_EQ(findField(m, "loopType")->get(&m.loopType), Value(std::string("Yoyo")));
}

// After two frames the mover is at x = 1 with the last point ahead. Cutting the list to one point
// removes its goal, so it has to stop instead of reading beyond the list, and say so once.
TEST_F(PathMoverBadData, PointsRemovedUnderARunningMoveStopIt) {
    PathMover& m = rig(kLine, 4);
    spawn(m);
    frames(2);
    m.points.resize(1);
    frames(2);
    EXPECT_FALSE(m.isMoving());
    EXPECT_EQ(logged("path changed while it moved"), 1);
}

// ---- scene data ------------------------------------------------------------------------------------------

// A rig whose waypoint events, written in a scene file, call a recorder and the mover itself.
constexpr const char* kRigScene = R"({"entities": [
  {"name": "Log", "components": [{"type": "WaypointLog"}]},
  {"name": "Rig", "components": [
    {"type": "PathMover", "fields": {"points": [[0, 0, 0], [1, 0, 0], [3, 0, 0]], "speed": 4, "loopType": "LOOPTYPE"}},
    {"type": "WaypointEvent", "fields": {"waypoint": 1, "onReached": [
      {"target": "/Log", "op": "note", "arg": 1},
      {"target": "/Rig", "op": "changeSpeed", "arg": 8},
      {"target": "/Log", "op": "arrived"}]}},
    {"type": "WaypointEvent", "fields": {"waypoint": 2, "onReached": [{"target": "/Log", "op": "note", "arg": 2}]}}
  ]}
]})";

// Tests here build their own Engine, since the scene has to be loaded from a file first. The
// folder carries the name of the running test.
struct PathMoverSceneData : ::testing::Test {
    // One folder per test: CTest runs the tests of this fixture side by side.
    std::filesystem::path dir = std::filesystem::path(CINDER_BINARY_DIR) / "path_test_scene" /
                                ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::vector<std::string> logs;
    void SetUp() override {
        // Opening a file for writing does not create its folder, so this has to come before
        // write().
        std::filesystem::create_directories(dir);
        setLogToStderr(false);
        setLogSink([this](std::string_view line) { logs.emplace_back(line); });
    }
    void TearDown() override {
        setLogSink(nullptr);
        setLogToStderr(true);
    }
    std::filesystem::path write(std::string_view loopType) {
        std::string text = kRigScene;
        // The search is case-sensitive, so it finds the upper-case placeholder and not the key
        // "loopType" before it. The 8 is the placeholder's length.
        text.replace(text.find("LOOPTYPE"), 8, loopType);
        const auto file = dir / "rig.json";
        // The stream is a temporary and closes at the end of this statement, so the text is on
        // disk before the loader opens the file.
        std::ofstream(file) << text;
        return file;
    }
};

TEST_F(PathMoverSceneData, EventsBoundInTheSceneFileCallTheirOperations) {
    Engine engine;
    engine.addSystem<PathMovers>();
    engine.setScene(0, jsonScene(write("None"), ContentCatalog::make(dir)));
    // The lookups below are used without a check, so a failed load has to end the test here.
    ASSERT_TRUE(engine.loadSceneNow(0));
    for (int i = 0; i < 3; ++i) engine.frame(0.25);
    auto* log = engine.find("/Log")->get<WaypointLog>();
    auto* mover = engine.find("/Rig")->get<PathMover>();
    // Waypoint 1 after one unit; the speed of 8 then covers the last two units in the next quarter second.
    EXPECT_EQ(log->seen, (V{"1", "Rig", "2"}));
    EXPECT_EQ(mover->speed, 8.0f);
    EXPECT_EQ(mover->entity().position(), glm::vec3(3, 0, 0));
}

// One bad field value refuses the whole scene: the load reports failure and not even the entity is
// left behind.
TEST_F(PathMoverSceneData, UnknownLoopTypeStopsTheLoad) {
    Engine engine;
    engine.addSystem<PathMovers>();
    engine.setScene(0, jsonScene(write("PingPong"), ContentCatalog::make(dir)));
    EXPECT_FALSE(engine.loadSceneNow(0));
    EXPECT_EQ(engine.find("/Rig"), nullptr);
    // The field's name and the explanation are looked for separately, so they may stand in one log
    // line or in two.
    bool named = false, explained = false;
    for (const auto& l : logs) {
        named = named || l.find("loopType") != std::string::npos;
        explained =
            explained || l.find("expected a path loop type (None, Restart or Yoyo), found \"PingPong\"") !=
                             std::string::npos;
    }
    EXPECT_TRUE(named);
    EXPECT_TRUE(explained);
}

}  // namespace
