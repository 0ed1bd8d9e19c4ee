// Physics world: trigger crossings, contact starts, ignored pairs, ray casts, sphere overlaps, bodies
// following the simulation, colliders going away mid-overlap, and bad shape data.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "platform/describe.h"
#include "platform/engine.h"
#include "platform/physics.h"
#include "platform/registry.h"
#include "platform/scene_loader.h"

using namespace cf;

namespace {

// One list for all event logs of a test, so the order of events between entities can be checked as
// well. Callbacks append to it during the steps. Being global it outlives each fixture, so SetUp()
// empties it.
std::vector<std::string> g_events;

// Records "entity: enter|exit|contact other" for every event its entity receives.
class PhysicsEventLog : public Behaviour {
  public:
    CF_COMPONENT(PhysicsEventLog);
    void onTriggerEnter(Collider& other) override { note("enter", other); }
    void onTriggerExit(Collider& other) override { note("exit", other); }
    void onCollisionEnter(const Collision& c) override {
        note("contact", *c.collider);
        // Keeps a copy of the whole contact for the tests on normals, speeds and points. Its
        // collider pointers are of use only while those colliders exist.
        last = c;
        ++contacts;
    }
    Collision last;
    int contacts = 0;

  private:
    // Tests compare the complete strings, and eventsOf() relies on the "name: " at the front, so
    // this format cannot change alone.
    void note(const char* what, Collider& other) {
        g_events.push_back(entity().name() + ": " + what + " " + other.entity().name());
    }
};

CF_REGISTER_COMPONENT(PhysicsEventLog);

// Switches something off when anything enters its trigger: an entity, or one collider alone.
class SwitchOffOnEnter : public Behaviour {
  public:
    CF_COMPONENT(SwitchOffOnEnter);
    // Either target may stay unset: each is resolved when the event arrives and skipped when it
    // leads to nothing. The change happens inside the callback, in the middle of event dispatch,
    // which is the situation these tests want.
    EntityRef target;
    Ref<Collider> collider;
    void onTriggerEnter(Collider&) override {
        if (Entity* t = target.get()) t->setActive(false);
        if (Collider* c = collider.get()) c->setEnabled(false);
    }
};

using Events = std::vector<std::string>;

// Shared setting of the physics tests: an engine with a physics world, the captured log and
// helpers to build entities. The usual order is spawnAt(), then shapes, body and logs, then
// live(), then steps().
struct PhysicsFixture : ::testing::Test {
    Engine engine;
    PhysicsWorld& world = engine.addSystem<PhysicsWorld>();
    std::vector<std::string> logLines;

    void SetUp() override {
        // Events from the previous test are still in the global list.
        g_events.clear();
        setLogToStderr(false);
        // The sink holds a pointer to this fixture, so TearDown() has to remove it before the list
        // of lines is destroyed.
        setLogSink([this](std::string_view line) { logLines.emplace_back(line); });
    }
    void TearDown() override {
        setLogSink(nullptr);
        setLogToStderr(true);
    }

    // One frame of 0.02 s is exactly one physics step.
    void steps(int n) {
        for (int i = 0; i < n; ++i) engine.frame(0.02);
    }

    // Despite its name this only creates and places the entity. It takes part in the simulation
    // after live(), so shapes and bodies can be completed first. The position is local to the
    // parent, if there is one.
    Entity& spawnAt(const std::string& name, glm::vec3 pos, Entity* parent = nullptr) {
        Entity& e = engine.createEntity(name, parent);
        e.setLocalPosition(pos);
        return e;
    }
    // Returns its argument, so it can wrap a spawnAt() in one expression.
    Entity& live(Entity& e) {
        engine.spawn(e);
        return e;
    }
    // May be called before or after live(): several tests add a box to an entity that is already
    // running.
    static BoxCollider& box(Entity& e, glm::vec3 size, bool trigger = false) {
        auto& b = e.add<BoxCollider>();
        b.size = size;
        b.isTrigger = trigger;
        return b;
    }
    static SphereCollider& sphere(Entity& e, float radius, bool trigger = false) {
        auto& s = e.add<SphereCollider>();
        s.radius = radius;
        s.isTrigger = trigger;
        return s;
    }
    static RigidBody& body(Entity& e, bool kinematic, bool gravity = true) {
        auto& rb = e.add<RigidBody>();
        rb.isKinematic = kinematic;
        rb.useGravity = gravity;
        return rb;
    }
    // The events received by one entity, in order.
    static Events eventsOf(const std::string& name) {
        Events out;
        for (const auto& e : g_events) {
            // A search limited to position 0 is a test for the prefix. The colon in it keeps a
            // name from also matching longer names that begin the same way.
            if (e.rfind(name + ": ", 0) == 0) out.push_back(e);
        }
        return out;
    }
    bool logged(const std::string& needle) const {
        return std::any_of(logLines.begin(), logLines.end(),
                           [&](const std::string& l) { return l.find(needle) != std::string::npos; });
    }
};

// ---- trigger crossings -----------------------------------------------------------------------------------

enum class Drive { Teleport, Velocity };

// One way for a small ball to cross a box. Exactly one of the two shapes is the trigger, and the
// mover is driven either by setting its position or through its velocity. The latter needs a body.
struct CrossingCase {
    const char* name;
    bool moverHasBody;
    bool moverKinematic;
    bool moverIsTrigger;   // otherwise the static volume is the trigger
    bool colliderOnChild;  // the mover's collider sits on a child of its body
    Drive drive;
    bool expectEvents;
};

// GoogleTest calls this to show the parameter, which otherwise would appear as raw bytes.
void PrintTo(const CrossingCase& c, std::ostream* os) {
    *os << c.name;
}

class PhysicsTriggerCrossing : public PhysicsFixture, public ::testing::WithParamInterface<CrossingCase> {};

// The box spans x from -1 to 1 and the ball has a radius of 0.25, so they overlap while the ball's
// centre is between -1.25 and 1.25. The trips from -3 to 3 and back therefore start and end well
// outside.
TEST_P(PhysicsTriggerCrossing, TwoCrossingsGiveEnterExitEnterExitOnBothSides) {
    const CrossingCase& c = GetParam();
    Entity& volume = spawnAt("Volume", {0, 0, 0});
    box(volume, {2, 2, 2}, !c.moverIsTrigger);
    volume.add<PhysicsEventLog>();
    live(volume);

    Entity& mover = spawnAt("Mover", {-3, 0, 0});
    // In the child case the shape sits on "Part" while the body stays on "Mover". Otherwise both
    // are the same entity.
    Entity& shapeHolder = c.colliderOnChild ? engine.createEntity("Part", &mover) : mover;
    sphere(shapeHolder, 0.25f, c.moverIsTrigger);
    shapeHolder.add<PhysicsEventLog>();
    // The body's entity gets a log of its own only when the shape is elsewhere. Without a child it
    // already has one.
    if (c.colliderOnChild) mover.add<PhysicsEventLog>();
    // Gravity is off, so a dynamic mover keeps to the x axis and does not fall away from the
    // volume.
    RigidBody* rb = c.moverHasBody ? &body(mover, c.moverKinematic, false) : nullptr;
    live(mover);

    // Out to x = +3 and back to -3, twice through the volume.
    auto travel = [&](float target) {
        const float dir = target > mover.position().x ? 1.0f : -1.0f;
        // The product is the distance still to go, positive in either direction. The limit of 200
        // steps ends the loop if the mover gets stuck; the 6 m normally take about 50 or 60.
        for (int i = 0; i < 200 && (target - mover.position().x) * dir > 0.01f; ++i) {
            if (c.drive == Drive::Velocity) {
                // Written anew each step, so the mover keeps its speed. At 6 m/s a step covers
                // 0.12 m, far less than the box is wide, so the crossing cannot be jumped over.
                rb->velocity = {6.0f * dir, 0, 0};
            } else {
                mover.setPosition(mover.position() + glm::vec3(0.1f * dir, 0, 0));
            }
            steps(1);
        }
        // A body left with its speed would coast on. The steps after it give a late exit time to
        // arrive before the way back begins.
        if (rb) rb->velocity = glm::vec3(0.0f);
        steps(3);
    };
    travel(3);
    travel(-3);

    const std::string part = shapeHolder.name();
    if (!c.expectEvents) {
        // The text after << is evaluated only when the check fails, so front() is not called on an
        // empty list.
        EXPECT_TRUE(g_events.empty()) << g_events.front();
        return;
    }
    // Each side must get the complete sequence. Comparing whole lists also catches doubled events
    // and ones in the wrong order.
    EXPECT_EQ(eventsOf("Volume"), (Events{"Volume: enter " + part, "Volume: exit " + part,
                                          "Volume: enter " + part, "Volume: exit " + part}));
    EXPECT_EQ(eventsOf(part), (Events{part + ": enter Volume", part + ": exit Volume",
                                      part + ": enter Volume", part + ": exit Volume"}));
    if (c.colliderOnChild) {
        // The body's own entity hears about its parts too.
        EXPECT_EQ(eventsOf("Mover"), (Events{"Mover: enter Volume", "Mover: exit Volume",
                                             "Mover: enter Volume", "Mover: exit Volume"}));
    }
}

// The last line takes the test names from the cases, so each name has to be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Movers, PhysicsTriggerCrossing,
    ::testing::Values(
        CrossingCase{"KinematicThroughStaticTrigger", true, true, false, false, Drive::Teleport, true},
        CrossingCase{"DynamicByVelocityThroughStaticTrigger", true, false, false, false, Drive::Velocity,
                     true},
        CrossingCase{"DynamicTeleportedThroughStaticTrigger", true, false, false, false, Drive::Teleport,
                     true},
        CrossingCase{"TriggerCarriedByKinematicOverStaticBox", true, true, true, false, Drive::Teleport,
                     true},
        CrossingCase{"ChildPartOfKinematicBody", true, true, false, true, Drive::Teleport, true},
        // Two static colliders never report each other: scenery touching a volume stays silent.
        CrossingCase{"StaticColliderMovedByHandIsSilent", false, false, false, false, Drive::Teleport,
                     false}),
    [](const auto& p) { return std::string(p.param.name); });

// ---- going away mid-overlap ------------------------------------------------------------------------------

struct PhysicsGoneMidOverlap : PhysicsFixture {
    // Plain pointers to what SetUp() builds. After a test destroys one of these entities, it must
    // not use that pointer again.
    Entity* volume = nullptr;
    Entity* mover = nullptr;
    Collider* moverCollider = nullptr;
    // Starts each test with the mover in the middle of the trigger and the enter already
    // delivered.
    void SetUp() override {
        PhysicsFixture::SetUp();
        volume = &spawnAt("Volume", {0, 0, 0});
        box(*volume, {2, 2, 2}, true);
        volume->add<PhysicsEventLog>();
        live(*volume);
        mover = &spawnAt("Mover", {0, 0, 0});
        moverCollider = &sphere(*mover, 0.25f);
        mover->add<PhysicsEventLog>();
        // Kinematic, so the mover stays where it is put and the overlap lasts until the test ends
        // it.
        body(*mover, true);
        live(*mover);
        steps(2);
        ASSERT_EQ(eventsOf("Volume"), (Events{"Volume: enter Mover"}));
        // The enter has just been checked. Removing it leaves only what the test itself causes.
        g_events.clear();
    }
};

TEST_F(PhysicsGoneMidOverlap, DisablingTheColliderEndsTheOverlapOnceAndReenablingStartsAnother) {
    moverCollider->setEnabled(false);
    // Checked before any step: the exit is delivered within the call that disables the collider,
    // and to both sides.
    EXPECT_EQ(eventsOf("Volume"), (Events{"Volume: exit Mover"}));
    EXPECT_EQ(eventsOf("Mover"), (Events{"Mover: exit Volume"}));
    steps(5);
    EXPECT_EQ(g_events.size(), 2u) << "no further events while disabled";

    g_events.clear();
    // The mover has not moved, so the new enter comes from the enabling alone.
    moverCollider->setEnabled(true);
    steps(2);
    EXPECT_EQ(eventsOf("Volume"), (Events{"Volume: enter Mover"}));
}

TEST_F(PhysicsGoneMidOverlap, DestroyingTheMoverTellsTheVolumeAndLaterStepsRunClean) {
    engine.destroy(mover);
    steps(3);
    // The whole list is compared: the volume hears the exit, the destroyed mover hears nothing.
    EXPECT_EQ(g_events, (Events{"Volume: exit Mover"}));
    // Collider and body must both have left the world, with only the volume's collider remaining.
    EXPECT_EQ(world.colliderCount(), 1u);
    EXPECT_EQ(world.bodyCount(), 0u);
    EXPECT_FALSE(world.raycast({-5, 0, 0}, {1, 0, 0}, 10, ~0u, false)) << "only the trigger is left";
}

TEST_F(PhysicsGoneMidOverlap, DestroyingTheVolumeTellsTheMover) {
    engine.destroy(volume);
    steps(3);
    EXPECT_EQ(g_events, (Events{"Mover: exit Volume"}));
    // The volume has no body, so here just the collider count can show that it is gone.
    EXPECT_EQ(world.colliderCount(), 1u);
}

TEST_F(PhysicsGoneMidOverlap, DeactivatedByAnotherEnterCallbackWithoutStaleEvents) {
    // A second mover whose entry switches the first one off, in the middle of event dispatch.
    volume->add<SwitchOffOnEnter>().target = mover->ref();
    Entity& other = spawnAt("Other", {-3, 0, 0});
    sphere(other, 0.25f);
    body(other, true);
    live(other);
    // Puts the second ball inside the volume. Its enter runs the switch, which deactivates the
    // first mover while events are still being handed out.
    other.setPosition({0.5f, 0, 0});
    steps(3);
    EXPECT_FALSE(mover->activeInHierarchy());
    const Events v = eventsOf("Volume");
    // The exit may come before or after the enter that caused it, so each is counted and no order
    // is asked for. One exit means that neither the callback nor the next step reports it twice.
    EXPECT_EQ(std::count(v.begin(), v.end(), "Volume: exit Mover"), 1);
    EXPECT_EQ(std::count(v.begin(), v.end(), "Volume: enter Other"), 1);
    steps(5);
    EXPECT_EQ(eventsOf("Volume"), v) << "nothing more once things settled";
}

// Here the volume's enter callback disables the very collider that is entering, before the other
// side may have been told.
TEST_F(PhysicsGoneMidOverlap, TheEnteringColliderSwitchedOffByTheEnterItselfNeverHearsAnEnterLast) {
    Entity& other = spawnAt("Other", {-3, 0, 0});
    Collider& otherCollider = sphere(other, 0.25f);
    other.add<PhysicsEventLog>();
    body(other, true);
    live(other);
    volume->add<SwitchOffOnEnter>().collider = &otherCollider;
    other.setPosition({0.5f, 0, 0});
    steps(3);
    // The volume must get its pair in full: an enter without the exit would leave it believing
    // that the ball is still inside.
    EXPECT_EQ(eventsOf("Volume"), (Events{"Volume: enter Other", "Volume: exit Other"}));
    const Events o = eventsOf("Other");
    // The ball may hear both events or neither, depending on which side is told first. An enter
    // with no exit after it is what must not happen.
    EXPECT_TRUE(o.empty() || o == (Events{"Other: enter Volume", "Other: exit Volume"})) << o.front();
}

// The solid box and the trigger around it overlap all the time, but belong to the same body. The
// rig is placed at y = 10 to keep it away from the volume and mover of SetUp().
TEST_F(PhysicsGoneMidOverlap, ABodysOwnTriggerAndSolidPartsNeverReportEachOther) {
    Entity& rig = spawnAt("Rig", {0, 10, 0});
    box(rig, {1, 1, 1});
    rig.add<PhysicsEventLog>();
    body(rig, false, false);
    Entity& sensor = spawnAt("Sensor", {0, 0, 0}, &rig);
    sphere(sensor, 1.0f, true);
    sensor.add<PhysicsEventLog>();
    live(rig);
    g_events.clear();
    steps(5);
    EXPECT_TRUE(g_events.empty()) << g_events.front();
}

TEST_F(PhysicsGoneMidOverlap, AnOverlapStartsOnlyWhenTheShapesReallyOverlap) {
    // The mover sits inside from SetUp; 1 cm outside the face is not inside, 1 cm in is.
    mover->setPosition({-1.26f, 0, 0});
    // The ball's surface is now at -1.26 + 0.25 = -1.01 and the face at -1. A collision margin or
    // a test by bounding boxes with slack would still see an overlap here.
    steps(3);
    EXPECT_EQ(eventsOf("Volume"), (Events{"Volume: exit Mover"}));
    EXPECT_EQ(eventsOf("Mover"), (Events{"Mover: exit Volume"}));
    g_events.clear();
    steps(3);
    EXPECT_TRUE(g_events.empty()) << g_events.front();
    mover->setPosition({-1.24f, 0, 0});
    // From -1.24 the surface reaches to -0.99, and a single step has to be enough to report it.
    steps(1);
    EXPECT_EQ(eventsOf("Volume"), (Events{"Volume: enter Mover"}));
}

// ---- contacts and ignored pairs --------------------------------------------------------------------------

struct PhysicsContacts : PhysicsFixture {};

// The underside of the ball starts at y = 2.5 and the top of the floor is at 0.5. The 150 steps
// are 3 seconds, enough to land and then lie still for a long while, which must not count as
// further contacts.
TEST_F(PhysicsContacts, ABallLandingStartsOneContactOnEachSideWithNormalsAndImpactSpeed) {
    Entity& floor = spawnAt("Floor", {0, 0, 0});
    box(floor, {10, 1, 10});
    auto& floorLog = floor.add<PhysicsEventLog>();
    live(floor);
    Entity& ball = spawnAt("Ball", {0, 3, 0});
    sphere(ball, 0.5f);
    auto& ballLog = ball.add<PhysicsEventLog>();
    body(ball, false);
    live(ball);

    steps(150);
    // Which side is told first is not part of the promise, so the list is put in a fixed order.
    std::sort(g_events.begin(), g_events.end());
    EXPECT_EQ(g_events, (Events{"Ball: contact Floor", "Floor: contact Ball"}));
    ASSERT_EQ(ballLog.contacts, 1);
    ASSERT_EQ(floorLog.contacts, 1);
    // The normal points towards the entity that receives the event: up for the ball, down for the
    // floor.
    EXPECT_NEAR(ballLog.last.normal.y, 1.0f, 1e-3f);
    EXPECT_NEAR(floorLog.last.normal.y, -1.0f, 1e-3f);
    EXPECT_EQ(ballLog.last.self, ball.get<SphereCollider>());
    // Fell 2 m: about 6.3 m/s downwards, so the floor comes up at the ball that fast.
    EXPECT_NEAR(ballLog.last.relativeVelocity.y, 6.2f, 0.4f);
    // The speed is given from the receiver's point of view as well, so the floor sees the ball
    // come down with the opposite sign.
    EXPECT_NEAR(floorLog.last.relativeVelocity.y, -6.2f, 0.4f);
    // The contact lies on the top face of the floor. The tolerance leaves room for a little
    // penetration on impact.
    EXPECT_NEAR(ballLog.last.point.y, 0.5f, 0.1f);
    EXPECT_NEAR(ball.position().y, 1.0f, 0.05f) << "rests on the floor's top face";
}

enum class FloorKind { Static, Kinematic };
struct IgnoreCase {
    const char* name;
    FloorKind upperFloor;
    bool ignore;
    bool ignoreWhileResting;  // ignore only once the ball lies on the upper floor
    float restingY;
};

void PrintTo(const IgnoreCase& c, std::ostream* os) {
    *os << c.name;
}

class PhysicsIgnoredPair : public PhysicsFixture, public ::testing::WithParamInterface<IgnoreCase> {};

TEST_P(PhysicsIgnoredPair, ABallFallsThroughTheIgnoredFloorOntoTheNextOne) {
    const IgnoreCase& c = GetParam();
    Entity& upper = spawnAt("Upper", {0, 0, 0});
    Collider& upperCollider = box(upper, {10, 0.2f, 10});
    upper.add<PhysicsEventLog>();
    // A floor with a kinematic body and one without are separate cases, since an ignored pair has
    // to hold for both kinds.
    if (c.upperFloor == FloorKind::Kinematic) body(upper, true);
    live(upper);
    Entity& lower = spawnAt("Lower", {0, -3, 0});
    box(lower, {10, 0.2f, 10});
    lower.add<PhysicsEventLog>();
    live(lower);
    Entity& ball = spawnAt("Ball", {0, 2, 0});
    Collider& ballCollider = sphere(ball, 0.5f);
    body(ball, false);
    live(ball);

    // Set before the first step, so the ball never touches the upper floor.
    if (c.ignore && !c.ignoreWhileResting) world.ignoreCollision(ballCollider, upperCollider);
    steps(100);
    if (c.ignoreWhileResting) {
        // The fall of 1.4 m takes about half a second and 2 seconds have passed, so the ball is
        // lying on the upper floor by now.
        ASSERT_NEAR(ball.position().y, 0.6f, 0.05f);
        g_events.clear();
        // The pair is given in the reverse order of the call above, and must mean the same. The
        // ball has to start falling although neither it nor the floor has moved.
        world.ignoreCollision(upperCollider, ballCollider);
    }
    steps(150);
    // Three more seconds are plenty for the 3 m down to the lower floor.
    EXPECT_NEAR(ball.position().y, c.restingY, 0.05f);
    EXPECT_EQ(world.isCollisionIgnored(ballCollider, upperCollider), c.ignore);
    if (c.ignore) {
        // After an ignore the upper floor must report nothing at all. The landing recorded before
        // it was cleared above.
        EXPECT_TRUE(eventsOf("Upper").empty()) << eventsOf("Upper").front();
        EXPECT_EQ(eventsOf("Lower"), (Events{"Lower: contact Ball"}));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Floors, PhysicsIgnoredPair,
    ::testing::Values(IgnoreCase{"StaticFloorNotIgnored", FloorKind::Static, false, false, 0.6f},
                      IgnoreCase{"StaticFloorIgnored", FloorKind::Static, true, false, -2.4f},
                      IgnoreCase{"KinematicFloorIgnored", FloorKind::Kinematic, true, false, -2.4f},
                      IgnoreCase{"IgnoredWhileResting", FloorKind::Static, true, true, -2.4f},
                      IgnoreCase{"KinematicIgnoredWhileResting", FloorKind::Kinematic, true, true, -2.4f}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(PhysicsContacts, UndoingAnIgnoreAndDestroyingAColliderForgetTheIgnore) {
    Entity& a = live(spawnAt("A", {0, 0, 0}));
    Entity& b = live(spawnAt("B", {5, 0, 0}));
    Collider& ca = box(a, {1, 1, 1});
    Collider& cb = box(b, {1, 1, 1});
    world.ignoreCollision(ca, cb);
    EXPECT_TRUE(world.isCollisionIgnored(cb, ca)) << "a pair has no order";
    world.ignoreCollision(ca, cb, false);
    EXPECT_FALSE(world.isCollisionIgnored(ca, cb));
    // A collider paired with itself makes no sense as an ignore, and nothing may be remembered for
    // it.
    world.ignoreCollision(ca, ca);
    EXPECT_FALSE(world.isCollisionIgnored(ca, ca));

    world.ignoreCollision(ca, cb);
    engine.destroy(&b);
    // The destroy takes effect with this frame, after which the collider of B is gone.
    steps(1);
    Entity& c = live(spawnAt("C", {5, 0, 0}));
    // The new collider may be given the memory of the old one. If ignores were kept by address and
    // not removed with their collider, it would take over the pair.
    Collider& cc = box(c, {1, 1, 1});
    EXPECT_FALSE(world.isCollisionIgnored(ca, cc)) << "a new collider never inherits a dead one's ignores";
}

// ---- ray casts -------------------------------------------------------------------------------------------

struct PhysicsRaycast : PhysicsFixture {
    // Two boxes in line on the z axis: the near one spans z from 4.5 to 5.5, the far one from 9 to
    // 11. Only the near one is moved to layer 3, which the mask cases rely on.
    Collider* nearBox = nullptr;
    Collider* farBox = nullptr;
    void SetUp() override {
        PhysicsFixture::SetUp();
        Entity& n = spawnAt("Near", {0, 0, 5});
        nearBox = &box(n, {1, 1, 1});
        nearBox->layer = 3;
        live(n);
        Entity& f = spawnAt("Far", {0, 0, 10});
        farBox = &box(f, {2, 2, 2});
        live(f);
    }
};

TEST_F(PhysicsRaycast, HitsTheNearerOfTwoBoxesWithPointNormalAndDistance) {
    // Both orders of creation and of approach: the nearer one wins, from either side.
    struct Ray {
        // The direction need not have length one: the second ray uses (0, 0, -3), and its distance
        // must still be in metres, 20 - 11 = 9.
        glm::vec3 origin, dir;
        const char* expect;
        glm::vec3 point, normal;
        float distance;
    };
    const Ray rays[] = {
        {{0, 0, 0}, {0, 0, 1}, "Near", {0, 0, 4.5f}, {0, 0, -1}, 4.5f},
        {{0, 0, 20}, {0, 0, -3}, "Far", {0, 0, 11}, {0, 0, 1}, 9.0f},
        {{0.8f, 0.2f, 0}, {0, 0, 1}, "Far", {0.8f, 0.2f, 9}, {0, 0, -1}, 9.0f},  // passes beside Near
        {{0, 5, 5}, {0, -1, 0}, "Near", {0, 0.5f, 5}, {0, 1, 0}, 4.5f},
    };
    for (const Ray& r : rays) {
        auto hit = world.raycast(r.origin, r.dir, 100);
        ASSERT_TRUE(hit) << r.expect;
        EXPECT_EQ(hit->collider->entity().name(), r.expect);
        // Comparing the length of the difference checks all three coordinates at once.
        EXPECT_NEAR(glm::length(hit->point - r.point), 0.0f, 1e-3f) << r.expect;
        EXPECT_NEAR(glm::length(hit->normal - r.normal), 0.0f, 1e-3f) << r.expect;
        EXPECT_NEAR(hit->distance, r.distance, 1e-3f) << r.expect;
    }
}

TEST_F(PhysicsRaycast, LayersTriggersReachAndInsideOriginsDecideWhatCounts) {
    // The trigger is put at z = 2, in front of both boxes, so every cast from the origin shows
    // whether triggers were considered.
    Entity& t = live(spawnAt("Volume", {0, 0, 2}));
    box(t, {1, 1, 1}, true);
    // Each row changes one condition of the same forward ray. The reach of 4.4 ends just before
    // the near face at 4.5. The ray that starts at z = 5 begins inside the near box, so it reports
    // the far one.
    struct Case {
        const char* name;
        glm::vec3 origin;
        float reach;
        // One bit per layer: ~0u takes in all layers, and 1u << 3 the near box alone.
        uint32_t mask;
        bool triggers;
        const char* expect;  // null: no hit
    };
    const Case cases[] = {
        {"triggers are skipped by default", {0, 0, 0}, 100, ~0u, false, "Near"},
        {"triggers hit when asked", {0, 0, 0}, 100, ~0u, true, "Volume"},
        {"a mask without the near layer", {0, 0, 0}, 100, ~(1u << 3), false, "Far"},
        {"a mask of the near layer only", {0, 0, 0}, 100, 1u << 3, false, "Near"},
        {"too short to reach", {0, 0, 0}, 4.4f, ~0u, false, nullptr},
        {"an origin inside a box skips it", {0, 0, 5}, 100, ~0u, false, "Far"},
        {"an infinite reach", {0, 0, 0}, std::numeric_limits<float>::infinity(), ~0u, false, "Near"},
    };
    for (const Case& c : cases) {
        auto hit = world.raycast(c.origin, {0, 0, 1}, c.reach, c.mask, c.triggers);
        if (!c.expect) {
            EXPECT_FALSE(hit) << c.name;
        } else {
            ASSERT_TRUE(hit) << c.name;
            EXPECT_EQ(hit->collider->entity().name(), c.expect) << c.name;
        }
    }
    // Unusable input counts as a miss, not as an error. NaN needs a check of its own, since it
    // slips through ordinary comparisons.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(world.raycast({0, 0, 0}, {0, 0, 0}, 100)) << "no direction";
    EXPECT_FALSE(world.raycast({0, 0, 0}, {0, 0, 1}, -1)) << "negative reach";
    EXPECT_FALSE(world.raycast({nan, 0, 0}, {0, 0, 1}, 100)) << "bad origin";
    EXPECT_FALSE(world.raycast({0, 0, 0}, {0, 0, 1}, nan)) << "bad reach";
}

TEST_F(PhysicsRaycast, SeesMovesAndNewPartsOfBodiesBeforeAnyStep) {
    // No step follows the move. The cast itself has to bring the world up to date, giving 3 - 0.5
    // = 2.5.
    nearBox->entity().setPosition({0, 0, 3});
    auto hit = world.raycast({0, 0, 0}, {0, 0, 1}, 100);
    ASSERT_TRUE(hit);
    EXPECT_NEAR(hit->distance, 2.5f, 1e-3f) << "a static collider follows its entity at once";

    // A rotated part on a child of a body: the hit names that part.
    Entity& rig = spawnAt("Rig", {0, 0, 1});
    // The body is on the rig and the shape on its child, turned by 45 degrees. The hit must name
    // the child's collider, and that collider must lead back to the rig's body.
    body(rig, false, false);
    Entity& arm = spawnAt("Arm", {0, 0, 0}, &rig);
    arm.setLocalEulerAngles({0, 45, 0});
    box(arm, {1, 1, 1});
    live(rig);
    hit = world.raycast({0.1f, 0, -2}, {0, 0, 1}, 100);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->collider, arm.get<BoxCollider>());
    EXPECT_EQ(hit->collider->attachedRigidBody(), rig.get<RigidBody>());
    // Seen from above, the turned box points a corner at the ray, at z = 1 - 0.707. The ray runs
    // 0.1 beside it and meets the slanted side 0.1 further on, at about z = 0.393.
    EXPECT_NEAR(hit->point.z, 1.0f - std::sqrt(0.5f) + 0.1f, 1e-3f) << "beside the corner of the turned box";
    // Only the size of x is checked. The side faces halfway between the two axes, so both parts
    // are 0.707 long.
    EXPECT_NEAR(std::abs(hit->normal.x), std::sqrt(0.5f), 1e-3f);
    EXPECT_NEAR(hit->normal.z, -std::sqrt(0.5f), 1e-3f);
}

// ---- sphere overlaps -------------------------------------------------------------------------------------

TEST_F(PhysicsContacts, OverlapSphereFindsWhatReachesIntoTheRadiusNearestFirst) {
    // The distance that counts is the one from the centre to the nearest point of the shape, given
    // beside the rows. The two corner boxes differ by only 0.2 m per axis, yet fall on either side
    // of the radius of 3, at 2.97 and 3.25.
    struct Item {
        const char* name;
        glm::vec3 pos;
        bool isBox;
        bool trigger;
        int layer;
    };
    const Item items[] = {
        {"BoxEdgeInside", {3.4f, 0, 0}, true, false, 0},       // face at 2.9
        {"BallInside", {0, 2, 0}, false, false, 0},            // surface at 1.5
        {"BallOutside", {0, 0, -4}, false, false, 0},          // surface at 3.5
        {"BoxCornerInside", {2.6f, 2.6f, 0}, true, false, 0},  // corner at (2.1, 2.1): 2.97
        {"FarCorner", {2.8f, 2.8f, 0}, true, false, 0},        // corner at (2.3, 2.3): 3.25
        {"Volume", {0, -1.2f, 0}, true, true, 0},              // top face at 0.7
        {"Layered", {-1, 0, 0}, false, false, 5},
    };
    for (const Item& it : items) {
        Entity& e = spawnAt(it.name, it.pos);
        Collider& c = it.isBox ? static_cast<Collider&>(box(e, {1, 1, 1}, it.trigger))
                               : static_cast<Collider&>(sphere(e, 0.5f, it.trigger));
        // The layer is set before the entity goes live.
        c.layer = it.layer;
        live(e);
    }
    auto names = [](const std::vector<Collider*>& cs) {
        std::vector<std::string> out;
        for (Collider* c : cs) out.push_back(c->entity().name());
        return out;
    };
    // Ordered by distance to the surface: 0.5, 1.5, 2.9 and 2.97. By their centres the first box
    // (3.4) would still come before the corner box (about 3.68), but BallOutside is left out
    // because its surface is at 3.5.
    EXPECT_EQ(names(world.overlapSphere({0, 0, 0}, 3)),
              (std::vector<std::string>{"Layered", "BallInside", "BoxEdgeInside", "BoxCornerInside"}));
    // With triggers asked for, the volume at 0.7 takes its place between the first two and is not
    // put at the end.
    EXPECT_EQ(
        names(world.overlapSphere({0, 0, 0}, 3, ~0u, true)),
        (std::vector<std::string>{"Layered", "Volume", "BallInside", "BoxEdgeInside", "BoxCornerInside"}));
    EXPECT_EQ(names(world.overlapSphere({0, 0, 0}, 3, 1u << 5)), (std::vector<std::string>{"Layered"}));
    // A radius of zero turns the query into a point test.
    EXPECT_EQ(names(world.overlapSphere({3.4f, 0, 0}, 0)), (std::vector<std::string>{"BoxEdgeInside"}))
        << "a centre inside a collider finds it";
    // A negative or NaN radius finds nothing.
    EXPECT_TRUE(world.overlapSphere({0, 0, 0}, -1).empty());
    EXPECT_TRUE(world.overlapSphere({0, 0, 0}, std::numeric_limits<float>::quiet_NaN()).empty());
}

// ---- bodies ----------------------------------------------------------------------------------------------

struct PhysicsBodies : PhysicsFixture {};

TEST_F(PhysicsBodies, AFallingBodysEntityFollowsTheSimulationAndCarriesItsChildren) {
    Entity& ball = spawnAt("Ball", {0, 10, 0});
    sphere(ball, 0.5f);
    RigidBody& rb = body(ball, false);
    Entity& lamp = spawnAt("Lamp", {0, 1, 0}, &ball);
    live(ball);

    // Fifty steps of 0.02 s are one second.
    steps(50);
    // Free fall for one second (semi-implicit Euler at 0.02 s: 9.81 * 0.02^2 * 50 * 51 / 2).
    EXPECT_NEAR(ball.position().y, 10.0f - 9.81f * 0.0004f * 1275.0f, 0.02f);
    // The speed after 50 steps is 50 * 0.02 * 9.81 = 9.81, downwards.
    EXPECT_NEAR(rb.velocity.y, -9.81f, 0.02f);
    // The lamp has no body. It keeps its 1 m above the ball because it is the ball's child.
    EXPECT_NEAR(lamp.position().y, ball.position().y + 1.0f, 1e-4f);

    // Game code moving the entity teleports the body, keeping its speed.
    ball.setPosition({5, 20, 0});
    steps(1);
    EXPECT_NEAR(ball.position().x, 5.0f, 1e-4f);
    // The speed of about 10 m/s from the fall survives the move, so one step already takes the
    // ball 0.2 m down. A teleport that reset it would leave the ball near 20.
    EXPECT_NEAR(ball.position().y, 20.0f - 10.0f * 0.02f, 0.02f);

    // With gravity and speed both set to zero, ten steps must leave the ball where it is.
    world.setGravity({0, 0, 0});
    rb.velocity = {0, 0, 0};
    steps(10);
    EXPECT_NEAR(ball.position().y, 20.0f - 10.0f * 0.02f, 0.02f) << "written velocity and gravity both hold";
}

TEST_F(PhysicsBodies, ImpulsesAndRelativeTorqueImpulsesActAtTheNextStep) {
    Entity& e = spawnAt("Crate", {0, 0, 0});
    // A quarter turn makes the ball's own x axis differ from the world's, so that a torque applied
    // in the wrong space gives a visibly different spin.
    e.setLocalEulerAngles({0, 90, 0});
    sphere(e, 0.5f);
    RigidBody& rb = body(e, false, false);
    rb.mass = 2;
    // Without this the drag would take a little off the spin before it is measured.
    rb.angularDrag = 0;
    live(e);
    // Asked before the body was ever built: nothing is lost.
    rb.addImpulse({4, 0, 0});
    rb.addRelativeTorqueImpulse({1, 0, 0});
    steps(1);
    EXPECT_NEAR(rb.velocity.x, 2.0f, 1e-3f);
    // A solid ball: I = 2/5 m r^2 = 0.2, spinning about its own x axis.
    const glm::vec3 expected = e.rotation() * glm::vec3(1, 0, 0) * (1.0f / 0.2f);
    ASSERT_GT(std::abs(expected.z), 4.9f) << "turned, its own x axis is not the world's";
    EXPECT_NEAR(glm::length(rb.angularVelocity - expected), 0.0f, 0.1f)
        << rb.angularVelocity.x << " " << rb.angularVelocity.y << " " << rb.angularVelocity.z;

    // Freezing has to remove the spin already there as well as ignore the new impulse, since the
    // next check wants no rotation at all.
    rb.freezeRotation = true;
    rb.addTorqueImpulse({0, 5, 0});
    steps(1);
    EXPECT_NEAR(glm::length(rb.angularVelocity), 0.0f, 1e-6f) << "frozen rotation ignores torque";

    // Falls off linearly with the distance from the blast.
    const float away = e.position().x + 1.0f;
    rb.addExplosionImpulse(10, {-1, 0, 0}, 4);
    steps(1);
    EXPECT_NEAR(rb.velocity.x - 2.0f, 10.0f * (1.0f - away / 4.0f) / 2.0f, 1e-3f);
    // The blast is more than 10 m away with a reach of 4, so the velocity has to stay exactly
    // equal.
    const glm::vec3 before = rb.velocity;
    rb.addExplosionImpulse(10, {-10, 0, 0}, 4);
    steps(1);
    EXPECT_EQ(rb.velocity, before) << "out of the blast's reach";
}

TEST_F(PhysicsBodies, AKinematicBodyFollowsItsEntityAndPushesDynamicOnes) {
    Entity& floor = live(spawnAt("Floor", {0, -0.5f, 0}));
    box(floor, {20, 1, 20});
    Entity& pusher = spawnAt("Pusher", {-3, 0.5f, 0});
    box(pusher, {1, 1, 1});
    body(pusher, true);
    live(pusher);
    Entity& crate = spawnAt("Crate", {0, 0.5f, 0});
    box(crate, {1, 1, 1});
    body(crate, false);
    live(crate);
    // Lets the crate come to rest on the floor before it is pushed.
    steps(5);
    for (int i = 0; i < 60; ++i) {
        // Sixty moves of 0.05 m bring the pusher from x = -3 to 0. Its front is then at 0.5, so a
        // crate of the same size must have its centre near 1.
        pusher.translate({0.05f, 0, 0});
        steps(1);
    }
    // The resistance of the crate must not hold the pusher back by even a little.
    EXPECT_NEAR(pusher.position().x, 0.0f, 1e-4f) << "kinematic: never moved by the simulation";
    EXPECT_GT(crate.position().x, 0.9f) << "pushed ahead of the pusher";
}

TEST_F(PhysicsBodies, DisablingABodyLeavesItsCollidersStaticAndDataFieldsDriveIt) {
    // Scene data reaches the components through their one description.
    ASSERT_NE(ComponentRegistry::instance().find("BoxCollider"), nullptr);
    ASSERT_NE(ComponentRegistry::instance().find("RigidBody"), nullptr);
    Entity& e = spawnAt("Crate", {0, 5, 0});
    Collider& c = box(e, {1, 1, 1});
    RigidBody& rb = body(e, false);
    auto size = findField(c, "size");
    ASSERT_TRUE(size);
    // Writes the size as a scene file would, through the described field and its target pointer,
    // and not through the member.
    ASSERT_TRUE(size->set(size->target, Value(glm::vec3(2, 2, 2))));
    // The operation is called by name before the body is live. The impulse must be kept until the
    // first step.
    EXPECT_EQ(callOperation(rb, "addImpulse", {Value(glm::vec3(0, 10, 0))}), "");
    live(e);
    steps(1);
    EXPECT_GT(rb.velocity.y, 5.0f);
    auto hit = world.raycast({0, 5, -5}, {0, 0, 1}, 10);
    ASSERT_TRUE(hit);
    // The ray comes from z = -5 and meets the box at half its 2 m size. The default size of the
    // component would not do.
    EXPECT_NEAR(hit->point.z, -1.0f, 0.05f) << "the 2 m box from data";

    // Without an enabled body the collider no longer has one attached. It stays in the world as a
    // static shape: gravity stops acting on it, but rays still hit it.
    rb.setEnabled(false);
    EXPECT_EQ(c.attachedRigidBody(), nullptr);
    const glm::vec3 at = e.position();
    steps(20);
    EXPECT_EQ(e.position(), at) << "static now";
    EXPECT_TRUE(world.raycast({0, at.y, -5}, {0, 0, 1}, 10));
}

TEST_F(PhysicsBodies, FieldsChangedAtRunTimeRebuildWhatTheyShape) {
    Entity& wall = live(spawnAt("Wall", {0, 0, 5}));
    BoxCollider& shape = box(wall, {1, 1, 1});
    ASSERT_NEAR(world.raycast({0, 0, 0}, {0, 0, 1}, 10)->distance, 4.5f, 1e-3f);
    // Each change is followed by a cast with no step between, and the changes add up: a depth of 3
    // puts the face at 3.5, and a scale of 2 on top of that makes it 6 deep, with the face at 2.
    shape.size = {1, 1, 3};
    EXPECT_NEAR(world.raycast({0, 0, 0}, {0, 0, 1}, 10)->distance, 3.5f, 1e-3f);
    wall.setLocalScale({1, 1, 2});
    EXPECT_NEAR(world.raycast({0, 0, 0}, {0, 0, 1}, 10)->distance, 2.0f, 1e-3f);
    shape.isTrigger = true;
    // As a trigger the same wall is passed by a default cast and found by one that asks for
    // triggers.
    EXPECT_FALSE(world.raycast({0, 0, 0}, {0, 0, 1}, 10));
    EXPECT_TRUE(world.raycast({0, 0, 0}, {0, 0, 1}, 10, ~0u, true));

    Entity& ball = spawnAt("Ball", {0, 10, 0});
    sphere(ball, 0.5f);
    RigidBody& rb = body(ball, false);
    live(ball);
    steps(10);
    // Switched while falling. The simulation must let go of the ball at once, without carrying the
    // old speed on.
    rb.isKinematic = true;
    const float held = ball.position().y;
    steps(10);
    EXPECT_EQ(ball.position().y, held) << "kinematic now: held where its entity is";
    // Back to dynamic, with a new velocity written afterwards. Ten steps at 1 m/s are 0.2 m, and
    // with gravity off the height must not change.
    rb.isKinematic = false;
    rb.useGravity = false;
    rb.velocity = {1, 0, 0};
    steps(10);
    EXPECT_NEAR(ball.position().y, held, 1e-4f);
    EXPECT_NEAR(ball.position().x, 0.2f, 1e-3f);
}

// ---- bad data --------------------------------------------------------------------------------------------

TEST_F(PhysicsBodies, DegenerateShapesAreClampedWithAWarningNamingTheEntity) {
    // Each kind of bad value gets its own child, most of them set 3 m apart in height, so every
    // warning can be told by its path and the shapes do not get in each other's way.
    Entity& root = spawnAt("Bad", {0, 0, 0});
    Entity& flat = spawnAt("Flat", {0, 0, 0}, &root);
    box(flat, {0, 1, 1});
    Entity& neg = spawnAt("Negative", {0, 3, 0}, &root);
    sphere(neg, -2.0f);
    Entity& caps = spawnAt("Capsule", {0, 6, 0}, &root);
    auto& capsule = caps.add<CapsuleCollider>();
    capsule.direction = 7;
    capsule.height = -1;
    Entity& squashed = spawnAt("Squashed", {0, 9, 0}, &root);
    // Here the shape itself is fine. The scale of zero is what flattens it, and the warning is
    // expected to name the scale.
    squashed.setLocalScale({1, 0, 1});
    box(squashed, {1, 1, 1});
    Entity& massless = spawnAt("Massless", {0, 12, 0}, &root);
    sphere(massless, 0.5f);
    // A mass of zero would mean a division by zero wherever an impulse or force is turned into
    // speed.
    body(massless, false).mass = 0;
    // NaN in one coordinate is enough to make the whole transform unusable.
    Entity& lost = spawnAt("Lost", {std::numeric_limits<float>::quiet_NaN(), 0, 0}, &root);
    sphere(lost, 0.5f);
    // Spawning the root brings its children to life with it, so all the problems arise together.
    live(root);

    steps(5);
    EXPECT_TRUE(logged("/Bad/Flat: BoxCollider size.x 0"));
    EXPECT_TRUE(logged("/Bad/Negative: SphereCollider radius -2"));
    EXPECT_TRUE(logged("/Bad/Capsule: CapsuleCollider direction 7"));
    EXPECT_TRUE(logged("/Bad/Capsule: CapsuleCollider height -1"));
    EXPECT_TRUE(logged("/Bad/Squashed: BoxCollider scale for size.y"));
    EXPECT_TRUE(logged("/Bad/Massless: RigidBody mass 0"));
    EXPECT_TRUE(logged("/Bad/Lost: transform is not finite"));
    // The bad values are still in place during the next steps, so a check that ran without
    // remembering would add more lines.
    const size_t lines = logLines.size();
    steps(5);
    EXPECT_EQ(logLines.size(), lines) << "each problem is told once, not every step";

    // Clamped, the shapes still exist: a ray straight through the flat box's centre finds it.
    auto hit = world.raycast({-5, 0, 0}, {1, 0, 0}, 10);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->collider->entity().name(), "Flat");
    // NaN would also fail the comparison below, but this check tells a broken position from a body
    // that merely did not fall.
    EXPECT_TRUE(std::isfinite(massless.position().y));
    EXPECT_LT(massless.position().y, 12.0f) << "a massless body still falls";
}

// ---- scene data ------------------------------------------------------------------------------------------

TEST_F(PhysicsBodies, ScenesFromDataSimulateAndAReloadDropsTheOldSceneQuietly) {
    namespace fs = std::filesystem;
    // The process id in the name keeps test processes that run at the same time from writing to
    // each other's folder.
    const fs::path dir = fs::temp_directory_path() / ("cf_physics_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    {
        std::ofstream(dir / "scene.json") << R"({"entities": [
          {"name": "Floor", "components": [{"type": "BoxCollider", "fields": {"size": [10, 1, 10]}}]},
          {"name": "Volume", "position": [0, 1.5, 0], "components": [
            {"type": "BoxCollider", "fields": {"isTrigger": true, "size": [3, 1, 3]}},
            {"type": "PhysicsEventLog"}]},
          {"name": "Crate", "position": [0, 6, 0], "scale": [2, 2, 2], "components": [
            {"type": "BoxCollider", "fields": {"center": [0, 0, 0]}},
            {"type": "RigidBody", "fields": {"mass": 3, "angularDrag": 0.5}}]}
        ]})";
    }
    engine.setScene(0, jsonScene(dir / "scene.json", ContentCatalog::make(dir)));
    ASSERT_TRUE(engine.loadSceneNow(0));
    EXPECT_EQ(world.colliderCount(), 3u);
    steps(150);
    Entity* crate = engine.find("/Crate");
    ASSERT_NE(crate, nullptr);
    // The floor's top is at 0.5 and half the crate's height is 1 after scaling.
    EXPECT_NEAR(crate->position().y, 0.5f + 1.0f, 0.05f) << "a 2 m box from a 1 m size scaled twice";
    // The volume spans y from 1 to 2 and the resting crate from 0.5 to 2.5, so it enters on the
    // way down and never leaves.
    EXPECT_EQ(eventsOf("Volume"), (Events{"Volume: enter Crate"}));

    g_events.clear();
    engine.loadScene(0);
    // The reload is only requested above. This frame carries out the change of scene.
    steps(1);
    EXPECT_TRUE(g_events.empty()) << "no exits from a scene going away: " << g_events.front();
    // Three again, not six: the old colliders are out by the time the new ones are in.
    EXPECT_EQ(world.colliderCount(), 3u) << "the old scene's colliders left the world";
    EXPECT_EQ(world.bodyCount(), 1u);
    steps(150);
    // The events must be the same as on the first run, with nothing left over from the old scene's
    // overlap.
    EXPECT_EQ(eventsOf("Volume"), (Events{"Volume: enter Crate"})) << "the new scene plays as the first";
    fs::remove_all(dir);
}

}  // namespace
