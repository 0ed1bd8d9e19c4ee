// The player body's side of the framework: the revive offer and death by health thresholds and mode, late
// hits, the zero-damage refresh after a revive, the saved boosts at start, and the starting look yaw.
#include <gtest/gtest.h>

#include "core/SavedKeys.h"
#include "framework_fixture.h"
#include "weapons/PlayerWeapons.h"

using namespace fwtest;

namespace {

TEST(FrameworkPlayerHealth, ReviveOfferAndDeathFollowTheHealthLeftByAHit) {
    struct Case {
        const char* name;
        Mode mode;
        float start;
        float damage;
        bool offer;  // the revive offer opens
        bool dies;
        const char* shown;  // the health readout afterwards, rounded half to even
    };
    // The readout is no guide to the rule: 11.5 and 12.5 both show 12, yet the first opens the
    // offer and the second does not. The decision uses the unrounded health.
    const Case cases[] = {
        {"exactly 12: neither", Mode::Levels, 20, 8, false, false, "12"},
        {"11.5: offer", Mode::Levels, 20, 8.5f, true, false, "12"},
        {"12.5 shows 12", Mode::Levels, 20, 7.5f, false, false, "12"},
        {"exactly 1: offer", Mode::Levels, 20, 19, true, false, "1"},
        {"0.5: death without offer", Mode::Levels, 20, 19.5f, false, true, "0"},
        {"from above 12 straight below 1", Mode::Missions, 100, 99.5f, false, true, "0"},
        {"overkill clamps to 0", Mode::Levels, 20, 500, false, true, "0"},
        {"survival: no offer", Mode::Survival, 20, 8.5f, false, false, "12"},
        {"survival: death below 1", Mode::Survival, 20, 19.5f, false, true, "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World w;
        w.buildController(c.mode, 3);
        w.buildPlayer(c.start);
        w.start();
        // The count so far is kept so that the check below sees just the vibration this hit
        // causes.
        const size_t vibrations = w.traced("vibrate");

        w.player->ApplyDamage(c.damage, cf::EntityRef(), false);

        EXPECT_EQ(w.healthText->text, c.shown);
        EXPECT_EQ(w.reviveDialog->activeSelf(), c.offer);
        EXPECT_EQ(w.body->activeSelf(), !c.offer);
        // While the offer is open, time is slowed almost to a stop but not set to zero. The body
        // is switched off as well, and both have to be undone by whoever closes the dialog.
        EXPECT_EQ(w.engine.time().timeScale, c.offer ? 0.0000001 : 1.0);
        EXPECT_EQ(cf::prefs().getInt(SavedKeys::revivePlayerScreen, 0), c.offer ? 1 : 0);
        EXPECT_EQ(w.traced("vibrate") - vibrations, c.offer ? 1u : 0u);
        EXPECT_EQ(w.player->dead(), c.dies);
        EXPECT_EQ(w.weaponRoot->activeSelf(), !c.dies);
        // A death in Survival hides the weapons like any other but leaves out the broken glass and
        // the blood overlay.
        const bool deathEffects = c.dies && c.mode != Mode::Survival;
        EXPECT_EQ(w.brokenGlass->enabled(), deathEffects);
        EXPECT_EQ(w.bloodOverlay->enabled(), deathEffects);
        EXPECT_GE(w.player->hitPoints, 0.0f);
    }
}

TEST(FrameworkPlayerHealth, DeathStopsTheWalkerAndOpensTheFailDialogTwoSecondsLater) {
    World w;
    w.buildController(Mode::Levels, 4);
    w.buildPlayer(30);
    w.start();
    // The walker is given movement by hand so that there is something for the death to clear.
    w.walker->inputY = 1;
    w.walker->sprintActive = true;

    w.player->ApplyDamage(40, cf::EntityRef(), false);
    EXPECT_EQ(w.walker->inputY, 0.0f);
    EXPECT_FALSE(w.walker->sprintActive);
    // The stick is still held forward after the death. Clearing the walker once would not be
    // enough: it must also stop taking over the input in the frames that follow.
    w.input->moveY = 1;
    w.frame(5);
    EXPECT_EQ(w.walker->inputY, 0.0f) << "a dead player no longer moves";

    // These waits come on top of the five frames above: the dialog must still be hidden before the
    // 2 s are up, and the last 0.7 s carry the clock past them.
    w.runSeconds(1.5);
    EXPECT_FALSE(w.levelFail->activeSelf());
    w.runSeconds(0.7);
    EXPECT_TRUE(w.levelFail->activeSelf());
}

TEST(FrameworkPlayerHealth, LateHitsAfterDeathChangeNothingButTheClamp) {
    World w;
    w.buildController(Mode::Levels, 4);
    w.buildPlayer(10);
    w.player->showNegativeHealth = true;
    w.start();
    // 10 less 10.5 gives -0.5, which is kept because showNegativeHealth is on. With the flag off
    // again, the next hit brings the value up to 0 and not down to -5.5.
    w.player->ApplyDamage(10.5f, cf::EntityRef(), false);
    ASSERT_TRUE(w.player->dead());
    EXPECT_FLOAT_EQ(w.player->hitPoints, -0.5f) << "negative health shows when the framework is set to";
    w.player->showNegativeHealth = false;

    w.player->ApplyDamage(5, cf::EntityRef(), false);
    EXPECT_EQ(w.player->hitPoints, 0.0f);
    EXPECT_FALSE(w.reviveDialog->activeSelf());
    EXPECT_EQ(w.engine.time().timeScale, 1.0);
}

TEST(FrameworkPlayerHealth, APlayerWhoDeclinedTheReviveTakesNoMoreHits) {
    World w;
    w.buildController(Mode::Levels, 4);
    w.buildPlayer(20);
    w.start();
    // 20 less 15 leaves 5, inside the range of the offer.
    w.player->ApplyDamage(15, cf::EntityRef(), false);
    ASSERT_TRUE(w.reviveDialog->activeSelf());
    // The close button: time back, dialog away, the death routine with health left.
    w.engine.setTimeScale(1.0);
    w.reviveDialog->setActive(false);
    // Death is a state of its own here and cannot be read from the hit points: the player is dead
    // with 5 left. Code that tests for zero health instead of dead() would miss this case.
    w.player->Die();
    ASSERT_TRUE(w.player->dead());

    // If this hit counted, it would leave 3, again inside the range of the offer, and the dialog
    // would open over a dead player.
    w.player->ApplyDamage(2, cf::EntityRef(), false);
    EXPECT_EQ(w.player->hitPoints, 5.0f);
    EXPECT_FALSE(w.reviveDialog->activeSelf()) << "no second offer after the death";
    EXPECT_EQ(w.engine.time().timeScale, 1.0);
}

TEST(FrameworkPlayerHealth, InvulnerablePlayerKeepsHealthButStillSeesTheHit) {
    World w;
    w.buildController(Mode::Levels, 4);
    w.buildPlayer(50);
    w.start();
    w.player->invulnerable = true;
    // Without the protection 45 from 50 would leave 5 and open the offer, so the closed dialog
    // also shows that the threshold is not tested against the blocked damage.
    w.player->ApplyDamage(45, cf::EntityRef(), false);
    EXPECT_EQ(w.player->hitPoints, 50.0f);
    EXPECT_FALSE(w.reviveDialog->activeSelf());
    EXPECT_TRUE(w.blood->enabled());
}

TEST(FrameworkPlayerHealth, ZeroDamageAfterAReviveRefreshesTheReadoutAndRunsTheBloodEffectOnce) {
    World w;
    w.buildController(Mode::Levels, 4);
    w.buildPlayer(100);
    w.start();
    w.player->ApplyDamage(95, cf::EntityRef(), false);
    ASSERT_TRUE(w.reviveDialog->activeSelf());
    EXPECT_EQ(w.healthText->text, "5");

    // What the revive button does: time back, dialog away, body back, full health, a zero-damage call.
    w.engine.setTimeScale(1.0);
    w.reviveDialog->setActive(false);
    w.body->setActive(true);
    // This wait lets the first hit's effect run out, so that the one seen after the next call can
    // have been started by that call alone. Time has to be back at full speed before it.
    w.runSeconds(2.5);
    ASSERT_FALSE(w.blood->enabled()) << "the first hit's blood effect is over";
    w.player->hitPoints = w.player->maximumHitPoints;
    // Zero is a valid amount for the player, unlike for an NPC, where it is ignored: it takes no
    // health but still rewrites the readout and starts the blood effect.
    w.player->ApplyDamage(0, cf::EntityRef(), false);

    EXPECT_EQ(w.player->hitPoints, w.player->maximumHitPoints);
    EXPECT_EQ(w.healthText->text, "100");
    EXPECT_TRUE(w.blood->enabled());
    EXPECT_FLOAT_EQ(w.blood->lightReflect, 0.9f) << "one blood sequence, started by this call";
    EXPECT_FALSE(w.reviveDialog->activeSelf());
    EXPECT_FALSE(w.player->dead());
}

TEST(FrameworkPlayerHealth, WithoutAControllerAHitReportsTheMissingReferenceAndChangesNothing) {
    World w;
    w.buildPlayer(50);
    w.engine.spawn(*w.rig);
    w.frame();
    // The handler is held in a static that outlives a world, so one left by an earlier test is
    // cleared before the hit looks for it.
    Gameplay_Script_Handler::gsh.reset();
    EXPECT_THROW(w.player->ApplyDamage(45, cf::EntityRef(), false), cf::MissingReference);
    // The unchanged health fixes the order inside the call: the missing handler has to be noticed
    // before any damage is subtracted.
    EXPECT_EQ(w.player->hitPoints, 50.0f);
}

TEST(FrameworkBoosts, SavedHealthAndDamageLevelsApplyOnceAtStart) {
    struct Case {
        int healthState;  // 0: absent
        int damageState;
        float hp, max;
        int damage;
        const char* label;
    };
    // Health is multiplied by its level once and the maximum twice: level 2 gives 200 of 400,
    // level 4 gives 400 of 1600. Damage is multiplied once, 10 by 4 to 40. For the last row the
    // product does not fit in 32 bits and stops at 2147483647.
    const Case cases[] = {
        {0, 0, 100, 100, 10, "血量   1"},
        {2, 4, 200, 400, 40, "血量   2"},
        {4, 2, 400, 1600, 20, "血量   4"},
        {-3, -1, 100, 100, 10, "血量   1"},  // a damaged value boosts nothing rather than killing
        // The largest level a store can hold stops the damage at the 32-bit limit instead of overflowing.
        {1, 2147483647, 100, 100, 2147483647, "血量   1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.healthState);
        World w;
        // A level of 0 leaves the key out of the store, which tests the default. The others are
        // saved before start(), because that is when the boosts are read.
        if (c.healthState) cf::prefs().setInt(MyGameConstants::healthStatus, c.healthState);
        if (c.damageState) cf::prefs().setInt(MyGameConstants::damageState, c.damageState);
        w.buildController(Mode::Levels, 4);
        w.buildPlayer(100);
        auto& status = w.child("Status", w.rig).add<cf::Text>();
        w.player->healthStatusText = &status;
        auto& bar = w.child("Bar", w.rig).add<cf::Image>();
        w.player->healthBarFill = &bar;
        cf::Entity& gun = w.child("Gun", w.weaponRoot);
        auto& weapon = gun.add<WeaponBehavior>();
        weapon.damage = 10;
        w.start();
        w.frame();

        EXPECT_EQ(w.player->hitPoints, c.hp);
        EXPECT_EQ(w.player->maximumHitPoints, c.max);
        EXPECT_EQ(status.text, c.label);
        EXPECT_EQ(w.healthText->text, std::to_string(int(c.hp)));
        // The bar is scaled by the share of the maximum, so a boost can shorten it: 200 of 400
        // gives 0.5 and 400 of 1600 gives 0.25.
        EXPECT_FLOAT_EQ(bar.entity().localScale().x, c.hp / c.max);
        EXPECT_EQ(weapon.damage, c.damage);
        // Switching the gun off and on runs its activation again. Applied a second time, level 4
        // would turn 40 into 160.
        gun.setActive(false);
        gun.setActive(true);
        w.frame(2);
        EXPECT_EQ(weapon.damage, c.damage) << "a second activation does not boost again";
    }
}

TEST(FrameworkCameraLook, StartingYawComesFromTheLevelOrTheRigsParent) {
    struct Case {
        const char* name;
        bool controller;
        Mode mode;
        float expected;
    };
    const Case cases[] = {
        {"levels: the spawn point's heading", true, Mode::Levels, 135},
        {"survival: straight ahead", true, Mode::Survival, 0},
        {"no controller: the parent's heading", false, Mode::Levels, 70},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World w;
        // The last row needs the static handler to be empty; otherwise it could find the one from
        // the row before and take its heading from there.
        Gameplay_Script_Handler::gsh.reset();
        w.buildPlayer(100);
        // The rig is turned to 70 in all three rows, so the 135 and the 0 show that a controller
        // overrides the parent's heading.
        w.rig->setEulerAngles(glm::vec3(0, 70, 0));
        if (c.controller) {
            w.buildController(c.mode, 6);
            w.spawnYaw = 135;
            w.start();
        } else {
            w.engine.spawn(*w.rig);
            w.frame();
        }
        EXPECT_NEAR(w.look->yaw, c.expected, 1e-3);
        EXPECT_NEAR(w.body->yaw(), c.expected, 1e-3) << "the body turns with the look";
    }
}

TEST(FrameworkCameraLook, ChangingTheViewAsksTheWeaponsToReset) {
    World w;
    w.buildController(Mode::Levels, 6);
    w.buildPlayer(100);
    auto& pw = w.weaponRoot->add<PlayerWeapons>();
    pw.setEnabled(false);  // data only: the reset request is what is checked
    w.start();
    w.input->toggleCameraDown = true;
    w.frame();
    EXPECT_TRUE(w.look->thirdPersonActive);
    EXPECT_TRUE(pw.cameraToggleState);
    // The request carries the time of the frame in which the button was seen, so it is compared
    // with the clock straight after that one frame.
    EXPECT_NEAR(pw.cameraToggleTime, w.engine.time().time, 1e-4);
}

}  // namespace
