// The navigation mesh and NPCs walking it in its crowd: the way round a wall instead of through it, a
// blast that opens a wall, a crate pushed into a corridor, two soldiers sent to one point, waiting when
// the goal is walled in, and the straight walk where no mesh lies.
#include <gtest/gtest.h>

#include "framework/NavMesh.h"
#include "framework_fixture.h"

using namespace fwtest;

namespace {

// A 40 m square mesh over a floor at the origin and a walker whose route has one point. No player: the
// walker only walks.
struct NavWorld : World {
    NavMesh* mesh = nullptr;
    AI* walker = nullptr;

    cf::Entity& box(const char* name, glm::vec3 centre, glm::vec3 size) {
        cf::Entity& e = engine.createEntity(name);
        e.setPosition(centre);
        e.add<cf::BoxCollider>().size = size;
        engine.spawn(e);
        return e;
    }
    WaypointGroup& route(const char* name, glm::vec3 goal) {
        cf::Entity& r = engine.createEntity(name);
        auto& group = r.add<WaypointGroup>();
        cf::Entity& point = engine.createEntity("P0", &r);
        point.setPosition(goal);
        group.wayPoints = {&point};
        engine.spawn(r);
        return group;
    }
    void build(glm::vec3 goal) {
        buildController(Mode::Levels, 3);
        start();
        box("Floor", {0, -0.5f, 0}, {60, 1, 60});
        cf::Entity& g = engine.createEntity("Nav");
        mesh = &g.add<NavMesh>();
        mesh->size = {40, 40};
        engine.spawn(g);
        walker = &npc("Walker", 2, {0, 0, 0});
        walker->waypointGroup = &route("Route", goal);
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
    static float length(glm::vec3 from, const std::vector<glm::vec3>& way) {
        float sum = 0;
        for (const glm::vec3& p : way) {
            sum += glm::length(glm::vec2(p.x - from.x, p.z - from.z));
            from = p;
        }
        return sum;
    }
    // Whether the way from `from` passes within the box (grown by `margin`) anywhere along it.
    static bool crosses(glm::vec3 from, const std::vector<glm::vec3>& way, glm::vec3 centre, glm::vec3 size,
                        float margin = 0.2f) {
        for (const glm::vec3& p : way) {
            for (int k = 0; k <= 20; ++k) {
                const glm::vec3 q = from + (p - from) * (float(k) / 20);
                if (std::abs(q.x - centre.x) < size.x / 2 + margin &&
                    std::abs(q.z - centre.z) < size.z / 2 + margin)
                    return true;
            }
            from = p;
        }
        return false;
    }
};

// The straight line to the target runs through a wall: the NPC goes round it.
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

    EXPECT_FALSE(w.mesh->onMesh({0, 0, 6}));
    EXPECT_TRUE(w.mesh->onMesh({0, 0, 2}));
    EXPECT_FALSE(w.mesh->lineOpen({0, 0, 0}, {0, 0, 12}));
    EXPECT_TRUE(w.mesh->lineOpen({0, 0, 0}, {0, 0, 4}));
    const auto straight = w.mesh->findPath({0, 0, 0}, {3, 0, 3});
    ASSERT_EQ(straight.size(), 1u);
    EXPECT_NEAR(straight[0].x, 3, 1e-3f);
    EXPECT_NEAR(straight[0].z, 3, 1e-3f);
    EXPECT_GT(w.mesh->figures().tiles, 0);
}

// A blast takes a wall away: the next way goes through where it stood, and only the tiles under it were
// built again.
TEST(FrameworkNavigation, ABlastThatOpensAWallOpensTheWay) {
    NavWorld w;
    w.build({0, 0, 0});
    w.walker->waypointGroup.reset();
    // A wall right across the mesh, but for a gap at its west end.
    cf::Entity& wall = w.box("Wall", {2, 1.5f, 6}, {36, 3, 1});  // x -16..20
    w.frame();
    const glm::vec3 from(0, 0, 0), to(0, 0, 12);
    bool complete = false;
    const auto round = w.mesh->findPath(from, to, &complete);
    ASSERT_TRUE(complete);
    EXPECT_GT(NavWorld::length(from, round), 30.0f) << "round the west end";
    const long before = w.mesh->figures().tileRebuilds;
    wall.setActive(false);  // the blast
    w.frame();
    const auto through = w.mesh->findPath(from, to, &complete);
    ASSERT_TRUE(complete);
    EXPECT_NEAR(NavWorld::length(from, through), 12.0f, 0.1f);
    const long rebuilt = w.mesh->figures().tileRebuilds - before;
    EXPECT_GT(rebuilt, 0);
    EXPECT_LT(rebuilt, w.mesh->figures().tiles) << "only the wall's own tiles are built again";
}

// A crate (a prop on a rigid body) pushed into a corridor: the ways go round it, on the other side of
// the corridor, and an NPC sent down the corridor never walks into it.
TEST(FrameworkNavigation, ACratePushedIntoACorridorIsWalkedRound) {
    NavWorld w;
    w.build({0, 0, 16});
    // A corridor 4 m wide along z, x -2..2.
    w.box("West", {-2.5f, 1.5f, 8}, {1, 3, 24});
    w.box("East", {2.5f, 1.5f, 8}, {1, 3, 24});
    cf::Entity& crate = w.box("Crate", {8, 0.6f, 8}, {1.2f, 1.2f, 1.2f});
    auto& body = crate.add<cf::RigidBody>();
    body.mass = 20;
    w.walker->entity().setPosition({0, 0, -2});
    w.walker->setEnabled(false);
    w.frame();
    const glm::vec3 from(0, 0, -2), to(0, 0, 16);
    bool complete = false;
    const auto before = w.mesh->findPath(from, to, &complete);
    ASSERT_TRUE(complete);
    EXPECT_LT(NavWorld::length(from, before), 18.2f) << "straight down the corridor";
    // Pushed in against the west wall.
    crate.setPosition({-1.2f, 0.6f, 8});
    body.velocity = glm::vec3(0);
    w.frame(2);
    const auto round = w.mesh->findPath(from, to, &complete);
    ASSERT_TRUE(complete);
    EXPECT_FALSE(NavWorld::crosses(from, round, crate.position(), {1.2f, 1, 1.2f}));
    EXPECT_GT(w.mesh->figures().obstacles, 0);
    w.walker->setEnabled(true);
    bool inCrate = false;
    w.walk(10, [&](glm::vec3 p) {
        const glm::vec3 c = crate.position();
        inCrate = inCrate || (std::abs(p.x - c.x) < 0.6f + 0.3f && std::abs(p.z - c.z) < 0.6f + 0.3f);
    });
    EXPECT_FALSE(inCrate);
    EXPECT_NEAR(w.walker->entity().position().z, 16, 0.6f);
}

// Two soldiers sent to one point: the crowd keeps them apart, each body beside the other.
TEST(FrameworkNavigation, TwoSoldiersSentToOnePointStandApart) {
    NavWorld w;
    w.build({0, 0, 10});
    AI& other = w.npc("Other", 2, {3, 0, 0});
    other.waypointGroup = w.walker->waypointGroup;
    other.walkSpeed = 4;
    w.walk(8, [](glm::vec3) {});
    const glm::vec3 a = w.walker->entity().position(), b = other.entity().position();
    EXPECT_GT(glm::length(glm::vec2(a.x - b.x, a.z - b.z)), 0.6f) << "one in the other";
    EXPECT_LT(glm::length(a - glm::vec3(0, 0, 10)), 1.5f);
    EXPECT_LT(glm::length(b - glm::vec3(0, 0, 10)), 1.5f);
    EXPECT_EQ(w.mesh->agentCount(), 2);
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
    bool complete = true;
    w.mesh->findPath({0, 0, 0}, {0, 0, 12}, &complete);
    EXPECT_FALSE(complete);
    EXPECT_FALSE(w.mesh->reachable({0, 0, 0}, {0, 0, 12}));
}

TEST(FrameworkNavigation, WithoutAMeshTheWalkIsStraight) {
    NavWorld w;
    w.build({0, 0, 8});
    w.mesh->setEnabled(false);
    w.walk(3, [](glm::vec3) {});
    EXPECT_NEAR(w.walker->entity().position().z, 8, 0.6f);
}

// A goal inside scenery (a soldier's place in a crate) is walked to as far as the mesh goes, never into
// the crate: straight when the way is open, and at the end of a way round a wall.
TEST(FrameworkNavigation, AGoalInsideACrateEndsAtTheMeshsEdge) {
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
        EXPECT_TRUE(w.mesh->onMesh(end));
        EXPECT_LT(glm::length(end - glm::vec3(0, 0, 12)), 2.5f) << "it stopped short of the crate";
    }
}

// A soldier placed inside a crate (a wave spawn in a prop) steps out of it onto the mesh as he joins the
// crowd, where shots reach him.
TEST(FrameworkNavigation, ASoldierPlacedInACrateStepsOutOfIt) {
    NavWorld w;
    w.build({0, 0, 0});
    w.walker->waypointGroup.reset();
    w.box("Crate", {5, 0.75f, 5}, {2, 1.5f, 2});
    // Solid: no room inside it for the mesh (Recast sees surfaces; the mesh fills pieces in).
    EXPECT_FALSE(w.mesh->onMesh({5, 0, 5}, 0.5f));
    AI& stuck = w.npc("Stuck", 2, {5.2f, 0, 5});
    w.frame(3);
    const glm::vec3 p = stuck.entity().position();
    EXPECT_FALSE(std::abs(p.x - 5) < 1.0f + 0.3f && std::abs(p.z - 5) < 1.0f + 0.3f) << p.x << ", " << p.z;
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

// The place behind a crate is snapped to the mesh: a place close to the crate's side is still cover,
// walked to where the mesh has it; one deep inside a second crate is none.
TEST(FrameworkCover, APlaceBesideACrateIsSnappedToTheMesh) {
    NavWorld w;
    w.build({0, 0, 10});
    w.walker->waypointGroup.reset();
    w.walker->entity().setPosition({0, 0, 10});
    w.walker->attackRange = 0;
    w.walker->runSpeed = 4;
    // z 6.6..8.2; the place behind it, 0.7 m off its face, is z 8.9: the mesh keeps 0.6 m from the crate.
    cf::Entity& crate = w.box("Crate", {0, 0.6f, 7.4f}, {1, 1, 1});
    crate.setLocalScale({1.6f, 1.2f, 1.6f});
    crate.setTag("Cover");
    const glm::vec3 behind(0, 0, 8.9f);
    EXPECT_TRUE(w.mesh->onMesh(behind));
    EXPECT_FALSE(w.mesh->onMesh({0, 0, 8.0f}));
    EXPECT_FALSE(w.mesh->nearest({0, 0, 7.4f}, 0.8f).has_value()) << "the crate's middle is no place";
    AI& shooter = w.npc("Shooter", 1, {0, 0, 0});
    shooter.setEnabled(false);
    w.walker->alert(cf::EntityRef(&shooter.entity()));
    w.walk(3, [](glm::vec3) {});
    const glm::vec3 at = w.walker->entity().position();
    EXPECT_NEAR(at.x, behind.x, 0.6f);
    EXPECT_NEAR(at.z, behind.z, 0.6f) << "no cover was taken: it closes in on the shooter";
}

}  // namespace
