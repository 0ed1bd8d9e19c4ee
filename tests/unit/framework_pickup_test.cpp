// Weapon and ammunition pickups: the first pickup of level 1, making room in a full inventory, duplicates,
// ammunition up to the cap, and the trigger volume on the physics engine recognising the player.
#include <gtest/gtest.h>

#include "framework/AmmoPickup.h"
#include "framework/WeaponPickup.h"
#include "framework_fixture.h"

using namespace fwtest;

namespace {

// A level with a player, an inventory and a body collider, ready for pickups. Most tests hand the
// collider to a pickup directly through touch(), which leaves the physics engine out and makes the
// result readable straight after the call.
struct PickupWorld : World {
    PlayerWeapons* pw = nullptr;
    // The player, inventory and collider are put together before start(), so that they are in
    // place when the level starts. A test that needs another component on the body repeats these
    // steps itself.
    void build(Mode mode, int level) {
        buildController(mode, level);
        buildPlayer(100);
        pw = &buildInventory();
        bodyCollider();
        start();
        runSeconds(2.5);  // the first draw is over and the level has settled
    }
    // The number and the removal flag are set before the spawn, so the pickup never runs with
    // default values. It has no collider of its own, so touch() is what sets it off.
    WeaponPickup& weaponPickup(int number, bool removeOnUse = true) {
        cf::Entity& e = engine.createEntity("Pickup" + std::to_string(number));
        auto& p = e.add<WeaponPickup>();
        p.weaponNumber = number;
        p.removeOnUse = removeOnUse;
        engine.spawn(e);
        return p;
    }
    bool logged(const std::string& part) const {
        for (const auto& r : trace.records()) {
            if (r.kind == "log" && r.name.find(part) != std::string::npos) return true;
        }
        return false;
    }
    // The trigger handlers belong to the two pickup classes and not to their common base, hence
    // the casts. A behaviour of another kind is passed over without an error.
    void touch(cf::Behaviour& pickup) {
        if (auto* w = dynamic_cast<WeaponPickup*>(&pickup)) w->onTriggerEnter(bodyCollider());
        if (auto* a = dynamic_cast<AmmoPickup*>(&pickup)) a->onTriggerEnter(bodyCollider());
    }
};

TEST(FrameworkPickups, TheFirstWeaponFoundInLevelOneHasThreeSpareRoundsAndAnEmptyClip) {
    struct Case {
        const char* name;
        Mode mode;
        int level;
        bool tutorial;  // the first pickup gets 3 and 0
    };
    // The level number alone does not decide: Survival also carries a 1 in its row, yet its first
    // pickup keeps the full 60 and 30.
    const Case cases[] = {
        {"levels, level 1", Mode::Levels, 1, true},
        {"missions, mission 1", Mode::Missions, 1, true},
        {"levels, level 2", Mode::Levels, 2, false},
        {"survival with a scene number of 1", Mode::Survival, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PickupWorld w;
        w.build(c.mode, c.level);
        w.touch(w.weaponPickup(3));
        WeaponBehavior& first = w.weapon(3);
        EXPECT_TRUE(first.haveWeapon);
        EXPECT_EQ(first.ammo, c.tutorial ? 3 : 60);
        EXPECT_EQ(first.bulletsLeft, c.tutorial ? 0 : 30);
        // The counter moves from 0 to 1 with the special first pickup and stays 0 in the other
        // rows. That is what lets weapon 4, taken next, have its ordinary load in level 1 too.
        EXPECT_EQ(w.gsh->weaponPickUpNumber, c.tutorial ? 1 : 0);
        // Ownership and ammunition change within the touch, but the drawn weapon changes through a
        // sequence that needs time to run.
        w.runSeconds(1);
        EXPECT_EQ(w.pw->currentWeapon, 3) << "the picked weapon is drawn";

        w.touch(w.weaponPickup(4));
        EXPECT_EQ(w.weapon(4).ammo, 60) << "later pickups keep their authored ammunition";
        EXPECT_EQ(w.weapon(4).bulletsLeft, 30);
    }
}

TEST(FrameworkPickups, LevelOnesFirstPickupArmsAWeaponAlreadyCarried) {
    // The level start left the chosen weapon owned but empty; the first pickup of it still teaches.
    PickupWorld w;
    w.build(Mode::Levels, 1);
    // The state is written straight into the weapon, so no pickup has been counted yet. Being
    // owned must not make the grant skip the 3 rounds or the drawing.
    w.weapon(3).haveWeapon = true;
    w.weapon(3).ammo = 0;
    w.weapon(3).bulletsLeft = 0;
    w.touch(w.weaponPickup(3));
    EXPECT_EQ(w.weapon(3).ammo, 3);
    EXPECT_EQ(w.gsh->weaponPickUpNumber, 1);
    w.runSeconds(1);
    EXPECT_EQ(w.pw->currentWeapon, 3);
}

TEST(FrameworkPickups, AFullInventoryDropsTheDrawnWeaponOrTheNextDroppableOne) {
    PickupWorld w;
    w.build(Mode::Levels, 2);
    w.touch(w.weaponPickup(3));
    // The wait lets weapon 3 be drawn before the next pickup. Which weapon makes room later
    // depends on the one in hand, so the order of touches and waits matters throughout this test.
    w.runSeconds(1);
    w.touch(w.weaponPickup(5));
    w.runSeconds(1);
    // Two is the limit, and the sidearm, weapon 1, is carried besides and not counted in it.
    ASSERT_EQ(w.pw->totalWeapons, 2);
    ASSERT_EQ(w.pw->currentWeapon, 5);

    w.touch(w.weaponPickup(6));  // full: the drawn weapon 5 makes room
    EXPECT_FALSE(w.weapon(5).haveWeapon);
    EXPECT_TRUE(w.weapon(3).haveWeapon);
    EXPECT_TRUE(w.weapon(6).haveWeapon);
    w.runSeconds(1);
    EXPECT_EQ(w.pw->totalWeapons, 2);
    EXPECT_EQ(w.pw->currentWeapon, 6);

    // With the sidearm drawn (never dropped), the next droppable weapon after it goes.
    cf::startSequence(*w.pw, w.pw->SelectWeapon(1, false, false));
    w.runSeconds(1);
    ASSERT_EQ(w.pw->currentWeapon, 1);
    // The player now carries 1, 3 and 6 with 1 in hand. The search goes upwards from 1 and meets 3
    // first, so 3 is dropped, 6 stays and 9 comes in.
    w.touch(w.weaponPickup(9));
    EXPECT_TRUE(w.weapon(1).haveWeapon);
    EXPECT_FALSE(w.weapon(3).haveWeapon);
    EXPECT_TRUE(w.weapon(6).haveWeapon);
    EXPECT_TRUE(w.weapon(9).haveWeapon);
}

TEST(FrameworkPickups, DuplicatesOwnedWeaponsAndStrangersAreHandledWithoutLoss) {
    PickupWorld w;
    w.build(Mode::Levels, 2);
    WeaponPickup& stays = w.weaponPickup(3, false);
    w.touch(stays);
    EXPECT_TRUE(w.weapon(3).dropWillDupe) << "a pickup that stays leaves a duplicate behind";
    EXPECT_TRUE(stays.entity().activeSelf());
    w.frame();
    EXPECT_TRUE(cf::EntityRef(&stays.entity()));

    WeaponPickup& taken = w.weaponPickup(4, true);
    // The reference is taken before the touch, because the pickup may be gone a frame later and
    // taken itself could no longer be asked.
    const cf::EntityRef takenRef(&taken.entity());
    w.touch(taken);
    EXPECT_FALSE(w.weapon(4).dropWillDupe);
    w.frame();
    EXPECT_FALSE(takenRef) << "a used pickup is removed";

    // The same weapon again is taken like any other: the full inventory makes room (the drawn weapon,
    // which is this one), the weapon is owned and drawn, and the pickup is used up.
    w.runSeconds(1);
    ASSERT_EQ(w.pw->currentWeapon, 4);
    WeaponPickup& again = w.weaponPickup(4);
    const cf::EntityRef againRef(&again.entity());
    w.touch(again);
    EXPECT_TRUE(w.weapon(3).haveWeapon);
    EXPECT_TRUE(w.weapon(4).haveWeapon);
    w.runSeconds(1);
    EXPECT_FALSE(againRef);
    EXPECT_EQ(w.pw->currentWeapon, 4);
    // The total stays at 2 because weapon 4 is dropped and taken again, one out and one in. Weapon
    // 3 must not pay for the duplicate.
    EXPECT_EQ(w.pw->totalWeapons, 2);

    // Something else walking in, and a number outside the list, change nothing.
    cf::Entity& crate = w.engine.createEntity("Crate");
    auto& crateCollider = crate.add<cf::BoxCollider>();
    w.engine.spawn(crate);
    // The handler is called directly here, since touch() would pass the player's collider and not
    // the crate's.
    w.weaponPickup(5).onTriggerEnter(crateCollider);
    w.touch(w.weaponPickup(40));
    EXPECT_FALSE(w.weapon(5).haveWeapon);
}

TEST(FrameworkPickups, AmmunitionFillsUpToTheCapAndGivesAMissingWeapon) {
    PickupWorld w;
    w.build(Mode::Levels, 2);
    auto ammo = [&](int number, int amount) -> AmmoPickup& {
        cf::Entity& e = w.engine.createEntity("Ammo");
        auto& p = e.add<AmmoPickup>();
        p.weaponNumber = number;
        p.ammoToAdd = amount;
        w.engine.spawn(e);
        return p;
    };
    // The sidearm begins with 60 rounds: 40 more make 100, and the next 40 would make 140 but stop
    // at 120.
    w.touch(ammo(1, 40));
    EXPECT_EQ(w.weapon(1).ammo, 100);
    w.touch(ammo(1, 40));
    EXPECT_EQ(w.weapon(1).ammo, 120) << "never past maxAmmo";
    w.touch(ammo(1, -500));
    EXPECT_EQ(w.weapon(1).ammo, 120) << "a negative amount takes nothing away";

    // Weapon 7 is not owned, so the pickup gives the weapon with its own 60 rounds and adds its
    // 10, which makes 70. It is also drawn, like one from a weapon pickup.
    w.touch(ammo(7, 10));
    EXPECT_TRUE(w.weapon(7).haveWeapon);
    EXPECT_EQ(w.weapon(7).ammo, 70);
    w.runSeconds(1);
    EXPECT_EQ(w.pw->currentWeapon, 7);
    EXPECT_EQ(w.pw->totalWeapons, 1);
}

TEST(FrameworkPickups, WalkingIntoThePickupsTriggerTakesIt) {
    PickupWorld w;
    w.buildController(Mode::Levels, 1);
    w.buildPlayer(100);
    w.pw = &w.buildInventory();
    w.bodyCollider();
    // A kinematic body takes part in the physics but goes where setPosition puts it, not where
    // gravity pulls it. It has to be added before start(), which is why build() is not used here.
    auto& rb = w.body->add<cf::RigidBody>();
    rb.isKinematic = true;
    w.start();
    w.runSeconds(2.5);

    cf::Entity& e = w.engine.createEntity("RiflePickup");
    // With its size of 1 by 2 by 1 the trigger spans y 0..2 and z 2.5..3.5. The player waits at z
    // 0, so the first three frames show that spawning the pickup alone gives nothing.
    e.setPosition({0, 1, 3});
    auto& box = e.add<cf::BoxCollider>();
    box.isTrigger = true;
    box.size = {1, 2, 1};
    auto& pickup = e.add<WeaponPickup>();
    pickup.weaponNumber = 3;
    w.engine.spawn(e);
    w.frame(3);
    ASSERT_FALSE(w.weapon(3).haveWeapon);

    w.body->setPosition({0, 0, 3});
    w.frame(3);
    EXPECT_TRUE(w.weapon(3).haveWeapon);
    // Three rounds and not 60: the rule for level 1's first pickup holds on the way through the
    // physics engine too.
    EXPECT_EQ(w.weapon(3).ammo, 3);
}

}  // namespace
