// Hit-location relay and weapon-part visibility: hits on any body part reach the NPC's hit points
// unchanged, a part without its NPC changes nobody, living bodies stop colliding with dead ones from the
// first contact on (but not with NPCs whose AI is only paused), and the weapon's parts flash for 0.1 s.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "framework/AI.h"
#include "framework/CharacterDamage.h"
#include "level/Gameplay_Script_Handler.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "platform/trace.h"
#include "weapons/LocationDamageModified.h"
#include "weapons/WeaponBehaiourExtension.h"

using namespace cf;

namespace {

constexpr double kStep = 0.02;  // one frame is one physics step

// An NPC root (AI, hit points) with body parts below it, each a collider carrying the relay.
struct Npc {
    Entity* root = nullptr;
    AI* ai = nullptr;
    CharacterDamage* damage = nullptr;
    std::vector<LocationDamageModified*> parts;
    std::vector<Collider*> colliders;
    RigidBody* body = nullptr;
};

// The NPC death rules reach the gameplay controller, so one is published (inactive, nothing of its own
// runs). Log lines are kept in the trace.
struct HitRig {
    Trace trace{"", true};
    Engine engine;
    PhysicsWorld& world = engine.addSystem<PhysicsWorld>();
    Entity* controller = nullptr;

    HitRig() {
        setLogToStderr(false);
        world.setGravity({0, 0, 0});
        controller = &engine.createEntity("Controller");
        controller->setActive(false);
        Gameplay_Script_Handler::gsh = &controller->add<Gameplay_Script_Handler>();
        engine.spawn(*controller);
    }
    ~HitRig() {
        Gameplay_Script_Handler::gsh.reset();
        setLogToStderr(true);
    }

    // A walking NPC moves as a body without gravity; a standing one is static scenery to the physics.
    Npc makeNpc(const std::string& name, glm::vec3 at, std::vector<std::string> partNames,
                bool walking = false) {
        Npc n;
        n.root = &engine.createEntity(name);
        n.root->setLocalPosition(at);
        n.ai = &n.root->add<AI>();
        n.damage = &n.root->add<CharacterDamage>();
        n.damage->hitPoints = 100;
        if (walking) {
            n.body = &n.root->add<RigidBody>();
            n.body->useGravity = false;
            n.body->freezeRotation = true;
        }
        n.damage->bodyRemovalTime = -1;  // the body stays for the collision tests
        for (const std::string& partName : partNames) {
            Entity& part = engine.createEntity(partName, n.root);
            auto& box = part.add<BoxCollider>();
            box.size = {0.5f, 0.5f, 0.5f};
            auto& relay = part.add<LocationDamageModified>();
            relay.AIComponent = n.ai;
            relay.isHeadShot = partName == "Head";
            n.parts.push_back(&relay);
            n.colliders.push_back(&box);
        }
        engine.spawn(*n.root);
        return n;
    }

    void run(int frames) {
        for (int i = 0; i < frames; ++i) engine.frame(kStep);
    }
    int logsContaining(const std::string& part) const {
        return int(std::count_if(trace.records().begin(), trace.records().end(), [&](const TraceRecord& r) {
            return r.kind == "log" && r.name.find(part) != std::string::npos;
        }));
    }
};

// Counts the contacts its entity is told about.
class ContactCounter : public Behaviour {
  public:
    CF_COMPONENT(ContactCounter);
    int contacts = 0;
    void onCollisionEnter(const Collision&) override { ++contacts; }
};

void hit(LocationDamageModified& part, float damage) {
    part.ApplyDamage(damage, {0, 0, 1}, {0, 1.6f, -5}, EntityRef(), true, false);
}

// ---- the relay -------------------------------------------------------------------------------------------

TEST(HitLocationRelay, EveryBodyPartPassesTheDamageOnUnchanged) {
    for (const char* partName : {"Head", "Torso", "Leg"}) {
        SCOPED_TRACE(partName);
        HitRig r;
        Npc n = r.makeNpc("Soldier", {0, 0, 0}, {"Head", "Torso", "Leg"});
        auto it = std::find_if(n.parts.begin(), n.parts.end(),
                               [&](LocationDamageModified* p) { return p->entity().name() == partName; });
        hit(**it, 30);
        EXPECT_FLOAT_EQ(n.damage->hitPoints, 70);
        hit(**it, 70);
        EXPECT_LE(n.damage->hitPoints, 0);
        EXPECT_FALSE(n.ai->enabled()) << "the relayed hit kills like any other";
    }
}

TEST(HitLocationRelay, APartWithoutItsNpcChangesNobodyAndSaysSo) {
    HitRig r;
    Npc soldier = r.makeNpc("Soldier", {0, 0, 0}, {"Head"});
    Npc other = r.makeNpc("Other", {5, 0, 0}, {"Head"});

    soldier.parts[0]->AIComponent.reset();
    hit(*soldier.parts[0], 40);

    // An NPC whose AI has no hit points of its own anywhere.
    Entity& bare = r.engine.createEntity("Bare");
    AI& bareAi = bare.add<AI>();
    Entity& barePart = r.engine.createEntity("Head", &bare);
    auto& bareRelay = barePart.add<LocationDamageModified>();
    bareRelay.AIComponent = &bareAi;
    r.engine.spawn(bare);
    hit(bareRelay, 40);

    EXPECT_FLOAT_EQ(soldier.damage->hitPoints, 100);
    EXPECT_FLOAT_EQ(other.damage->hitPoints, 100);
    EXPECT_EQ(r.logsContaining("no reference to its NPC"), 2);
}

TEST(HitLocationRelay, TheBodyPartTakesItsTransformWhenEnabled) {
    HitRig r;
    Npc n = r.makeNpc("Soldier", {0, 0, 0}, {"Head"});
    LocationDamageModified& head = *n.parts[0];
    EXPECT_EQ(head.myTransform.get(), &head.entity());
    head.myTransform.reset();
    head.setEnabled(false);
    head.setEnabled(true);
    EXPECT_EQ(head.myTransform.get(), &head.entity());
}

// ---- dead bodies ----------------------------------------------------------------------------------------

// A living NPC walks at 2 m/s into another NPC's body part standing 3 m ahead. What the other NPC is decides
// whether the walker is stopped or walks through.
enum class Other { Alive, Paused, Dead };

struct WalkResult {
    float walkerZ = 0;
    bool pairIgnored = false;
    bool ignoredAtFirstContact = false;
    int contacts = 0;  // contact starts the other body part was told about
};

WalkResult walkInto(Other state) {
    HitRig r;
    Npc walker = r.makeNpc("Walker", {0, 0, 0}, {"Torso"}, true);

    Npc other = r.makeNpc("Other", {0, 0, 3}, {"Torso"});
    if (state == Other::Dead) hit(*other.parts[0], 100);      // through the relay, as a shot would
    if (state == Other::Paused) other.ai->setEnabled(false);  // the level start's AI pause

    auto& contacts = other.parts[0]->entity().add<ContactCounter>();
    WalkResult out;
    // 3 s of walking: the NPC keeps pushing forward every frame.
    for (int i = 0; i < 150; ++i) {
        walker.body->velocity = {0, 0, 2};
        const int before = contacts.contacts;
        r.run(1);
        const bool ignored = r.world.isCollisionIgnored(*walker.colliders[0], *other.colliders[0]);
        if (before == 0 && contacts.contacts > 0) out.ignoredAtFirstContact = ignored;
        out.pairIgnored = ignored;
    }
    out.contacts = contacts.contacts;
    out.walkerZ = walker.root->position().z;
    return out;
}

TEST(HitLocationDeadBodies, LivingBodiesStopCollidingWithDeadOnesFromTheFirstContact) {
    const WalkResult dead = walkInto(Other::Dead);
    EXPECT_EQ(dead.contacts, 1);
    EXPECT_TRUE(dead.ignoredAtFirstContact);
    EXPECT_TRUE(dead.pairIgnored);
    EXPECT_GT(dead.walkerZ, 5.0f) << "walked through the body";

    for (Other blocking : {Other::Alive, Other::Paused}) {
        SCOPED_TRACE(blocking == Other::Alive ? "alive" : "AI paused");
        const WalkResult w = walkInto(blocking);
        EXPECT_FALSE(w.pairIgnored);
        EXPECT_LT(w.walkerZ, 3.0f) << "stopped at the other NPC";
    }
}

TEST(HitLocationDeadBodies, ADeadBodyDoesNothingAboutWhatTouchesIt) {
    // Only the living side asks for the pair to be ignored; two dead bodies keep colliding.
    HitRig r;
    Npc a = r.makeNpc("A", {0, 0, 0}, {"Torso"}, true);
    Npc b = r.makeNpc("B", {0, 0, 1.5f}, {"Torso"});
    hit(*a.parts[0], 100);
    hit(*b.parts[0], 100);
    for (int i = 0; i < 60; ++i) {
        a.body->velocity = {0, 0, 2};
        r.run(1);
    }
    EXPECT_FALSE(r.world.isCollisionIgnored(*a.colliders[0], *b.colliders[0]));
    EXPECT_LT(a.root->position().z, 1.5f);
}

// ---- weapon parts ---------------------------------------------------------------------------------------

struct WeaponRig {
    Engine engine;
    WeaponBehaiourExtension* ext = nullptr;
    Entity* upperLeft = nullptr;
    Entity* upperRight = nullptr;
    Entity* lowerLeft = nullptr;
    Entity* lowerRight = nullptr;

    WeaponRig() {
        Entity& model = engine.createEntity("Model");
        ext = &model.add<WeaponBehaiourExtension>();
        for (auto [name, slot] : {std::pair{"UpperLeft", &upperLeft}, std::pair{"UpperRight", &upperRight},
                                  std::pair{"LowerLeft", &lowerLeft}, std::pair{"LowerRight", &lowerRight}}) {
            *slot = &engine.createEntity(name, &model);
            (*slot)->setActive(false);
        }
        ext->upperLeft = upperLeft;
        ext->upperRight = upperRight;
        ext->lowerLeft = lowerLeft;
        ext->lowerRight = lowerRight;
        engine.spawn(model);
    }
    std::vector<bool> shown() const {
        return {upperLeft->activeSelf(), upperRight->activeSelf(), lowerLeft->activeSelf(),
                lowerRight->activeSelf()};
    }
    void run(double seconds) {
        for (int i = int(seconds / 0.01 + 0.5); i > 0; --i) engine.frame(0.01);
    }
};

TEST(WeaponPartVisibility, EachNumberShowsItsPartForATenthOfASecond) {
    struct Case {
        int temp;
        std::vector<bool> shown;  // upper left, upper right, lower left, lower right
    };
    const Case cases[] = {
        {1, {false, true, false, false}},   {2, {false, false, false, true}},
        {3, {true, false, false, false}},   {4, {false, false, true, false}},
        {0, {false, false, false, false}},  {5, {false, false, false, false}},
        {-1, {false, false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("temp " + std::to_string(c.temp));
        WeaponRig r;
        r.ext->EnableMeshRenderer(c.temp);
        EXPECT_EQ(r.shown(), c.shown);
        r.run(0.08);
        EXPECT_EQ(r.shown(), c.shown);
        r.run(0.04);
        EXPECT_EQ(r.shown(), std::vector<bool>(4, false));
    }
}

TEST(WeaponPartVisibility, ASecondShowDoesNotOutlastTheFirstHide) {
    WeaponRig r;
    r.ext->EnableMeshRenderer(2);
    r.run(0.05);
    r.ext->EnableMeshRenderer(2);
    r.run(0.06);
    EXPECT_FALSE(r.lowerRight->activeSelf()) << "hidden by the first call's deactivation";
    r.ext->EnableMeshRenderer(2);
    EXPECT_TRUE(r.lowerRight->activeSelf());
    r.run(0.06);
    EXPECT_FALSE(r.lowerRight->activeSelf()) << "the second call's own hide comes after the third show";
}

TEST(WeaponPartVisibility, AnInactiveModelShowsNothing) {
    WeaponRig r;
    r.ext->entity().setActive(false);
    r.ext->EnableMeshRenderer(1);
    EXPECT_FALSE(r.upperRight->activeSelf()) << "it could not be hidden again";
}

}  // namespace
