// The inventory's drops (their throw, what is drawn after them, the death drop, the input's refusals) and
// the offhand actions (grenade types, the throw and the plant with their returns, and the guards that keep
// their flags from sticking), on the framework's own weapons in a headless world with physics.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "framework/ExplosiveObject.h"
#include "framework_fixture.h"

using namespace fwtest;

namespace {

struct OffhandWorld : World {
    PlayerWeapons* pw = nullptr;
    void build(int level = 2) {
        buildController(Mode::Levels, level);
        buildPlayer(100);
        pw = &buildInventory();
        start();
        runSeconds(2.5);  // the first draw is over and the level has settled
    }
    void own(int i) {
        weapon(i).haveWeapon = true;
        pw->UpdateTotalWeapons();
    }
    void draw(int i) {
        cf::startSequence(*pw, pw->SelectWeapon(i, false, false));
        runSeconds(1);
    }
    // A drop template: a loose, weightless body of 1 kg, so its first step shows the throw.
    void dropTemplate(int i) {
        weapon(i).weaponDropObj = makeTemplate("Dropped", [](cf::Engine&, cf::Entity& root) {
            root.add<cf::BoxCollider>().size = {0.2f, 0.2f, 0.2f};
            auto& rb = root.add<cf::RigidBody>();
            rb.useGravity = false;
            rb.angularDrag = 0;
        });
    }
    // One frame with a press field set, as the input mapping holds a press for one frame.
    void press(bool InputControl::*field) {
        input->*field = true;
        frame();
        input->*field = false;
    }
    int logsContaining(const std::string& part) const {
        int n = 0;
        for (const auto& r : trace.records()) n += r.kind == "log" && r.name.find(part) != std::string::npos;
        return n;
    }
    bool offhandIdle() const {
        return !pw->offhandThrowActive && !pw->pullGrenadeState && !pw->grenadeThrownState &&
               !pw->pullBombState && !pw->bombPlantingState;
    }
    void projectileOf(int i) {
        weapon(i).projectileObj = makeTemplate("Projectile", [](cf::Engine&, cf::Entity& root) {
            root.add<cf::SphereCollider>().radius = 0.1f;
            root.add<cf::RigidBody>().useGravity = false;
        });
    }
};

// ---- drops ----------------------------------------------------------------------------------------------

TEST(InventoryDrop, TheThrowFollowsTheForwardInputAndSpins) {
    struct Case {
        float forward;
        bool dead;
        float strength;
    };
    const Case cases[] = {{1, false, 8}, {0, false, 4}, {-1, false, 2},
                          {1, true, 4},  {0, true, 2},  {-1, true, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "forward " << c.forward << (c.dead ? ", dead" : ""));
        OffhandWorld w;
        w.build();
        w.own(3);
        w.draw(3);
        w.dropTemplate(3);
        w.input->moveY = c.forward;
        w.frame();
        w.pw->deadDropped = c.dead;
        const glm::vec3 forward = w.body->forward();
        const glm::vec3 expectedAt = w.camera->position() + forward * 0.25f - glm::vec3(0, 0.25f, 0);
        w.pw->DropWeapon(3);
        EXPECT_FALSE(w.weapon(3).haveWeapon);
        cf::Entity* dropped = w.engine.find("/Dropped");
        ASSERT_NE(dropped, nullptr);
        EXPECT_LT(glm::length(dropped->position() - expectedAt), 1e-3f);
        w.frame(2);
        const auto* rb = dropped->get<cf::RigidBody>();
        EXPECT_NEAR(glm::dot(rb->velocity, forward), c.strength, 0.05f);
        EXPECT_GT(glm::length(rb->angularVelocity), 1.0f) << "a torque about two axes";
    }
}

TEST(InventoryDrop, WhatIsDrawnAfterADrop) {
    {
        // The last counting weapon with the sidearm owned and the player alive: the sidearm.
        OffhandWorld w;
        w.build();
        w.own(3);
        w.draw(3);
        w.pw->DropWeapon(3);
        EXPECT_EQ(w.pw->totalWeapons, 0);
        w.runSeconds(1);
        EXPECT_EQ(w.pw->currentWeapon, 1);
    }
    {
        // Without the sidearm: empty hands.
        OffhandWorld w;
        w.build();
        w.own(3);
        w.draw(3);
        w.weapon(1).haveWeapon = false;
        w.pw->DropWeapon(3);
        w.runSeconds(1);
        EXPECT_EQ(w.pw->currentWeapon, 0);
    }
    {
        // One of two: the other, on the next frame through the gate, never the sidearm.
        OffhandWorld w;
        w.build();
        w.own(3);
        w.own(5);
        w.draw(5);
        w.press(&InputControl::dropPress);
        EXPECT_FALSE(w.weapon(5).haveWeapon);
        EXPECT_EQ(w.pw->totalWeapons, 1);
        w.runSeconds(1);
        EXPECT_EQ(w.pw->currentWeapon, 3);
        EXPECT_FALSE(w.pw->dropWeapon);
    }
}

TEST(InventoryDrop, TheDeathDropsTheDrawnWeaponOnceAndDrawsEmptyHands) {
    for (int drawn : {3, 0}) {
        SCOPED_TRACE(testing::Message() << "weapon " << drawn << " drawn");
        OffhandWorld w;
        w.build();
        w.own(3);
        w.draw(drawn);
        w.weapon(drawn).droppable = false;  // the death drops it all the same
        cf::Entity& flash = w.child("Flash", &w.weapon(drawn).entity());
        w.weapon(drawn).muzzleFlash = &flash;
        w.player->hitPoints = 0.5f;  // dying, the weapon root still active
        w.frame();
        EXPECT_TRUE(w.pw->deadDropped);
        EXPECT_FALSE(w.weapon(drawn).haveWeapon);
        EXPECT_FALSE(flash.activeSelf());
        // Once only: owned again, it stays owned.
        w.weapon(drawn).haveWeapon = true;
        w.runSeconds(1);
        EXPECT_TRUE(w.weapon(drawn).haveWeapon);
        EXPECT_EQ(w.pw->currentWeapon, 0);
    }
}

TEST(InventoryDrop, TheDropInputRefusesWhatMustStay) {
    struct Case {
        const char* what;
        void (*set)(OffhandWorld&);
        int drawn;
    };
    const Case cases[] = {
        {"empty hands", [](OffhandWorld&) {}, 0},
        {"the sidearm", [](OffhandWorld&) {}, 1},
        {"a drop that would duplicate", [](OffhandWorld& w) { w.weapon(3).dropWillDupe = true; }, 3},
        {"sprinting", [](OffhandWorld& w) { w.walker->sprintActive = true; }, 3},
        {"during an offhand action", [](OffhandWorld& w) { w.pw->offhandThrowActive = true; }, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OffhandWorld w;
        w.build();
        w.own(3);
        w.draw(c.drawn);
        c.set(w);
        const bool owned = w.weapon(c.drawn).haveWeapon;
        w.input->dropPress = true;
        w.pw->update();  // one step of the inventory alone, so the walker keeps the state set above
        w.input->dropPress = false;
        EXPECT_EQ(w.weapon(c.drawn).haveWeapon, owned);
        EXPECT_FALSE(w.pw->dropWeapon);
    }
    // Out of range: said, nothing changes.
    OffhandWorld w;
    w.build();
    w.pw->DropWeapon(40);
    w.pw->DropWeapon(-1);
    EXPECT_EQ(w.logsContaining("DropWeapon: 40 is no weapon number (0 to 11)"), 1);
    EXPECT_EQ(w.logsContaining("DropWeapon: -1 is no weapon number"), 1);
    EXPECT_TRUE(w.weapon(1).haveWeapon);
}

// ---- offhand actions -------------------------------------------------------------------------------------

TEST(InventoryOffhand, AGrenadeIsThrownAndThePreviousWeaponDrawnBack) {
    OffhandWorld w;
    w.build();
    w.own(3);
    w.own(8);
    w.own(11);
    w.projectileOf(8);
    w.projectileOf(11);
    w.draw(3);
    w.input->grenadeHold = true;
    w.frame();
    w.input->grenadeHold = false;
    EXPECT_TRUE(w.pw->offhandThrowActive);
    EXPECT_TRUE(w.pw->pullGrenadeState);
    EXPECT_EQ(w.pw->prevWepToGrenIndex, 3);
    // Holding the planting button meanwhile does nothing.
    w.input->bombplantingHold = true;
    w.runSeconds(0.1);
    EXPECT_FALSE(w.pw->pullBombState);
    w.input->bombplantingHold = false;
    w.runSeconds(1.5);
    EXPECT_EQ(w.weapon(8).ammo, 1) << "one grenade thrown";
    EXPECT_NE(w.engine.find("/Projectile"), nullptr);
    EXPECT_TRUE(w.offhandIdle());
    w.runSeconds(1);
    EXPECT_EQ(w.pw->currentWeapon, 3) << "the weapon in hand before the throw comes back";

    // The bomb the same way, and a switch afterwards still works.
    w.input->bombplantingHold = true;
    w.frame();
    w.input->bombplantingHold = false;
    EXPECT_TRUE(w.pw->pullBombState);
    w.runSeconds(2.5);
    EXPECT_EQ(w.weapon(11).ammo, 1);
    EXPECT_TRUE(w.offhandIdle());
    EXPECT_EQ(w.pw->currentWeapon, 3);
    w.press(&InputControl::selectPrevPress);
    w.runSeconds(1);
    EXPECT_EQ(w.pw->currentWeapon, 1);
}

TEST(InventoryOffhand, NoActionStartsThatCannotFinish) {
    struct Case {
        const char* what;
        void (*set)(OffhandWorld&);
        bool starts;  // the action begins, and is abandoned when its draw does not happen
    };
    const Case cases[] = {
        {"owned but no grenades",
         [](OffhandWorld& w) {
             w.own(8);
             w.weapon(8).ammo = 0;
         },
         false},
        {"grenades but not owned", [](OffhandWorld&) {}, false},
        {"the draw gives up (weapon hidden)",
         [](OffhandWorld& w) {
             w.own(8);
             w.walker->hideWeapon = true;
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OffhandWorld w;
        w.build();
        w.own(3);
        w.draw(3);
        c.set(w);
        w.input->grenadeHold = true;
        w.pw->update();
        w.input->grenadeHold = false;
        EXPECT_EQ(w.pw->pullGrenadeState, c.starts);
        w.walker->hideWeapon = false;
        w.runSeconds(0.5);
        EXPECT_TRUE(w.offhandIdle());
        EXPECT_EQ(w.pw->currentWeapon, 3);
        EXPECT_EQ(w.logsContaining("the action is abandoned"), c.starts ? 1 : 0);
        // A later switch is not blocked.
        w.press(&InputControl::selectPrevPress);
        w.runSeconds(1);
        EXPECT_EQ(w.pw->currentWeapon, 1);
    }
}

TEST(InventoryOffhand, TheGrenadeTypeInputShowsTheNextStockedTypeForASecond) {
    OffhandWorld w;
    w.build();
    w.own(3);
    w.own(8);
    w.own(9);
    w.weapon(8).ammo = 0;
    w.weapon(9).ammo = 2;
    w.pw->grenadeOrder = {w.pw->weaponOrder[8], w.pw->weaponOrder[9]};
    w.draw(3);
    w.press(&InputControl::selectGrenPress);
    EXPECT_EQ(w.pw->currentGrenade, 1);
    EXPECT_EQ(w.pw->grenadeWeapon, 9);
    EXPECT_TRUE(w.pw->displayingGrenade);
    w.runSeconds(0.5);
    EXPECT_EQ(w.pw->currentWeapon, 9) << "held up";
    w.runSeconds(0.8);
    EXPECT_EQ(w.pw->currentWeapon, 3) << "then the weapon before it";
    EXPECT_EQ(w.weapon(9).ammo, 2) << "showing throws nothing";
    // From the last type the next is the first, which has none: the type stays.
    w.runSeconds(1);
    w.press(&InputControl::selectGrenPress);
    EXPECT_EQ(w.pw->currentGrenade, 1);
}

}  // namespace
