// Lifecycle order, activation rules, destruction, handles and scenes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine.h"

using namespace cf;

namespace {

// One list shared by the probes of a test, so the order of steps across different entities can be
// compared. The fixture clears it before each test, and take() empties it between checks.
std::vector<std::string> g_log;

// Records every step it gets as "name.step".
class Probe : public Behaviour {
  public:
    CF_COMPONENT(Probe);
    std::string label;
    bool throwInUpdate = false;
    void awake() override { note("awake"); }
    void onEnable() override { note("enable"); }
    void start() override { note("start"); }
    void fixedUpdate() override { note("fixed"); }
    void update() override {
        // Noted before the throw, so a failing step still shows up in the log.
        note("update");
        if (throwInUpdate) throw MissingReference("missing reference to an entity");
    }
    void lateUpdate() override { note("late"); }
    void onDisable() override { note("disable"); }
    void onDestroy() override { note("destroy"); }

  private:
    void note(const char* step) { g_log.push_back(label + "." + step); }
};

// No per-frame steps at all: must never sit in the per-frame lists.
class Quiet : public Behaviour {};

struct Fixture : ::testing::Test {
    Engine engine;
    void SetUp() override {
        g_log.clear();
        setLogToStderr(false);
    }
    void TearDown() override { setLogToStderr(true); }
    // The label is set only after add returns, so a step run inside add would be logged without
    // it. Add probes before spawn when the first steps matter.
    Probe& probe(Entity& e, const std::string& label) {
        auto& p = e.add<Probe>();
        p.label = label;
        return p;
    }
    // Hands over the log and leaves it empty, so each check sees only the steps since the last
    // take.
    std::vector<std::string> take() { return std::exchange(g_log, {}); }
    static constexpr double kDt = 1.0 / 60.0;
};

using Lifecycle = Fixture;
using V = std::vector<std::string>;

TEST_F(Lifecycle, SpawnRunsCreationAndEnabledStepsInSceneOrderThenStartsNextFrame) {
    Entity& root = engine.createEntity("Root");
    Entity& child = engine.createEntity("Child", &root);
    Entity& off = engine.createEntity("Off", &root);
    off.setActive(false);
    probe(root, "r");
    probe(child, "c");
    probe(off, "o");
    Probe& disabled = probe(child, "d");
    disabled.setEnabled(false);
    EXPECT_TRUE(take().empty()) << "nothing runs before spawn";

    engine.spawn(root);
    // Parent before child, and each component is enabled right after its creation step. The
    // disabled "d" gets its creation step but no enable; "o" gets neither, because its entity is
    // inactive.
    EXPECT_EQ(take(), (V{"r.awake", "r.enable", "c.awake", "c.enable", "d.awake"}));

    engine.frame(kDt);
    // First-frame steps come before the frame's physics and per-frame steps.
    const V frame1 = take();
    // Stops the test here if the list is too short for the two reads that follow.
    ASSERT_GE(frame1.size(), 2u);
    EXPECT_EQ(frame1[0], "r.start");
    EXPECT_EQ(frame1[1], "c.start");
    EXPECT_EQ(std::count(frame1.begin(), frame1.end(), "r.start"), 1);

    engine.frame(kDt);
    for (const auto& s : take()) EXPECT_EQ(s.find("start"), std::string::npos) << s;
}

TEST_F(Lifecycle, ActivationDeactivationAndComponentToggles) {
    // Each act works on a fresh Root with one Child, probes "r" and "c", both already started. The
    // expected list is what the log holds when act returns, so an act that clears the log midway
    // leaves its preparation out of the comparison.
    struct Case {
        const char* name;
        std::function<void(Entity& root, Entity& child, Probe& c)> act;
        V expected;
    };
    const std::vector<Case> cases = {
        {"deactivate parent", [](Entity& r, Entity&, Probe&) { r.setActive(false); },
         V{"r.disable", "c.disable"}},
        {"reactivate parent: enabled steps only",
         [](Entity& r, Entity&, Probe&) {
             r.setActive(false);
             g_log.clear();
             r.setActive(true);
         },
         V{"r.enable", "c.enable"}},
        {"deactivate child under inactive parent is silent",
         [](Entity& r, Entity& c, Probe&) {
             r.setActive(false);
             g_log.clear();
             // This changes only the child's own flag. When the parent comes back the child stays
             // off, which is why just "r.enable" is expected.
             c.setActive(false);
             r.setActive(true);
         },
         V{"r.enable"}},
        {"disable component", [](Entity&, Entity&, Probe& p) { p.setEnabled(false); }, V{"c.disable"}},
        {"disable twice is one step",
         [](Entity&, Entity&, Probe& p) {
             p.setEnabled(false);
             p.setEnabled(false);
         },
         V{"c.disable"}},
        {"re-enable component",
         [](Entity&, Entity&, Probe& p) {
             p.setEnabled(false);
             p.setEnabled(true);
         },
         V{"c.disable", "c.enable"}},
        {"enable component on inactive entity waits for activation",
         [](Entity&, Entity& c, Probe& p) {
             c.setActive(false);
             p.setEnabled(false);
             p.setEnabled(true);
             g_log.clear();
             c.setActive(true);
         },
         V{"c.enable"}},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        Entity& root = engine.createEntity("Root");
        Entity& child = engine.createEntity("Child", &root);
        probe(root, "r");
        Probe& c = probe(child, "c");
        engine.spawn(root);
        // Runs the first-frame steps now, so they cannot turn up among the steps of the act.
        engine.frame(kDt);
        take();
        tc.act(root, child, c);
        EXPECT_EQ(take(), tc.expected);
        engine.destroy(&root);
        // Destruction waits for the end of a frame. The take after it drops the disable and
        // destroy steps, which would otherwise leak into the next case.
        engine.frame(kDt);
        take();
    }
}

TEST_F(Lifecycle, CreationStepOnlyOnFirstActivationOfAnInactiveEntity) {
    Entity& e = engine.createEntity("Sleeper");
    e.setActive(false);
    probe(e, "s");
    engine.spawn(e);
    engine.frame(kDt);
    // Neither spawn nor a whole frame runs a step on an inactive entity, not even the creation
    // step.
    EXPECT_TRUE(take().empty());
    e.setActive(true);
    // Both steps run inside setActive, without waiting for a frame.
    EXPECT_EQ(take(), (V{"s.awake", "s.enable"}));
    e.setActive(false);
    e.setActive(true);
    // The second activation enables again but does not repeat the creation step.
    EXPECT_EQ(take(), (V{"s.disable", "s.enable"}));
    engine.frame(kDt);
    // Being switched off and on before its first frame does not cost the probe its start step.
    EXPECT_EQ(take().front(), "s.start");
}

TEST_F(Lifecycle, DestroyIsDeferredToTheEndOfTheFrame) {
    struct Killer : Behaviour {
        // Holds a handle rather than a pointer, since the victim is gone once the frame ends.
        EntityRef victim;
        // The cf:: is needed: inside this local class a bare engine would find the fixture's
        // member of that name, not the function.
        void update() override { cf::engine().destroy(victim.get()); }
    };
    Entity& a = engine.createEntity("A");
    Entity& b = engine.createEntity("B");
    Entity& bChild = engine.createEntity("BChild", &b);
    a.add<Killer>().victim = b.ref();
    probe(b, "b");
    probe(bChild, "bc");
    engine.spawn(a);
    engine.spawn(b);
    // Taken while b is alive; after the frame the reference b must not be used, but the handle can
    // still be asked.
    const EntityRef bRef = b.ref();
    engine.frame(kDt);
    const V log = take();
    // b still got its own late step in the frame that destroyed it.
    EXPECT_NE(std::find(log.begin(), log.end(), "b.late"), log.end());
    const auto disable = std::find(log.begin(), log.end(), "b.disable");
    const auto destroy = std::find(log.begin(), log.end(), "b.destroy");
    ASSERT_NE(disable, log.end());
    ASSERT_NE(destroy, log.end());
    // These are positions in the same log, so a smaller iterator means an earlier step.
    EXPECT_LT(disable, destroy);
    EXPECT_LT(std::find(log.begin(), log.end(), "bc.disable"), destroy)
        << "subtree disabled before destroyed";
    EXPECT_FALSE(bRef);
    EXPECT_EQ(engine.find("/B"), nullptr);
    // Only A is left, so BChild was removed along with its parent.
    EXPECT_EQ(engine.entityCount(), 1u);
}

TEST_F(Lifecycle, QuietBehavioursAndStepsMatchOverrides) {
    // The mask is asked of the type, without an instance: a step counts only if the class
    // overrides it.
    EXPECT_FALSE(stepMaskOf<Quiet>().update);
    EXPECT_TRUE(stepMaskOf<Probe>().update);
    EXPECT_TRUE(stepMaskOf<Probe>().lateUpdate);
}

TEST_F(Lifecycle, AThrowingStepIsReportedAndTheFrameGoesOn) {
    std::vector<std::string> lines;
    setLogSink([&](std::string_view l) { lines.emplace_back(l); });
    Entity& e = engine.createEntity("Boom");
    Entity& other = engine.createEntity("Other");
    probe(e, "x").throwInUpdate = true;
    probe(other, "y");
    engine.spawn(e);
    engine.spawn(other);
    engine.frame(kDt);
    engine.frame(kDt);
    // The sink refers to the local lines, so it is removed before the ASSERT below could leave the
    // test early.
    setLogSink(nullptr);
    const V log = take();
    EXPECT_EQ(std::count(log.begin(), log.end(), "y.update"), 2);
    // Two frames give two late steps: the throw costs x the rest of its update, but neither its
    // late step in that frame nor its steps in the next.
    EXPECT_EQ(std::count(log.begin(), log.end(), "x.late"), 2) << "only the throwing step is skipped";
    ASSERT_FALSE(lines.empty());
    // The report names the entity by its path and the step as type and method, so the culprit can
    // be found from the log.
    EXPECT_NE(lines[0].find("/Boom"), std::string::npos);
    EXPECT_NE(lines[0].find("Probe.update"), std::string::npos);
}

TEST_F(Lifecycle, HandlesReadEmptyAfterDestroyAndAfterSceneLoad) {
    engine.setScene(1, std::make_unique<CodeScene>("one", [](Engine& en, std::vector<Entity*>& roots) {
                        roots.push_back(&en.createEntity("Level"));
                    }));
    ASSERT_TRUE(engine.loadSceneNow(1));
    Entity* level = engine.find("/Level");
    ASSERT_NE(level, nullptr);
    Probe& p = probe(*level, "l");
    const EntityRef ref = level->ref();
    const Ref<Probe> pref = &p;
    EXPECT_TRUE(ref);
    EXPECT_EQ(pref.get(), &p);
    // Unlike loadSceneNow, this only asks for the load; the frame below carries it out.
    engine.loadScene(1);
    engine.frame(kDt);
    // The old Level and its probe are gone, so level and p must not be used from here on; only the
    // handles may be asked.
    EXPECT_FALSE(ref);
    EXPECT_FALSE(pref);
    // Reaching through an empty handle throws instead of touching the destroyed probe.
    EXPECT_THROW((void)pref->label, MissingReference);
    EXPECT_NE(engine.find("/Level"), nullptr) << "the reloaded scene has its own Level";
    // The new Level has the same name and path, yet its handle differs: handles stand for one
    // particular entity, not for a path.
    EXPECT_NE(engine.find("/Level")->ref(), ref);
}

TEST_F(Lifecycle, SurvivingEntitiesAreKeptAcrossLoadsAndListedLast) {
    engine.setScene(0, std::make_unique<CodeScene>("a", [](Engine& en, std::vector<Entity*>& roots) {
                        Entity& keep = en.createEntity("Keeper");
                        keep.keepAcrossLoads();
                        // Keeper is put first in its own scene on purpose, so finding it last
                        // after the next load shows that the order really changed.
                        roots.push_back(&keep);
                        roots.push_back(&en.createEntity("Scenery"));
                    }));
    engine.setScene(2, std::make_unique<CodeScene>("b", [](Engine& en, std::vector<Entity*>& roots) {
                        roots.push_back(&en.createEntity("Other"));
                    }));
    ASSERT_TRUE(engine.loadSceneNow(0));
    Entity* keeper = engine.find("/Keeper");
    probe(*keeper, "k");
    probe(*engine.find("/Scenery"), "s");
    engine.frame(kDt);
    take();
    engine.loadScene(2);
    engine.frame(kDt);
    const V log = take();
    EXPECT_NE(std::find(log.begin(), log.end(), "s.destroy"), log.end());
    // The survivor is not even disabled during the load, and the check below finds it at the same
    // address.
    EXPECT_EQ(std::find(log.begin(), log.end(), "k.disable"), log.end());
    EXPECT_EQ(engine.find("/Keeper"), keeper);
    EXPECT_EQ(engine.find("/Scenery"), nullptr);
    EXPECT_EQ(engine.activeSceneIndex(), 2);
    const auto roots = engine.roots();
    ASSERT_EQ(roots.size(), 2u);
    // Roots of the new scene come first, followed by the one carried over.
    EXPECT_EQ(roots[0]->name(), "Other");
    EXPECT_EQ(roots[1]->name(), "Keeper");
}

TEST_F(Lifecycle, NewSceneStartsInTheNextFrameAndUnloadDisablesThenDestroys) {
    // Captures this to reach the fixture's probe helper while the scene is being built.
    engine.setScene(3, std::make_unique<CodeScene>("s", [this](Engine& en, std::vector<Entity*>& roots) {
                        Entity& a = en.createEntity("A");
                        probe(a, "new");
                        roots.push_back(&a);
                    }));
    Entity& old = engine.createEntity("Old");
    probe(old, "old");
    engine.spawn(old);
    engine.frame(kDt);
    take();
    engine.loadScene(3);
    engine.frame(kDt);
    // The running frame finishes its steps for Old before the unload, and only then is the new
    // scene created and enabled, with no start yet. Old was spawned by the test rather than by a
    // scene, and is unloaded all the same. The list must match exactly, so the single "old.fixed"
    // also depends on kDt and on the one frame run before.
    EXPECT_EQ(take(), (V{"old.fixed", "old.update", "old.late", "old.disable", "old.destroy", "new.awake",
                         "new.enable"}));
    engine.frame(kDt);
    EXPECT_EQ(take().front(), "new.start");
}

TEST_F(Lifecycle, FailedSceneKeepsTheOldSceneAndCreatesNothing) {
    struct Broken : SceneSource {
        std::string describeSource() const override { return "broken.json"; }
        // Preparation fails before anything is built, so the load must stop without calling
        // instantiate, which would fail the test.
        bool prepare(std::string& error) override {
            error = "unknown field";
            return false;
        }
        void instantiate(Engine&, std::vector<Entity*>&) override { ADD_FAILURE() << "must not build"; }
    };
    engine.setScene(4, std::make_unique<Broken>());
    Entity& old = engine.createEntity("Old");
    engine.spawn(old);
    EXPECT_FALSE(engine.loadSceneNow(4));
    // Same address as before: Old was kept, not torn down and built again.
    EXPECT_EQ(engine.find("/Old"), &old);
}

TEST_F(Lifecycle, FindByPathWithSiblingIndexAndReparentKeepsWorldPosition) {
    Entity& root = engine.createEntity("Canvas");
    engine.createEntity("Item", &root).setLocalPosition({1, 0, 0});
    Entity& second = engine.createEntity("Item", &root);
    engine.createEntity("Leaf", &second);
    engine.spawn(root);
    // The index counts siblings of the same name from zero, so [1] is the second Item. With two of
    // them [2] finds nothing.
    EXPECT_EQ(engine.find("/Canvas/Item[1]"), &second);
    EXPECT_EQ(engine.find("/Canvas/Item[1]/Leaf")->parent(), &second);
    EXPECT_EQ(engine.find("/Canvas/Item[2]"), nullptr);
    EXPECT_EQ(second.path(true), "/Canvas/Item[1]");

    // The root is both moved and turned, so keeping the world position takes more than subtracting
    // an offset. Mover at (3, 4, 5) lies (-7, 4, 5) from the root, and the turn has to be undone
    // on top of that.
    root.setLocalPosition({10, 0, 0});
    root.setLocalEulerAngles({0, 90, 0});
    Entity& mover = engine.createEntity("Mover");
    mover.setPosition({3, 4, 5});
    engine.spawn(mover);
    mover.setParent(&root, true);
    // Compared with a small tolerance because the position goes through float rotation into local
    // space and back.
    EXPECT_NEAR(glm::distance(mover.position(), glm::vec3(3, 4, 5)), 0.0f, 1e-4f);
    // With false the local values stay as they are. They were worked out relative to the moved and
    // turned root, so without that parent they give a different world position.
    mover.setParent(nullptr, false);
    EXPECT_NE(glm::distance(mover.position(), glm::vec3(3, 4, 5)), 0.0f) << "local values kept";
}

}  // namespace
