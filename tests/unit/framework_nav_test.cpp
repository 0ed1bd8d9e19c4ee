// The navigation graph and NPCs walking it: the way round a wall instead of through it, waiting when the
// goal is walled in, and the straight walk when nothing is in the way.
#include <gtest/gtest.h>

#include "framework/NavGraph.h"
#include "framework_fixture.h"

using namespace fwtest;

namespace {

// A 40 m square graph at the origin, a wall across the way from (0, 0, 0) to (0, 0, 12), and a walker
// whose route has that one point. No player: the walker only walks.
struct NavWorld : World {
    NavGraph* graph = nullptr;
    AI* walker = nullptr;

    cf::Entity& box(const char* name, glm::vec3 centre, glm::vec3 size) {
        cf::Entity& e = engine.createEntity(name);
        e.setPosition(centre);
        e.add<cf::BoxCollider>().size = size;
        engine.spawn(e);
        return e;
    }
    void build(glm::vec3 goal) {
        buildController(Mode::Levels, 3);
        start();
        cf::Entity& g = engine.createEntity("Nav");
        graph = &g.add<NavGraph>();
        graph->size = {40, 40};
        graph->cellSize = 1;
        engine.spawn(g);
        cf::Entity& route = engine.createEntity("Route");
        auto& group = route.add<WaypointGroup>();
        cf::Entity& point = engine.createEntity("P0", &route);
        point.setPosition(goal);
        group.wayPoints = {&point};
        engine.spawn(route);
        walker = &npc("Walker", 2, {0, 0, 0});
        walker->waypointGroup = &group;
        walker->walkSpeed = 4;
    }
    // Runs the seconds, calling `each` with the walker's place every frame.
    template <class F>
    void walk(double seconds, F each) {
        for (int i = 0; i < int(seconds / kDt); ++i) {
            frame();
            each(walker->entity().position());
        }
    }
};

TEST(FrameworkNavigation, AWallIsWalkedRoundNotThrough) {
    NavWorld w;
    w.build({0, 0, 12});
    w.box("Wall", {0, 1.5f, 6}, {12, 3, 1});  // x -6..6, z 5.5..6.5
    bool crossedWall = false;
    w.walk(12, [&](glm::vec3 p) {
        crossedWall = crossedWall || (std::abs(p.x) < 6.3f && p.z > 5.2f && p.z < 6.8f);
    });
    const glm::vec3 end = w.walker->entity().position();
    EXPECT_FALSE(crossedWall);
    EXPECT_NEAR(end.x, 0, 0.6f);
    EXPECT_NEAR(end.z, 12, 0.6f);

    EXPECT_TRUE(w.graph->blockedAt({0, 0, 6}));
    EXPECT_FALSE(w.graph->blockedAt({0, 0, 2}));
    EXPECT_FALSE(w.graph->lineOpen({0, 0, 0}, {0, 0, 12}));
    EXPECT_TRUE(w.graph->lineOpen({0, 0, 0}, {0, 0, 4}));
    const auto straight = w.graph->findPath({0, 0, 0}, {3, 0, 3});
    ASSERT_EQ(straight.size(), 1u);
    EXPECT_EQ(straight[0], glm::vec3(3, 0, 3));
}

TEST(FrameworkNavigation, AWalledInGoalIsWaitedForNotWalkedThrough) {
    NavWorld w;
    w.build({0, 0, 12});
    // A closed pen round the goal, 8 m across.
    w.box("North", {0, 1.5f, 16}, {9, 3, 1});
    w.box("South", {0, 1.5f, 8}, {9, 3, 1});
    w.box("East", {4, 1.5f, 12}, {1, 3, 9});
    w.box("West", {-4, 1.5f, 12}, {1, 3, 9});
    bool entered = false;
    w.walk(8, [&](glm::vec3 p) { entered = entered || (std::abs(p.x) < 4 && p.z > 7.5f && p.z < 16.5f); });
    EXPECT_FALSE(entered);
    EXPECT_TRUE(w.graph->findPath({0, 0, 0}, {0, 0, 12}).empty());
}

TEST(FrameworkNavigation, WithoutAGraphTheWalkIsStraight) {
    NavWorld w;
    w.build({0, 0, 8});
    w.graph->setEnabled(false);
    w.walk(3, [](glm::vec3) {});
    EXPECT_NEAR(w.walker->entity().position().z, 8, 0.6f);
}

// A goal inside scenery (a soldier's place in a crate) is walked to as far as the last open cell before
// it, never into the crate: straight when the way is open, and at the end of a path round a wall.
TEST(FrameworkNavigation, AGoalInsideACrateEndsAtTheLastOpenCell) {
    for (const bool wall : {false, true}) {
        SCOPED_TRACE(wall ? "round a wall" : "straight");
        NavWorld w;
        w.build({0, 0, 12});
        w.box("Crate", {0, 0.75f, 12}, {1.5f, 1.5f, 1.5f});  // x -0.75..0.75, z 11.25..12.75
        if (wall) w.box("Wall", {0, 1.5f, 6}, {12, 3, 1});
        bool inCrate = false;
        w.walk(14, [&](glm::vec3 p) {
            inCrate = inCrate || (std::abs(p.x) < 0.75f + 0.3f && std::abs(p.z - 12) < 0.75f + 0.3f);
        });
        const glm::vec3 end = w.walker->entity().position();
        EXPECT_FALSE(inCrate) << "stands at " << end.x << ", " << end.z;
        EXPECT_FALSE(w.graph->blockedAt(end));
        EXPECT_LT(glm::length(end - glm::vec3(0, 0, 12)), 2.5f) << "it stopped short of the crate";
    }
}

// A graph is built piece by piece (each piece of scenery against the cells its box reaches): its cells
// must be those a query per cell finds, a sphere of the clearance at knee and chest height over the
// centre reaching scenery (not triggers, not what rides a body), over turned boxes, spheres, capsules,
// pieces at the graph's edge and above its reach.
TEST(FrameworkNavigation, TheGraphBlocksTheCellsAQueryPerCellFinds) {
    NavWorld w;
    w.build({0, 0, 12});
    w.box("Wall", {0, 1.5f, 6}, {12, 3, 1});
    w.box("Turned", {-8, 0.5f, -7}, {3, 1, 0.6f}).setEulerAngles({0, 33, 0});
    w.box("Edge", {19.8f, 1, 0}, {2, 2, 2});
    w.box("High", {5, 4, -5}, {2, 1, 2});         // over every head
    w.box("Low", {-3, 0.05f, 12}, {2, 0.1f, 2});  // under the knee sphere, but within its reach
    w.box("Pad", {8, 0.5f, 8}, {2, 1, 2}).get<cf::BoxCollider>()->isTrigger = true;
    cf::Entity& ball = w.engine.createEntity("Ball");
    ball.setPosition({10, 1.2f, -10});
    ball.add<cf::SphereCollider>().radius = 1.3f;
    w.engine.spawn(ball);
    cf::Entity& pipe = w.engine.createEntity("Pipe");
    pipe.setPosition({-12, 0.8f, 10});
    pipe.setEulerAngles({0, 60, 90});
    auto& capsule = pipe.add<cf::CapsuleCollider>();
    capsule.radius = 0.4f;
    capsule.height = 6;
    w.engine.spawn(pipe);
    cf::Entity& cart = w.box("Cart", {12, 0.5f, 3}, {2, 1, 2});
    cart.add<cf::RigidBody>().isKinematic = true;
    cf::PhysicsWorld& world = *cf::physicsWorld();
    const float r = w.graph->clearance;
    w.graph->blockedAt({0, 0, 0});  // built at its first question
    ASSERT_EQ(w.graph->columns(), 40);
    int blocked = 0;
    for (int z = 0; z < w.graph->rows(); ++z) {
        for (int x = 0; x < w.graph->columns(); ++x) {
            const glm::vec3 at(-20 + (float(x) + 0.5f), 0, -20 + (float(z) + 0.5f));
            bool expect = false;
            for (float height : {0.7f, 1.3f}) {
                for (cf::Collider* c : world.overlapSphere(at + glm::vec3(0, height, 0), r)) {
                    expect = expect || (!c->isTrigger && !c->attachedRigidBody());
                }
            }
            EXPECT_EQ(w.graph->blockedAt(at), expect) << "cell " << x << ", " << z;
            blocked += expect;
        }
    }
    EXPECT_GT(blocked, 40);
}

// A hit NPC gets behind the nearest scenery tagged "Cover", on the side away from whoever hit it, and
// fights from there; one with coverRange 0 stands its ground.
TEST(FrameworkCover, AHitNpcGetsBehindTheNearestCover) {
    for (const float range : {10.0f, 0.0f}) {
        NavWorld w;
        w.build({0, 0, 10});
        w.walker->waypointGroup.reset();
        w.walker->entity().setPosition({0, 0, 10});
        w.walker->coverRange = range;
        w.walker->attackRange = 0;  // it keeps looking for a shot instead of standing to fire
        w.walker->runSpeed = 4;
        cf::Entity& crate = w.box("Crate", {2, 0.6f, 7}, {1, 1, 1});
        crate.setLocalScale({1.6f, 1.2f, 1.6f});
        crate.setTag("Cover");
        AI& shooter = w.npc("Shooter", 1, {0, 0, 0});
        shooter.setEnabled(false);
        w.walker->alert(cf::EntityRef(&shooter.entity()));
        w.walk(3, [](glm::vec3) {});
        const glm::vec3 at = w.walker->entity().position();
        const glm::vec3 behind = glm::vec3(2, 0, 7) + glm::normalize(glm::vec3(2, 0, 7)) * (0.8f + 0.7f);
        if (range > 0) {
            EXPECT_NEAR(at.x, behind.x, 0.6f);
            EXPECT_NEAR(at.z, behind.z, 0.6f);
        } else {
            EXPECT_GT(glm::length(at - behind), 1.0f) << "no cover was sought: it closes in on the shooter";
        }
    }
}

// The place behind a crate can lie in a cell the crate blocks (the cell's centre is nearer the crate than
// a body's reach) while a body fits there: it is still cover, walked to as far as the open cells go. A
// place that overlaps the crate is none.
TEST(FrameworkCover, APlaceBesideACrateInABlockedCellIsStillCover) {
    NavWorld w;
    w.build({0, 0, 10});
    w.walker->waypointGroup.reset();
    w.walker->entity().setPosition({0, 0, 10});
    w.walker->attackRange = 0;
    w.walker->runSpeed = 4;
    // z 6.6..8.2; the place behind it, 0.7 m off its face, is z 8.9, in the cell of centre 8.5.
    cf::Entity& crate = w.box("Crate", {0, 0.6f, 7.4f}, {1, 1, 1});
    crate.setLocalScale({1.6f, 1.2f, 1.6f});
    crate.setTag("Cover");
    const glm::vec3 behind(0, 0, 8.9f);
    ASSERT_TRUE(w.graph->blockedAt(behind));
    EXPECT_TRUE(w.graph->bodyFitsAt(behind));
    EXPECT_FALSE(w.graph->bodyFitsAt({0, 0, 8.0f}));
    EXPECT_TRUE(w.graph->bodyFitsAt({5, 0, 0}));
    AI& shooter = w.npc("Shooter", 1, {0, 0, 0});
    shooter.setEnabled(false);
    w.walker->alert(cf::EntityRef(&shooter.entity()));
    w.walk(3, [](glm::vec3) {});
    const glm::vec3 at = w.walker->entity().position();
    EXPECT_NEAR(at.x, behind.x, 0.6f);
    // It stops at the last open cell before the place: within a cell of it.
    EXPECT_NEAR(at.z, behind.z, 1.0f) << "no cover was taken: it closes in on the shooter";
}

}  // namespace
