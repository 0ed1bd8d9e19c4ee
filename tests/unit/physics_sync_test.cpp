// The physics world mirrors only what changed since its last sync: every kind of change must still be seen
// by the very next query. Cached world transforms must equal the ones derived from scratch. Bodies at rest
// sleep and wake when something happens to them or around them.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/physics.h"
#include "platform/registry.h"

using namespace cf;

namespace {

// A quiet engine with a physics world, built afresh by each test or case so that nothing carries
// over. The constructor and destructor switch stderr logging off and on as a pair. Entities are
// made with spawn(), given shapes with box(), moved on with steps() and probed with hitAlongZ().
struct SyncWorld {
    SyncWorld() { setLogToStderr(false); }
    ~SyncWorld() { setLogToStderr(true); }
    Engine engine;
    // The world belongs to the engine and this is only a reference to it, so the engine must be
    // declared first.
    PhysicsWorld& world = engine.addSystem<PhysicsWorld>();

    // Only an entity without a parent goes live here. One with a parent is returned unspawned, so
    // the caller can add its colliders and then has to spawn it, as the "Arm" below shows.
    Entity& spawn(const std::string& name, glm::vec3 at, Entity* parent = nullptr) {
        Entity& e = engine.createEntity(name, parent);
        e.setLocalPosition(at);
        if (!parent) engine.spawn(e);
        return e;
    }
    static BoxCollider& box(Entity& e, glm::vec3 size) {
        auto& b = e.add<BoxCollider>();
        b.size = size;
        return b;
    }
    // Distance to the first hit of a ray from the origin along +z; -1 when it hits nothing.
    float hitAlongZ(glm::vec3 from = {0, 0, 0}) {
        // The reach of 50 lies well beyond every wall in these tests, so -1 means that nothing
        // solid is in the way.
        auto hit = world.raycast(from, {0, 0, 1}, 50);
        return hit ? hit->distance : -1.0f;
    }
    void steps(int n) {
        // Each of these frames runs one physics step.
        for (int i = 0; i < n; ++i) engine.frame(0.02);
    }
};

// The first cast makes the world take in the starting state. Each case then changes something
// already mirrored, and the second cast has to notice it.
TEST(PhysicsSync, AQueryRightAfterAChangeSeesTheWorldAsItIsNow) {
    // A wall 1 m deep at z = 5 (its near face at 4.5), below a parent at the origin; each case changes one
    // thing and casts again at once, with no step in between.
    struct Case {
        const char* name;
        std::function<void(SyncWorld&, Entity& parent, Entity& wall, BoxCollider& shape)> change;
        float expected;  // distance of the hit, -1: none
    };
    const Case cases[] = {
        {"the wall moves",
         [](SyncWorld&, Entity&, Entity& wall, BoxCollider&) {
             wall.setLocalPosition({0, 0, 8});
         },
         7.5f},
        {"its parent moves",
         [](SyncWorld&, Entity& parent, Entity&, BoxCollider&) {
             // Moving only the parent has to reach the child's collider: 2 + 5 - 0.5 = 6.5.
             parent.translate({0, 0, 2});
         },
         6.5f},
        {"its parent turns away",
         [](SyncWorld&, Entity& parent, Entity&, BoxCollider&) {
             // Half a turn about y swings the wall round to z = -5, behind the start of the ray.
             parent.setEulerAngles({0, 180, 0});
         },
         -1.0f},
        {"its parent scales",
         [](SyncWorld&, Entity& parent, Entity&, BoxCollider&) {
             // The scale stretches both the offset and the depth: the centre goes to z = 10 and
             // half the depth becomes 1, so the near face is at 9.
             parent.setLocalScale({1, 1, 2});
         },
         9.0f},
        {"its size is edited",
         [](SyncWorld&, Entity&, Entity&, BoxCollider& shape) {
             // A depth of 3 brings the near face to 5 - 1.5 = 3.5.
             shape.size = {1, 1, 3};
         },
         3.5f},
        {"its centre is edited",
         [](SyncWorld&, Entity&, Entity&, BoxCollider& shape) {
             // The centre offset is in the entity's own space: 5 - 2 - 0.5 = 2.5.
             shape.center = {0, 0, -2};
         },
         2.5f},
        {"it becomes a trigger",
         [](SyncWorld&, Entity&, Entity&, BoxCollider& shape) { shape.isTrigger = true; }, -1.0f},
        {"a collider is added in front",
         [](SyncWorld& w, Entity&, Entity&, BoxCollider&) {
             // The new box is placed and shaped before it spawns. Its near face at 1.5 hides the
             // old wall, so the nearest hit changes although the wall did not.
             Entity& e = w.engine.createEntity("Front");
             e.setPosition({0, 0, 2});
             SyncWorld::box(e, {1, 1, 1});
             w.engine.spawn(e);
         },
         1.5f},
        {"it is disabled", [](SyncWorld&, Entity&, Entity&, BoxCollider& shape) { shape.setEnabled(false); },
         -1.0f},
        {"it is destroyed",
         [](SyncWorld& w, Entity&, Entity& wall, BoxCollider&) {
             w.engine.destroy(&wall);
             w.engine.frame(0.001);  // destroys happen at the end of the frame; no step runs
         },
         -1.0f},
        {"it is reparented",
         [](SyncWorld& w, Entity&, Entity& wall, BoxCollider&) {
             Entity& other = w.spawn("Other", {0, 0, 10});
             // With the wall keeping its local z of 5 under a parent at 10, the near face is at 15
             // - 0.5 = 14.5.
             wall.setParent(&other, false);  // keeps its local place: now at z = 15
         },
         14.5f},
        {"a kinematic body on its parent carries it",
         [](SyncWorld& w, Entity& parent, Entity&, BoxCollider&) {
             parent.add<RigidBody>().isKinematic = true;
             // This cast also makes the world attach the wall to the new body, so the move that
             // follows tests a part of a body and no longer a static collider.
             EXPECT_NEAR(w.hitAlongZ(), 4.5f, 1e-3f) << "part of the body now, still in place";
             parent.translate({0, 0, 1});
         },
         5.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new world for each case keeps one change from showing up in the next.
        SyncWorld w;
        Entity& parent = w.spawn("Parent", {0, 0, 0});
        Entity& wall = w.engine.createEntity("Wall", &parent);
        wall.setLocalPosition({0, 0, 5});
        BoxCollider& shape = SyncWorld::box(wall, {1, 1, 1});
        w.engine.spawn(wall);
        ASSERT_NEAR(w.hitAlongZ(), 4.5f, 1e-3f);
        c.change(w, parent, wall, shape);
        if (c.expected < 0) {
            // The helper returns exactly -1 for a miss, so no tolerance is needed here.
            EXPECT_EQ(w.hitAlongZ(), -1.0f);
        } else {
            EXPECT_NEAR(w.hitAlongZ(), c.expected, 1e-3f);
        }
    }
}

// The ray starts behind the caster and must pass through its box and the arm's before it reaches
// the target's near face at z = 5.5, which is 7.5 from the start at z = -2.
TEST(PhysicsSync, ARayPastItsCasterIsOneQuery) {
    SyncWorld w;
    Entity& caster = w.spawn("Caster", {0, 0, 0});
    Entity& arm = w.spawn("Arm", {0, 0, 1}, &caster);
    SyncWorld::box(caster, {1, 1, 1});
    SyncWorld::box(arm, {0.5f, 0.5f, 0.5f});
    // The helper left the arm unspawned because it has a parent. It goes live here, with its
    // collider in place.
    w.engine.spawn(arm);
    Entity& target = w.spawn("Target", {0, 0, 6});
    SyncWorld::box(target, {1, 1, 1});
    const Entity* ignore[] = {&caster, nullptr};
    // The counter runs on for the whole life of the world, so only the difference counts.
    const uint64_t before = w.world.rayCount();
    auto hit = w.world.raycast({0, 0, -2}, {0, 0, 1}, 20, ignore);
    ASSERT_TRUE(hit);
    EXPECT_EQ(&hit->collider->entity(), &target) << "the caster and the part below it are passed through";
    EXPECT_NEAR(hit->distance, 7.5f, 1e-3f);
    // Casting again from behind each ignored hit would find the same target but count more than
    // one ray.
    EXPECT_EQ(w.world.rayCount() - before, 1u);
    // The same ray without the list stops at the caster, which proves that the list made the
    // difference.
    auto plain = w.world.raycast({0, 0, -2}, {0, 0, 1}, 20);
    ASSERT_TRUE(plain);
    EXPECT_EQ(&plain->collider->entity(), &caster);
}

// The cached world values against the same values derived from the local ones, after random edits of a
// small tree (moves, turns, scales, reparenting, world-space sets).
TEST(EntityTransforms, CachedWorldValuesEqualTheOnesDerivedFromScratch) {
    Engine engine;
    std::vector<Entity*> all;
    Entity& root = engine.createEntity("Root");
    all.push_back(&root);
    // The parent index (i - 1) / 2 makes a binary tree: E1 and E2 under the root, E3 and E4 under
    // E1, E5 and E6 under E2, and E7 under E3. An edit near the top thus has to reach several
    // levels of cached values.
    for (int i = 1; i < 8; ++i)
        all.push_back(&engine.createEntity("E" + std::to_string(i), all[size_t(i - 1) / 2]));
    engine.spawn(root);

    // The reference answer uses only local values: translation, then rotation, then scale,
    // multiplied from the left by the same for each parent up to the root. It is a std::function
    // because a lambda needs a name to call itself by.
    std::function<glm::mat4(const Entity&)> reference = [&](const Entity& e) {
        const glm::mat4 local = glm::translate(glm::mat4(1.0f), e.localPosition()) *
                                glm::mat4_cast(e.localRotation()) *
                                glm::scale(glm::mat4(1.0f), e.localScale());
        return e.parent() ? reference(*e.parent()) * local : local;
    };
    // The seed is fixed, so a failing round fails again at the same place.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-3.0f, 3.0f);
    for (int round = 0; round < 300; ++round) {
        Entity& e = *all[rng() % all.size()];
        switch (rng() % 5) {
            case 0:
                e.setLocalPosition({u(rng), u(rng), u(rng)});
                break;
            case 1:
                e.setLocalEulerAngles({u(rng) * 30, u(rng) * 60, u(rng) * 30});
                break;
            case 2:
                // The factor lies between 1 and 2 and is the same on all axes. It is never zero,
                // which would leave a parent matrix without an inverse for the world-space sets,
                // and never uneven, which would shear turned children.
                e.setLocalScale(glm::vec3(1.0f + std::abs(u(rng)) / 3));
                break;
            case 3:
                // A world position has to be turned into a local one through the parents, so a
                // stale parent value would show up here as a wrong place.
                e.setPosition({u(rng), u(rng), u(rng)});
                break;
            case 4: {
                Entity& p = *all[rng() % all.size()];
                // Hanging an entity below itself or one of its own descendants would close a ring,
                // and the reference function would never return. Since all others stay below the
                // root, the root is never moved. The random flag chooses between keeping the world
                // place and keeping the local one.
                if (&p != &e && !p.isDescendantOf(e)) e.setParent(&p, rng() % 2 == 0);
                break;
            }
        }
        // Read a few in between, so that some caches are fresh and others stale when the next edit comes.
        for (int k = 0; k < 3; ++k) {
            const Entity& x = *all[rng() % all.size()];
            const glm::mat4 want = reference(x);
            const glm::mat4 have = x.localToWorld();
            // glm stores matrices by column, so the first index is the column.
            for (int col = 0; col < 4; ++col) {
                for (int row = 0; row < 4; ++row)
                    ASSERT_NEAR(have[col][row], want[col][row], 1e-4f) << "round " << round;
            }
            // The last column of the matrix is the world position, which position() must agree
            // with.
            ASSERT_NEAR(glm::length(x.position() - glm::vec3(want[3])), 0.0f, 1e-4f);
        }
    }
}

// ---- sleeping --------------------------------------------------------------------------------------------

struct SleepWorld : SyncWorld {
    // These stay null until settle() fills them in. A test that does not call it has to set up its
    // own.
    Entity* floor = nullptr;
    Entity* crate = nullptr;
    RigidBody* rb = nullptr;

    // A crate dropped onto a floor, left until it sleeps.
    void settle() {
        floor = &spawn("Floor", {0, -0.5f, 0});
        // The floor is 1 m thick around y = -0.5, so its top is at y = 0. The crate starts with
        // its underside at 0.1 and has only a short drop.
        box(*floor, {20, 1, 20});
        crate = &engine.createEntity("Crate");
        crate->setPosition({0, 0.6f, 0});
        box(*crate, {1, 1, 1});
        rb = &crate->add<RigidBody>();
        rb->mass = 20;
        engine.spawn(*crate);
        // The wait ends after 400 steps, or 8 seconds, even if the crate is still awake, so
        // callers check isSleeping() themselves.
        for (int i = 0; i < 400 && !rb->isSleeping(); ++i) steps(1);
    }
};

// Each case settles a crate in a new world, does one thing to it or its surroundings, runs 30
// steps (0.6 s) and compares with the place where it slept.
TEST(PhysicsSleep, ABodyAtRestSleepsAndWakesWhenSomethingHappensToItOrAroundIt) {
    struct Case {
        const char* name;
        std::function<void(SleepWorld&)> act;
        std::function<void(SleepWorld&, glm::vec3 restedAt)> check;
    };
    const Case cases[] = {
        {"hit: an impulse",
         [](SleepWorld& w) {
             // An impulse of 60 on 20 kg gives 3 m/s, so even with friction the crate gets past
             // the 0.2 m asked for.
             w.rb->addImpulse({0, 0, 60});
         },
         [](SleepWorld& w, glm::vec3 at) { EXPECT_GT(w.crate->position().z, at.z + 0.2f); }},
        {"pushed: a kinematic body moves into it",
         [](SleepWorld& w) {
             // The faces start 0.6 m apart. The pusher travels 30 * 0.05 = 1.5 m, so it moves the
             // crate by about 0.9 m.
             Entity& pusher = w.spawn("Pusher", {-1.6f, 0.5f, 0});
             SyncWorld::box(pusher, {1, 1, 1});
             pusher.add<RigidBody>().isKinematic = true;
             for (int i = 0; i < 30; ++i) {
                 pusher.translate({0.05f, 0, 0});
                 w.steps(1);
             }
         },
         [](SleepWorld& w, glm::vec3 at) { EXPECT_GT(w.crate->position().x, at.x + 0.5f); }},
        {"moved: game code lifts it, and it falls again",
         [](SleepWorld& w) {
             // In 0.6 s a free fall covers nearly 1.8 m, so the crate ends far below 2.5. If it
             // still slept, it would hang at 3.
             w.crate->setPosition({0, 3, 0});
         },
         [](SleepWorld& w, glm::vec3) { EXPECT_LT(w.crate->position().y, 2.5f); }},
        {"given a velocity",
         [](SleepWorld& w) {
             // The velocity is assigned like any field, with no call that could wake the body, so
             // the world has to notice the new value itself.
             w.rb->velocity = {2, 0, 0};
         },
         [](SleepWorld& w, glm::vec3 at) { EXPECT_GT(w.crate->position().x, at.x + 0.2f); }},
        {"its floor is taken away", [](SleepWorld& w) { w.floor->get<BoxCollider>()->setEnabled(false); },
         [](SleepWorld& w, glm::vec3 at) { EXPECT_LT(w.crate->position().y, at.y - 0.5f); }},
        {"its floor moves down",
         [](SleepWorld& w) {
             // The crate itself is not touched. It must wake because its support has gone.
             w.floor->translate({0, -2, 0});
         },
         [](SleepWorld& w, glm::vec3 at) { EXPECT_LT(w.crate->position().y, at.y - 0.5f); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SleepWorld w;
        w.settle();
        ASSERT_TRUE(w.rb->isSleeping()) << "a crate at rest falls asleep";
        const glm::vec3 at = w.crate->position();
        w.steps(20);
        // An exact comparison: a body that was only nearly at rest would still drift a little in
        // 20 steps.
        ASSERT_EQ(w.crate->position(), at) << "asleep, it stays put";
        c.act(w);
        w.steps(30);
        c.check(w, at);
    }
}

// Counts the trigger events its entity receives.
class TriggerCount : public Behaviour {
  public:
    CF_COMPONENT(TriggerCount);
    int enters = 0, exits = 0;
    void onTriggerEnter(Collider&) override { ++enters; }
    void onTriggerExit(Collider&) override { ++exits; }
};
CF_REGISTER_COMPONENT(TriggerCount);

// A sleeping body does not move, so these events can only come from the trigger's side: the zone
// is moved away, moved back, and a new one is made around the crate.
TEST(PhysicsSleep, StaticTriggersMovedOffOrMadeAroundASleepingBodyReportIt) {
    SleepWorld w;
    Entity& zone = w.spawn("Zone", {0, 0.5f, 0});
    SyncWorld::box(zone, {3, 3, 3}).isTrigger = true;
    TriggerCount& count = zone.add<TriggerCount>();
    w.settle();
    ASSERT_TRUE(w.rb->isSleeping());
    // The zone reaches from y = -1 to 2, so the crate was inside from the start and has entered
    // once, however long it took to settle.
    EXPECT_EQ(count.enters, 1);
    zone.setPosition({10, 0.5f, 0});
    w.steps(3);
    EXPECT_EQ(count.exits, 1) << "the crate sleeps on, but it has left the trigger";
    zone.setPosition({0, 0.5f, 0});
    w.steps(3);
    EXPECT_EQ(count.enters, 2);

    // A trigger made around the sleeper later reports it too.
    for (int i = 0; i < 400 && !w.rb->isSleeping(); ++i) w.steps(1);  // the moves woke it
    ASSERT_TRUE(w.rb->isSleeping());
    Entity& late = w.engine.createEntity("Late");
    late.setPosition({0, 0.5f, 0});
    // The trigger is complete before it spawns, so it appears around a crate that has long been at
    // rest.
    SyncWorld::box(late, {2, 2, 2}).isTrigger = true;
    TriggerCount& lateCount = late.add<TriggerCount>();
    w.engine.spawn(late);
    w.steps(3);
    EXPECT_EQ(lateCount.enters, 1);
}

// This builds its own crate because settle() would wait for a sleep that must not come, and the
// flag has to be off before the body goes live. The 300 steps are 6 seconds, ample for a crate
// that drops 0.1 m.
TEST(PhysicsSleep, ABodyThatMayNotSleepStaysAwake) {
    SleepWorld w;
    w.floor = &w.spawn("Floor", {0, -0.5f, 0});
    SyncWorld::box(*w.floor, {20, 1, 20});
    Entity& crate = w.engine.createEntity("Crate");
    crate.setPosition({0, 0.6f, 0});
    SyncWorld::box(crate, {1, 1, 1});
    RigidBody& rb = crate.add<RigidBody>();
    rb.canSleep = false;
    w.engine.spawn(crate);
    w.steps(300);
    EXPECT_FALSE(rb.isSleeping());
    // The flag works at run time too. The crate already lies still, so nothing but this change can
    // lead to sleep.
    rb.canSleep = true;
    w.steps(300);
    EXPECT_TRUE(rb.isSleeping()) << "allowed again, it sleeps once at rest";
}

}  // namespace
